#pragma once
// CSR SpMV on sub-groups, y = alpha * op(A) * x + beta * y, for USM and buffer data alike:
//  - row bundles: one sub-group of SG lanes walks SG consecutive rows one after another and parks
//    the sum of the bundle's row i in lane i, which then updates y[r0 + i];
//  - single rows: one sub-group per row, lane 0 updates y.
// Each row is summed by the whole sub-group, SG stored entries at a time (lane l takes entries
// start + l, start + l + SG, ...), and ends in one reduction over the sub-group. Loop bounds are
// the same for every lane of a sub-group, so every lane meets every reduction; no lane reads at or
// past the end of a row.
#include "decls/spmv_launchers.hpp"
#include "mv/csr/kernels/mv_subgroup_names.hpp"
#include "mv/spmv_common.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessal::quor::sparse::gpu::csr::kernels {

// Sum over the zero-based positions [rowStart, rowEnd) of op(values[k]) * x[colInd[k] - base],
// returned to every lane; all lanes of `sg` call it together with the same bounds.
template <int SG, class T, class I, class ColA, class ValA, class XA>
T subgroup_row_dot(sycl::sub_group sg, I rowStart, I rowEnd, const ColA& colInd, const ValA& values, const XA& x,
                   I base, bool conj) {
  const I lane = static_cast<I>(sg.get_local_linear_id());
  T acc{};
  I k = rowStart;
  auto add = [&](I p) {
    const std::size_t at = static_cast<std::size_t>(p);
    const I col = colInd[at] - base;
    const T v = spmv::conj_if(static_cast<T>(values[at]), conj);
    acc += spmv::mul(v, static_cast<T>(x[static_cast<std::size_t>(col)]));
  };
  for (; rowEnd - k >= SG; k += SG) add(k + lane);  // full chunks of SG entries
  if (lane < rowEnd - k) add(k + lane);             // tail: only lanes inside the row
  return spmv::sub_group_sum(sg, acc);
}

// The kernel object of both families: row pointers, column indices, values and x are read, y
// is read (only when beta is not zero) and written, one element by one work-item.
template <subgroup_family F, int SG, class T, class I, class RowA, class ColA, class ValA, class XA, class YA>
struct subgroup_spmv_kernel {
  I nrows;
  RowA rowPtr;
  ColA colInd;
  ValA values;
  XA x;
  YA y;
  I base;
  bool conj;
  T alpha;
  T beta;

  void update(I row, const T& sum) const {
    const T t = spmv::mul(sum, alpha);
    const std::size_t at = static_cast<std::size_t>(row);
    // beta == 0 overwrites y: NaN or Inf already in y must not survive.
    y[at] = spmv::is_zero(beta) ? t : t + spmv::mul(static_cast<T>(y[at]), beta);
  }

  TESSAL_KERNEL_SUB_GROUP_SIZE(SG) void operator()(sycl::nd_item<2> it) const {
    const sycl::sub_group sg = it.get_sub_group();
    const I lane = static_cast<I>(sg.get_local_linear_id());
    const I g = static_cast<I>(it.get_global_id(0));  // the same in every lane of the sub-group
    if constexpr (F == subgroup_family::row_bundle) {
      const I r0 = g * SG;
      if (r0 >= nrows) return;
      const I n = nrows - r0 > SG ? I(SG) : nrows - r0;
      I start = rowPtr[static_cast<std::size_t>(r0)] - base;
      T held{};
      for (I i = 0; i < n; ++i) {
        const I end = rowPtr[static_cast<std::size_t>(r0 + i + 1)] - base;
        const T s = subgroup_row_dot<SG, T>(sg, start, end, colInd, values, x, base, conj);
        if (lane == i) held = s;
        start = end;
      }
      if (lane < n) update(r0 + lane, held);
    } else {
      if (g >= nrows) return;
      const I start = rowPtr[static_cast<std::size_t>(g)] - base;
      const I end = rowPtr[static_cast<std::size_t>(g) + 1] - base;
      const T s = subgroup_row_dot<SG, T>(sg, start, end, colInd, values, x, base, conj);
      if (lane == 0) update(g, s);
    }
  }
};

// One command group over the nd_range {G * B, SG} / {B, SG}; G is formed in 64 bits.
template <subgroup_family F, class I, class T, int B, int SG, memory_model M>
sycl::event submit_subgroup_spmv(sycl::queue& queue, std::int64_t G, const I& nrows, const I& base, const T& alpha,
                                 container_ptr<I, M> rowPtr, container_ptr<I, M> colInd, container_ptr<T, M> values,
                                 dense_in<T, M> x, const T& beta, dense_out<T, M> y, containerType& container,
                                 bool conj, const std::vector<sycl::event>& dependencies) {
  using Name = typename subgroup_kernel_name<T, I, M, F>::template type<B, SG>;
  return queue.submit([&](sycl::handler& cgh) {
    if (container == container_usm) cgh.depends_on(dependencies);
    constexpr auto rd = sycl::access_mode::read;
    auto rp = device_access<rd>(cgh, rowPtr);
    auto ci = device_access<rd>(cgh, colInd);
    auto va = device_access<rd>(cgh, values);
    auto xa = device_access<rd>(cgh, x);
    auto ya = device_access<sycl::access_mode::read_write>(cgh, y);
    using K = subgroup_spmv_kernel<F, SG, T, I, decltype(rp), decltype(ci), decltype(va), decltype(xa), decltype(ya)>;
    const sycl::nd_range<2> range({static_cast<std::size_t>(G * B), std::size_t(SG)},
                                  {std::size_t(B), std::size_t(SG)});
    cgh.parallel_for<Name>(range, K{nrows, rp, ci, va, xa, ya, base, conj, alpha, beta});
  });
}

// One sub-group per bundle of SG rows; B divides the bundle count, so G * B equals it.
template <class I, class T, int B, int SG, memory_model M>
sycl::event sparse_gemv_subgroup_rowBundle(sycl::queue& queue, const I& nrows, const I& base, const T& alpha,
                                           container_ptr<I, M> rowPtr, container_ptr<I, M> colInd,
                                           container_ptr<T, M> values, dense_in<T, M> x, const T& beta,
                                           dense_out<T, M> y, containerType& container, bool conj,
                                           const std::vector<sycl::event>& dependencies) {
  const std::int64_t bundles = (static_cast<std::int64_t>(nrows) + SG - 1) / SG;
  const std::int64_t G = (bundles + B - 1) / B;
  return submit_subgroup_spmv<subgroup_family::row_bundle, I, T, B, SG, M>(
      queue, G, nrows, base, alpha, rowPtr, colInd, values, x, beta, y, container, conj, dependencies);
}

// One sub-group per row, B rows per work-group; sub-groups past the last row do nothing.
template <class I, class T, int B, int SG, memory_model M>
sycl::event sparse_gemv_subgroup_singleRow(sycl::queue& queue, const I& nrows, const I& base, const T& alpha,
                                           container_ptr<I, M> rowPtr, container_ptr<I, M> colInd,
                                           container_ptr<T, M> values, dense_in<T, M> x, const T& beta,
                                           dense_out<T, M> y, containerType& container, bool conj,
                                           const std::vector<sycl::event>& dependencies) {
  const std::int64_t G = (static_cast<std::int64_t>(nrows) + B - 1) / B;
  return submit_subgroup_spmv<subgroup_family::single_row, I, T, B, SG, M>(
      queue, G, nrows, base, alpha, rowPtr, colInd, values, x, beta, y, container, conj, dependencies);
}

[[noreturn]] inline void subgroup_refuse() { throw computation_error("sparse", "gemv csr", "internal error"); }

// The launcher: single rows while the rows are few next to the device's hardware threads
// (nrows <= SG * (threads - 1)), row bundles above, with B halved until it divides the bundle
// count. Every parameter is checked before anything is submitted.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_subgroup_rowBundle(QS_CSR_SPMV_ARGS(T, I, M)) {
  if (data == nullptr || data->devInfo == nullptr) subgroup_refuse();
  const std::int32_t b0 = data->kernelParam1;
  const std::int32_t sg = data->kernelParam2;
  const std::int32_t threads = data->devInfo->total_threads;
  // A 32-bit product that wraps as the device's 32-bit arithmetic does.
  const auto threshold =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(sg) * (static_cast<std::uint32_t>(threads) - 1u));
  const bool sg16 = sg == 16;

#define QS_SG_CALL(FAMILY, BB, SGC)                                                                            \
  return sparse_gemv_subgroup_##FAMILY<I, T, BB, SGC, M>(queue, nrows, indexBase, alpha, rowPtr, colInd, values, \
                                                        x, beta, y, ctype, conj, dependencies)
  if (static_cast<std::int64_t>(nrows) > threshold) {
    if (sg < 1 || b0 < 1) subgroup_refuse();
    const std::int64_t bundles = (static_cast<std::int64_t>(nrows) + sg - 1) / sg;
    std::int32_t b = b0;
    while (bundles % b != 0) b >>= 1;
    if (sg != 16 && sg != 32) subgroup_refuse();
    switch (b) {
      case 8: if (sg16) QS_SG_CALL(rowBundle, 8, 16); else QS_SG_CALL(rowBundle, 8, 32);
      case 4: if (sg16) QS_SG_CALL(rowBundle, 4, 16); else QS_SG_CALL(rowBundle, 4, 32);
      case 2: if (sg16) QS_SG_CALL(rowBundle, 2, 16); else QS_SG_CALL(rowBundle, 2, 32);
      case 1: if (sg16) QS_SG_CALL(rowBundle, 1, 16); else QS_SG_CALL(rowBundle, 1, 32);
      default: subgroup_refuse();
    }
  }
  if (sg != 16 && sg != 32) subgroup_refuse();
  switch (b0) {
    case 8: if (sg16) QS_SG_CALL(singleRow, 8, 16); else QS_SG_CALL(singleRow, 8, 32);
    case 4: if (sg16) QS_SG_CALL(singleRow, 4, 16); else QS_SG_CALL(singleRow, 4, 32);
    default: subgroup_refuse();
  }
#undef QS_SG_CALL
}

// Explicit instantiation of the launcher, for QS_SPMV_FOR_REAL / QS_SPMV_FOR_COMPLEX.
#define QS_SG_INSTANTIATE(T, I, M) \
  template sycl::event sparse_gemv_subgroup_rowBundle<T, I, M>(QS_CSR_SPMV_ARGS(T, I, M));

}  // namespace tessal::quor::sparse::gpu::csr::kernels
