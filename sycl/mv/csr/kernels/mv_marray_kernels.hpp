#pragma once
// Multi-array CSR SpMV: one work-item per row walks the row in chunks of VEC stored entries held
// in sycl::marray accumulators, finishes the last len mod VEC entries one at a time into the first
// lanes, sums the lanes pairwise and writes y[row] once (beta == 0 overwrites y without reading
// it). One kernel object serves USM pointers and buffer accessors, real and complex values; the
// work-group size WG only shapes the launch. The launcher picks the instance from the record's
// (kernelParam1, kernelParam2) = (WG, VEC).
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"
#include "mv/spmv_names.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <sycl/sycl.hpp>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessal::quor::sparse::gpu::csr::kernels {

// Kernel names, one class template <WG, VEC> per value type, index type and memory model;
// marray_kernel_name<T, I, M>::type<WG, VEC> is the name of one instance.
template <class T, class I, memory_model M>
struct marray_kernel_name;
#define QS_MARRAY_NAME(T, L, I, IT, MM, MT)                        \
  template <int WG, int VEC>                                       \
  class L##gemv_marray_csr_kernel_##IT##_##MT;                     \
  template <>                                                      \
  struct marray_kernel_name<T, I, memory_model::MM> {              \
    template <int WG, int VEC>                                     \
    using type = L##gemv_marray_csr_kernel_##IT##_##MT<WG, VEC>;   \
  };
QS_SPMV_NAMES_ALL(QS_MARRAY_NAME)
#undef QS_MARRAY_NAME

// The vector widths of a value type: 4, 8, 16 for real types; 2, 4, 8 for complex ones (a complex
// chunk spans as many bytes as a real chunk of twice the width).
template <class T>
inline constexpr int marray_min_vec = spmv::is_complex_v<T> ? 2 : 4;

// Sum of lanes [LO, LO + N) of `a`, adjacent pairs first (N a power of two).
template <std::size_t LO, std::size_t N, class A>
inline auto pairwise_sum(const A& a) {
  if constexpr (N == 1)
    return a[LO];
  else
    return pairwise_sum<LO, N / 2>(a) + pairwise_sum<LO + N / 2, N / 2>(a);
}

// The kernel object: fields in launch order; RowPtr .. Y are USM pointers or accessors. All index
// arithmetic is done in I and widened only to address memory. `conj` is carried but never read:
// conjugate products reach this kernel on conjugated copies of the matrix.
template <class T, class I, int VEC, class Idx, class Values, class X, class Y>
struct gemv_marray_kernel {
  I nrows;
  Idx row_ptr;
  Idx col_ind;
  I index_base;
  Values values;
  X x;
  bool conj;
  T beta;
  Y y;
  T alpha;

  static std::size_t at(I k) { return static_cast<std::size_t>(static_cast<std::int64_t>(k)); }

  void operator()(sycl::nd_item<1> item) const {
    const I row = static_cast<I>(item.get_global_id(0));
    if (!(row < nrows)) return;
    const I base = index_base;
    const I start = row_ptr[at(row)];
    const I end = row_ptr[at(row) + 1];
    spmv::prefetch_clamped(col_ind, start - base, VEC, end - base);
    spmv::prefetch_clamped(values, start - base, VEC, end - base);
    const I len = end - start;
    const I rem = len & static_cast<I>(VEC - 1);
    const I limit = end - rem;

    sycl::marray<T, VEC> acc(T(0));
    I k = start;
    for (; k < limit; k += VEC) {
      spmv::prefetch_clamped(values, k + VEC - base, VEC, end - base);
      sycl::marray<T, VEC> xs;
      sycl::marray<T, VEC> vs;
      for (int j = 0; j < VEC; ++j) {
        const I c = col_ind[at(k + j - base)];
        xs[j] = x[at(c - base)];
      }
      for (int j = 0; j < VEC; ++j) vs[j] = values[at(k + j - base)];
      for (int j = 0; j < VEC; ++j) acc[j] += spmv::mul(vs[j], xs[j]);
    }
    for (I j = 0; j < rem; ++j) {
      const I p = k + j - base;
      acc[at(j)] += spmv::mul(T(values[at(p)]), T(x[at(col_ind[at(p)] - base)]));
    }
    const T s = pairwise_sum<0, VEC>(acc);
    if (spmv::is_zero(beta))
      y[at(row)] = spmv::mul(alpha, s);
    else
      y[at(row)] = spmv::mul(alpha, s) + spmv::mul(beta, T(y[at(row)]));
  }
};

// ceil(nrows / WG) in I, without overflowing I near its largest value; a negative count gives the
// (negative) truncated quotient, whose launch the runtime refuses.
template <class I>
inline I marray_groups(I nrows, int wg) {
  const I w = static_cast<I>(wg);
  if (nrows > std::numeric_limits<I>::max() - (w - 1)) return static_cast<I>(nrows / w + 1);
  return static_cast<I>((nrows + w - 1) / w);
}

// One instance (WG, VEC): one command group, one nd_range launch of ceil(nrows / WG) groups.
template <int WG, int VEC, class T, class I, memory_model M>
sycl::event sparse_gemv_marray_instance(sycl::queue& queue, const I& nrows, const I& indexBase, const T& alpha,
                                        container_ptr<I, M> rowPtr, container_ptr<I, M> colInd,
                                        container_ptr<T, M> values, dense_in<T, M> x, const T& beta,
                                        dense_out<T, M> y, bool conj, const std::vector<sycl::event>& dependencies) {
  using name = typename marray_kernel_name<T, I, M>::template type<WG, VEC>;
  const I groups = marray_groups(nrows, WG);
  const std::size_t global = static_cast<std::size_t>(static_cast<std::int64_t>(groups)) * WG;
  return queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, dependencies);
    auto rp = device_access<sycl::access_mode::read>(cgh, rowPtr);
    auto ci = device_access<sycl::access_mode::read>(cgh, colInd);
    auto va = device_access<sycl::access_mode::read>(cgh, values);
    auto xa = device_access<sycl::access_mode::read>(cgh, x);
    auto ya = device_access<sycl::access_mode::read_write>(cgh, y);
    using kernel = gemv_marray_kernel<T, I, VEC, decltype(rp), decltype(va), decltype(xa), decltype(ya)>;
    cgh.parallel_for<name>(sycl::nd_range<1>(sycl::range<1>(global), sycl::range<1>(WG)),
                           kernel{nrows, rp, ci, indexBase, va, xa, conj, beta, ya, alpha});
  });
}

template <int VEC, class T, class I, memory_model M>
sycl::event sparse_gemv_marray_vec(int wg, QS_CSR_SPMV_ARGS(T, I, M)) {
  (void)data;
  (void)ctype;
  switch (wg) {
    case 4:
      return sparse_gemv_marray_instance<4, VEC, T, I, M>(queue, nrows, indexBase, alpha, rowPtr, colInd, values, x,
                                                          beta, y, conj, dependencies);
    case 64:
      return sparse_gemv_marray_instance<64, VEC, T, I, M>(queue, nrows, indexBase, alpha, rowPtr, colInd, values, x,
                                                           beta, y, conj, dependencies);
    case 256:
      return sparse_gemv_marray_instance<256, VEC, T, I, M>(queue, nrows, indexBase, alpha, rowPtr, colInd, values,
                                                            x, beta, y, conj, dependencies);
    default:
      throw computation_error("sparse", "gemv csr", "internal error");
  }
}

// The vector width is tested before the work-group size; nothing is submitted for a pair that has
// no instance. `ctype` is not consulted: USM launches always honour their dependencies.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_marray(QS_CSR_SPMV_ARGS(T, I, M)) {
  constexpr int v = marray_min_vec<T>;
  const int vec = data->kernelParam2;
  const int wg = data->kernelParam1;
  if (vec == v)
    return sparse_gemv_marray_vec<v, T, I, M>(wg, queue, data, rowPtr, colInd, values, x, y, indexBase, nrows, alpha,
                                              beta, ctype, conj, dependencies);
  if (vec == 2 * v)
    return sparse_gemv_marray_vec<2 * v, T, I, M>(wg, queue, data, rowPtr, colInd, values, x, y, indexBase, nrows,
                                                  alpha, beta, ctype, conj, dependencies);
  if (vec == 4 * v)
    return sparse_gemv_marray_vec<4 * v, T, I, M>(wg, queue, data, rowPtr, colInd, values, x, y, indexBase, nrows,
                                                  alpha, beta, ctype, conj, dependencies);
  throw computation_error("sparse", "gemv csr", "internal error");
}

}  // namespace tessal::quor::sparse::gpu::csr::kernels
