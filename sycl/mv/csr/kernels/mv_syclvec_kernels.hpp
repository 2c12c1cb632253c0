#pragma once
// CSR SpMV with vectorised rows: one work-item per row, the row walked in chunks of VEC
// consecutive non-zeros into a sycl::vec accumulator, the leftover non-zeros added lane by lane.
// Real value types only. One template over value type, index type and memory model; the
// sources beside this header instantiate it per memory model.
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"
#include "mv/spmv_names.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tessal::quor::sparse::gpu::csr::kernels {

// Kernel names: precision, index width and memory model in the name, <WG, VEC> as arguments.
template <class T, class I, memory_model M, int WG, int VEC>
struct syclvec_kernel_name;
#define QS_SYCLVEC_NAME(T, L, I, IT, MM, MT)                         \
  template <int WG, int VEC>                                         \
  class L##gemv_syclvec_csr_kernel_##IT##_##MT;                      \
  template <int WG, int VEC>                                         \
  struct syclvec_kernel_name<T, I, memory_model::MM, WG, VEC> {      \
    using type = L##gemv_syclvec_csr_kernel_##IT##_##MT<WG, VEC>;    \
  };
QS_SPMV_NAMES_REAL(QS_SYCLVEC_NAME)
#undef QS_SYCLVEC_NAME

// Sum of the lanes in a fixed pairing order, so that a row's result does not depend on WG.
template <class T, int VEC>
inline T syclvec_lane_sum(const sycl::vec<T, VEC>& a) {
  if constexpr (VEC == 4) {
    return (a[0] + a[1]) + (a[2] + a[3]);
  } else if constexpr (VEC == 8) {
    return ((((a[0] + a[1]) + (a[2] + a[3])) + (a[4] + a[5])) + (a[6] + a[7]));
  } else {
    static_assert(VEC == 16);
    const T lo = ((a[0] + a[1]) + (a[2] + a[3])) + ((a[4] + a[5]) + (a[6] + a[7]));
    const T hi = ((a[8] + a[9]) + (a[10] + a[11])) + ((a[12] + a[13]) + (a[14] + a[15]));
    return lo + hi;
  }
}

// The kernel object: RowV, IdxV, ValV, XV, YV are pointers (USM) or accessors (buffers). The
// conjugation flag is carried for the dispatcher's sake; conjugation is the identity on reals.
template <class T, class I, int VEC, class RowV, class IdxV, class ValV, class XV, class YV>
struct syclvec_row_kernel {
  I nrows;
  RowV row_ptr;
  IdxV col_ind;
  I base;
  ValV values;
  XV x;
  bool conj;
  T beta;
  YV y;
  T alpha;

  void operator()(sycl::nd_item<1> item) const {
    const std::size_t gid = item.get_global_id(0);
    const I r = static_cast<I>(gid);
    if (r >= nrows) return;  // surplus work-items of the last group
    const I start = row_ptr[gid];
    const I end = row_ptr[gid + 1];
    const I rem = static_cast<I>((end - start) & static_cast<I>(VEC - 1));
    const I main_end = end - rem;

    sycl::vec<T, VEC> acc(T(0));
    for (I p = start; p < main_end; p += VEC) {
      const auto q = static_cast<std::size_t>(p - base);
      sycl::vec<T, VEC> v;
      sycl::vec<I, VEC> c;
      v.load(0, global(&values[q]));
      c.load(0, global(&col_ind[q]));
      sycl::vec<T, VEC> g;
      for (int k = 0; k < VEC; ++k) g[k] = x[static_cast<std::size_t>(c[k] - base)];
      acc += v * g;
    }
    // The tail, lane by lane: no vector load reaches past the row.
    for (I j = rem - 1; j >= 0; --j) {
      const auto q = static_cast<std::size_t>(main_end + j - base);
      acc[static_cast<int>(j)] += values[q] * x[static_cast<std::size_t>(col_ind[q] - base)];
    }
    const T sum = syclvec_lane_sum<T, VEC>(acc);
    if (spmv::is_zero(beta))
      y[gid] = sum * alpha;  // y is not read: NaN in it does not survive
    else
      y[gid] = y[gid] * beta + sum * alpha;
  }

 private:
  template <class E>
  static auto global(E* p) {
    return sycl::address_space_cast<sycl::access::address_space::global_space, sycl::access::decorated::no>(p);
  }
};

// One compiled instance: work-group size WG, vector width VEC.
template <int WG, int VEC, class T, class I, memory_model M>
sycl::event sparse_gemv_syclvec(sycl::queue& queue, const I& nrows, const I& base, const T& alpha,
                                container_ptr<I, M> row_ptr, container_ptr<I, M> col_ind, container_ptr<T, M> values,
                                dense_in<T, M> x, const T& beta, dense_out<T, M> y, containerType ctype, bool conj,
                                const std::vector<sycl::event>& dependencies) {
  // Counted in 64 bits: a row count near the top of a 32-bit index must be refused, not wrapped.
  const std::int64_t groups = (static_cast<std::int64_t>(nrows) + WG - 1) / WG;
  spmv::check_launch_range(groups * WG);
  return queue.submit([&](sycl::handler& cgh) {
    if (ctype == container_usm) depend_on<M>(cgh, dependencies);
    auto rp = device_access<sycl::access_mode::read>(cgh, row_ptr);
    auto ci = device_access<sycl::access_mode::read>(cgh, col_ind);
    auto va = device_access<sycl::access_mode::read>(cgh, values);
    auto xv = device_access<sycl::access_mode::read>(cgh, x);
    auto yv = device_access<sycl::access_mode::read_write>(cgh, y);
    using kernel = syclvec_row_kernel<T, I, VEC, decltype(rp), decltype(ci), decltype(va), decltype(xv), decltype(yv)>;
    const auto global = static_cast<std::size_t>(groups * WG);
    cgh.parallel_for<typename syclvec_kernel_name<T, I, M, WG, VEC>::type>(
        sycl::nd_range<1>(sycl::range<1>(global), sycl::range<1>(WG)),
        kernel{nrows, rp, ci, base, va, xv, conj, beta, yv, alpha});
  });
}

// kernelParam1 is the work-group size (4, 64 or 256), kernelParam2 the width (8 or 16; any
// other value takes 4).
template <class T, class I, memory_model M>
sycl::event sparse_gemv_syclvec(QS_CSR_SPMV_ARGS(T, I, M)) {
  static_assert(!spmv::is_complex_v<T>, "vectorised rows serve real types only");
  const std::int32_t wg = data->kernelParam1;
  const std::int32_t vec = data->kernelParam2;
  auto run = [&]<int VEC>() {
    auto at = [&]<int WG>() {
      return sparse_gemv_syclvec<WG, VEC, T, I, M>(queue, nrows, indexBase, alpha, rowPtr, colInd, values, x, beta,
                                                   y, ctype, conj, dependencies);
    };
    if (wg == 4) return at.template operator()<4>();
    if (wg == 64) return at.template operator()<64>();
    if (wg == 256) return at.template operator()<256>();
    throw computation_error("sparse", "gemv csr", "internal error");
  };
  if (vec == 8) return run.template operator()<8>();
  if (vec == 16) return run.template operator()<16>();
  return run.template operator()<4>();
}

#define QS_SYCLVEC_INSTANTIATE(T, I, M) template sycl::event sparse_gemv_syclvec<T, I, M>(QS_CSR_SPMV_ARGS(T, I, M));

}  // namespace tessal::quor::sparse::gpu::csr::kernels
