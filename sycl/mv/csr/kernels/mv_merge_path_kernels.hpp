#pragma once
// Merge-path CSR SpMV: one 32-lane sub-group per partition of the merge of row ends and stored
// entries. A sub-group finishes every row that ends inside its partition (beta term included)
// and leaves alpha times its partial sum of the row still open at its end as a carry; the
// carry-out fix-up then adds the carries into y. One source for every value type, index type
// and memory model.
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"
#include "mv/spmv_names.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <sycl/sycl.hpp>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace tessal::quor::sparse::gpu::csr::kernels {

// Kernel names, by precision letter, index width and memory model, over <sub-groups per
// work-group, sub-group size>; merge_kernel_name maps the types onto them.
template <class T, class I, memory_model M, int B, int SG>
struct merge_kernel_name;
#define QS_MERGE_KERNEL_NAME(T, L, I, IT, MM, MT)                            \
  template <int B, int SG>                                                   \
  class L##gemv_merge_subgroup_csr_kernel_##IT##_##MT;                       \
  template <int B, int SG>                                                   \
  struct merge_kernel_name<T, I, memory_model::MM, B, SG> {                  \
    using type = L##gemv_merge_subgroup_csr_kernel_##IT##_##MT<B, SG>;       \
  };
QS_SPMV_NAMES_ALL(QS_MERGE_KERNEL_NAME)
#undef QS_MERGE_KERNEL_NAME

// Fix-up kernels: one work-item adding every carry in order (y in host memory), or one
// work-item per carry with atomic additions.
template <class T, class I, memory_model M>
class xmv_single_task_sum_carry_out_csr_kernel_ix;
template <class T, class I, memory_model M>
class xmv_parallel_for_sum_carry_out_csr_kernel_ix;

// What a kernel indexes for an array of U in memory model M with access mode Mode.
template <class U, memory_model M, sycl::access_mode Mode>
using kernel_array =
    std::conditional_t<M == memory_model::usm, std::conditional_t<Mode == sycl::access_mode::read, const U*, U*>,
                       sycl::accessor<U, 1, Mode, sycl::target::device>>;

template <class T, class I, memory_model M, int SG>
struct merge_path_spmv_kernel {
  static constexpr auto rd = sycl::access_mode::read;

  kernel_array<I, M, rd> row_ptr;
  kernel_array<I, M, rd> col_ind;
  kernel_array<T, M, rd> values;
  kernel_array<T, M, rd> x;
  kernel_array<T, M, sycl::access_mode::read_write> y;
  kernel_array<I, M, rd> path_row;
  kernel_array<I, M, rd> path_nnz;
  I base;
  bool conj;
  T beta;
  T alpha;
  kernel_array<I, M, sycl::access_mode::write> carry_row;
  kernel_array<T, M, sycl::access_mode::write> carry_val;

  static std::size_t at(I k) { return static_cast<std::size_t>(k); }

  // Sum over the sub-group of the products of entries [from, to): lane l takes from + l,
  // from + l + SG, ...; lanes past `to` read nothing. Every lane returns the sum.
  T piece_sum(const sycl::sub_group& sg, I lane, I from, I to) const {
    T acc{};
    for (I k = from + lane; k < to; k += SG)
      acc += spmv::mul(spmv::conj_if(values[at(k)], conj), x[at(col_ind[at(k)] - base)]);
    return spmv::sub_group_sum(sg, acc);
  }

  TESSAL_KERNEL_SUB_GROUP_SIZE(SG) void operator()(sycl::nd_item<2> item) const {
    const sycl::sub_group sg = item.get_sub_group();
    const I p = static_cast<I>(item.get_global_id(0));
    const I lane = static_cast<I>(sg.get_local_linear_id());
    const I row_end = path_row[at(p + 1)];
    const I pos_end = path_nnz[at(p + 1)];
    I pos = path_nnz[at(p)];
    // Rows that end inside the partition; the first may start before it (earlier carries).
    for (I row = path_row[at(p)]; row < row_end; ++row) {
      const I end = row_ptr[at(row + 1)] - base;
      const T s = piece_sum(sg, lane, pos, end);
      if (lane == 0)
        y[at(row)] = spmv::is_zero(beta) ? spmv::mul(alpha, s) : spmv::mul(alpha, s) + spmv::mul(beta, y[at(row)]);
      pos = end;
    }
    // The row still open at the partition's end.
    const T s = piece_sum(sg, lane, pos, pos_end);
    if (lane == 0) {
      carry_row[at(p)] = row_end;
      carry_val[at(p)] = spmv::mul(alpha, s);
    }
  }
};

// Adds the P carries of a merge-path product into y (carries naming row nrows are skipped).
template <class T, class I, memory_model M>
sycl::event compute_sum_carry_out_for_merge_path_mv(sycl::queue& queue, I nrows, I partitions, containerType ctype,
                                                    container_ptr<I, M> carry_row, container_ptr<T, M> carry_val,
                                                    container_ptr<T, M> y, const std::vector<sycl::event>& deps) {
  constexpr auto rd = sycl::access_mode::read;
  if constexpr (M == memory_model::usm) {
    if (ctype == container_usm && sycl::get_pointer_type(y, queue.get_context()) == sycl::usm::alloc::host) {
      // y in host memory: no device atomics on it; one work-item adds in partition order.
      return queue.submit([&](sycl::handler& cgh) {
        depend_on<M>(cgh, deps);
        const I* rows = carry_row;
        const T* vals = carry_val;
        T* out = y;
        const I p = partitions, n = nrows;
        cgh.single_task<xmv_single_task_sum_carry_out_csr_kernel_ix<T, I, M>>([=]() {
          for (I i = 0; i < p - 1; ++i)
            if (rows[i] < n) out[rows[i]] += vals[i];
        });
      });
    }
  }
  return queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, deps);
    kernel_array<I, M, rd> rows = device_access<rd>(cgh, carry_row);
    kernel_array<T, M, rd> vals = device_access<rd>(cgh, carry_val);
    kernel_array<T, M, sycl::access_mode::read_write> out = device_access<sycl::access_mode::read_write>(cgh, y);
    const I n = nrows;
    cgh.parallel_for<xmv_parallel_for_sum_carry_out_csr_kernel_ix<T, I, M>>(
        sycl::range<1>(static_cast<std::size_t>(partitions)), [=](sycl::id<1> i) {
          const I r = rows[i[0]];
          if (r < n) spmv::atomic_accumulate(out[static_cast<std::size_t>(r)], vals[i[0]]);
        });
  });
}

// The product with B sub-groups of SG lanes per work-group: the merge-path kernel, then the
// fix-up behind it. The kernel also waits for the record's `ready` (the partition search, or the
// previous product's fix-up, which must have read the shared carries before they are rewritten),
// and `ready` becomes this product's fix-up.
template <class T, class I, memory_model M, int B, int SG>
sycl::event merge_path_product(QS_CSR_SPMV_ARGS(T, I, M), I partitions) {
  constexpr auto rd = sycl::access_mode::read;
  using kernel = merge_path_spmv_kernel<T, I, M, SG>;
  auto path_row = as_container<I, M>(data->pathRows);
  auto path_nnz = as_container<I, M>(data->pathNnzPos);
  auto carry_row = as_container<I, M>(data->carryOutRows);
  auto carry_val = as_container<T, M>(data->carryOutValues);
  std::vector<sycl::event> after(dependencies);
  after.push_back(data->ready);
  sycl::event product = queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, after);
    kernel k{device_access<rd>(cgh, rowPtr),
             device_access<rd>(cgh, colInd),
             device_access<rd>(cgh, values),
             device_access<rd>(cgh, x),
             device_access<sycl::access_mode::read_write>(cgh, y),
             device_access<rd>(cgh, path_row),
             device_access<rd>(cgh, path_nnz),
             indexBase,
             conj,
             beta,
             alpha,
             device_access<sycl::access_mode::write>(cgh, carry_row),
             device_access<sycl::access_mode::write>(cgh, carry_val)};
    const auto p = static_cast<std::size_t>(partitions);
    cgh.parallel_for<typename merge_kernel_name<T, I, M, B, SG>::type>(
        sycl::nd_range<2>(sycl::range<2>(p, SG), sycl::range<2>(B, SG)), k);
  });
  sycl::event done = compute_sum_carry_out_for_merge_path_mv<T, I, M>(queue, nrows, partitions, ctype, carry_row,
                                                                      carry_val, y, {product});
  data->ready = done;
  return done;
}

template <class T, class I, memory_model M>
sycl::event sparse_gemv_merge_based_subgroup(QS_CSR_SPMV_ARGS(T, I, M)) {
  auto internal_error = [] { return computation_error("sparse", "merge-based-gemv csr", "internal error"); };
  if (data == nullptr) throw internal_error();
  const std::int32_t b = data->kernelParam1;
  if (data->kernelParam2 != 32 || (b != 4 && b != 8)) throw internal_error();
  // The whole launch shape is checked here, before anything is submitted: partitions that cover
  // every row in whole work-groups, and global ids below 2^31 (the runtime's own error).
  const std::int64_t p = data->numPartitions;
  const std::int64_t rows = nrows;
  const bool arrays = data->pathRows != nullptr && data->pathNnzPos != nullptr && data->carryOutRows != nullptr &&
                      data->carryOutValues != nullptr;
  if (p < 0 || p % b != 0 || rows < 0 || (p == 0 && rows > 0) || (p > 0 && !arrays)) throw internal_error();
  spmv::check_launch_range(p * 32);
  const I partitions = static_cast<I>(p);
  if (b == 8)
    return merge_path_product<T, I, M, 8, 32>(queue, data, rowPtr, colInd, values, x, y, indexBase, nrows, alpha, beta,
                                              ctype, conj, dependencies, partitions);
  return merge_path_product<T, I, M, 4, 32>(queue, data, rowPtr, colInd, values, x, y, indexBase, nrows, alpha, beta,
                                            ctype, conj, dependencies, partitions);
}

#define QS_MERGE_PATH_SPMV(T, I, M) \
  template sycl::event sparse_gemv_merge_based_subgroup<T, I, M>(QS_CSR_SPMV_ARGS(T, I, M));

}  // namespace tessal::quor::sparse::gpu::csr::kernels
