#pragma once
// CSR SpMV with explicit-SIMD (vexa) kernels, real types: every work-item is one SIMD thread that
// computes B consecutive rows of y = alpha * A * x + beta * y. A row is walked 32 non-zeros at a
// time (block loads of column indices and values, a 32-lane gather of x, a masked tail), its 32
// lane sums are reduced by halving, and the B results leave as one block store, or lane by lane
// with a mask in the last, partial group.
//
// Gathers and scatters (and, over buffers, every access) address memory by 32-bit byte offsets;
// the kernel choice selects this family only for matrices whose arrays stay within that reach.
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"
#include "mv/spmv_names.hpp"

#include <sycl/ext/tessal/vexa.hpp>
#include <sycl/sycl.hpp>
#include <tessal/quor/sparse/exceptions.hpp>

#include <cstdint>
#include <vector>

namespace tessal::quor::sparse::gpu::csr::kernels {

// Kernel names, one class template per value type, index width and memory model, over the rows
// per work-item B and the lane width.
template <class T, class I, memory_model M, int B>
struct vexa_kernel_name;
#define QS_VEXA_KERNEL_NAME(T, L, I, IT, MM, MT)                \
  template <int B, int SG>                                      \
  class L##gemv_vexa_csr_kernel_##IT##_##MT;                    \
  template <int B>                                              \
  struct vexa_kernel_name<T, I, memory_model::MM, B> {          \
    using type = L##gemv_vexa_csr_kernel_##IT##_##MT<B, 32>;    \
  };
QS_SPMV_NAMES_REAL(QS_VEXA_KERNEL_NAME)
#undef QS_VEXA_KERNEL_NAME

namespace vexa_access {
// The explicit-SIMD memory operations by element index, over a USM pointer (full-width address)
// or a buffer accessor (32-bit byte offset from the start of the buffer). Gathers and scatters
// take the same arguments in both forms and are called directly.
namespace vx = sycl::ext::tessal::vexa;
using hint = vx::cache_hint;

// Byte offset of element `i` of E: the index cut to 32 bits, the product taken modulo 2^32.
template <class E, class I>
inline std::uint32_t byte_offset(I i) {
  return static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(sizeof(E));
}

template <class E, int N, hint L1 = hint::none, hint L3 = hint::none, class I>
vx::simd<E, N> load(const E* p, I i) {
  return vx::block_load<E, N, L1, L3>(p + i);
}
template <class E, int N, hint L1 = hint::none, hint L3 = hint::none, vx::surface A, class I>
vx::simd<E, N> load(const A& a, I i) {
  return vx::block_load<E, N, L1, L3>(a, byte_offset<E>(i));
}

template <class E, int N, class I>
void store(E* p, I i, const vx::simd<E, N>& v) {
  vx::block_store<E, N>(p + i, v);
}
template <class E, int N, vx::writable_surface A, class I>
void store(const A& a, I i, const vx::simd<E, N>& v) {
  vx::block_store<E, N>(a, byte_offset<E>(i), v);
}

template <class E, int N, hint L1, hint L3, class I>
void prefetch(const E* p, I i) {
  vx::prefetch<E, N, L1, L3>(p + i);
}
template <class E, int N, hint L1, hint L3, vx::surface A, class I>
void prefetch(const A& a, I i) {
  vx::prefetch<E, N, L1, L3>(a, byte_offset<E>(i));
}

// Byte offsets of elements first, first + 1, ... of E, one per lane.
template <class E, int N, class I>
vx::offsets<N> lane_offsets(I first) {
  return vx::offsets<N>(static_cast<std::uint32_t>(first), 1u) * static_cast<std::uint32_t>(sizeof(E));
}
}  // namespace vexa_access

// The device code, one body for both memory models: RowPtr, ColInd, Values, X and Y are USM
// pointers or buffer accessors. Members in the order of the kernel's arguments.
template <class T, class I, int B, class RowPtr, class ColInd, class Values, class X, class Y>
struct vexa_csr_gemv {
  static constexpr int lanes = 32;

  I nrows;
  RowPtr row_ptr;
  I base;
  ColInd col_ind;
  Values values;
  X x;
  T beta;
  Y y;
  T alpha;

  void operator()(sycl::item<1> it) const {
    namespace vx = sycl::ext::tessal::vexa;
    namespace va = vexa_access;
    using va::hint;
    constexpr auto c = hint::cached, u = hint::uncached, s = hint::streaming;

    // The 32-bit forms work in 32-bit arithmetic: the id is cut to I.
    const I w = static_cast<I>(it.get_id(0));
    if (static_cast<std::int64_t>(w) * B >= static_cast<std::int64_t>(nrows)) return;
    const I r0 = static_cast<I>(w * B);
    const I n = r0 > nrows - B ? static_cast<I>(nrows - r0) : I(B);

    // Prefetches stay inside the arrays: row offsets and y only for a full group, the matrix
    // streams only up to the end of this group's last row.
    I start = static_cast<I>(va::load<I, 1>(row_ptr, r0)[0] - base);
    const I group_end = static_cast<I>(va::load<I, 1>(row_ptr, r0 + n)[0] - base);
    if (n == B) va::prefetch<I, B, s, c>(row_ptr, r0 + 1);

    vx::simd<T, B> result;
    for (I r = 0; r < n; ++r) {
      if (group_end - start >= 2 * lanes) {
        va::prefetch<I, 2 * lanes, c, u>(col_ind, start);
        va::prefetch<T, 2 * lanes, c, u>(values, start);
      }
      const I end = static_cast<I>(va::load<I, 1>(row_ptr, r0 + r + 1)[0] - base);
      vx::simd<T, lanes> acc;
      I j = start;
      for (; end - j >= lanes; j += lanes) {
        if (group_end - j >= 2 * lanes) {
          va::prefetch<I, lanes, c, u>(col_ind, j + lanes);
          va::prefetch<T, lanes, c, u>(values, j + lanes);
        }
        const auto cols = va::load<I, lanes, c, u>(col_ind, j);
        const auto vals = va::load<T, lanes, c, u>(values, j);
        acc += vals * vx::gather<T, lanes>(x, x_offsets(cols));
      }
      if (j < end) {
        const vx::simd_mask<lanes> active = vx::simd<I, lanes>(j, I(1)) < vx::simd<I, lanes>(end);
        const auto cols = vx::gather<I, lanes, 1, c, u>(col_ind, va::lane_offsets<I, lanes>(j), active);
        const auto vals = vx::gather<T, lanes, 1, c, u>(values, va::lane_offsets<T, lanes>(j), active);
        acc.merge(acc + vals * vx::gather<T, lanes>(x, x_offsets(cols), active), active);
      }
      result[static_cast<int>(r)] = vx::reduce_add(acc);
      start = end;
    }

    const bool overwrite = spmv::is_zero(beta);
    if (!overwrite && n == B) va::prefetch<T, B, s, u>(y, r0);
    result *= alpha;
    if (n == B) {
      if (!overwrite) result += beta * va::load<T, B>(y, r0);
      va::store<T, B>(y, r0, result);
    } else {
      const vx::simd_mask<B> active = vx::simd<int, B>(0, 1) < vx::simd<int, B>(static_cast<int>(n));
      const auto off = va::lane_offsets<T, B>(r0);
      if (!overwrite) result += beta * vx::gather<T, B>(y, off, active);
      vx::scatter<T, B>(y, off, result, active);
    }
  }

  // Byte offsets into x of the lanes' column indices.
  vexa_access::vx::offsets<lanes> x_offsets(const vexa_access::vx::simd<I, lanes>& cols) const {
    return vexa_access::vx::convert<std::uint32_t>(cols - base) * static_cast<std::uint32_t>(sizeof(T));
  }
};

// Template layer: one submission of the kernel for B rows per work-item over nrows rows.
template <class I, class T, int B, int SG, memory_model M>
sycl::event sparse_gemv_vexa(sycl::queue& queue, const I& nrows, const I& base, const T& alpha,
                             container_ptr<I, M> row_ptr, container_ptr<I, M> col_ind, container_ptr<T, M> values,
                             dense_in<T, M> x, const T& beta, dense_out<T, M> y, containerType container, bool,
                             const std::vector<sycl::event>& dependencies) {
  static_assert(SG == 32 && (B == 4 || B == 8), "explicit-SIMD SpMV runs 4 or 8 rows on 32 lanes");
  // Formed in 64 bits so that nrows near the index type's maximum cannot overflow.
  const auto items = static_cast<I>((static_cast<std::int64_t>(nrows) + B - 1) / B);
  return queue.submit([&](sycl::handler& cgh) {
    if (container == container_usm) cgh.depends_on(dependencies);
    auto rp = device_access<sycl::access_mode::read>(cgh, row_ptr);
    auto ci = device_access<sycl::access_mode::read>(cgh, col_ind);
    auto va = device_access<sycl::access_mode::read>(cgh, values);
    auto xa = device_access<sycl::access_mode::read>(cgh, x);
    auto ya = device_access<sycl::access_mode::read_write>(cgh, y);
    using kernel = vexa_csr_gemv<T, I, B, decltype(rp), decltype(ci), decltype(va), decltype(xa), decltype(ya)>;
    cgh.parallel_for<typename vexa_kernel_name<T, I, M, B>::type>(
        sycl::range<1>(static_cast<std::size_t>(items)),
        sycl::ext::tessal::vexa::kernel(kernel{nrows, rp, base, ci, va, xa, beta, ya, alpha}));
  });
}

// Entry: checks the kernel parameters of the tuning record (architecture above 4, lane width 32,
// 4 or 8 rows per work-item) before anything is submitted, then launches the matching instance.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_vexa(QS_CSR_SPMV_ARGS(T, I, M)) {
  static_assert(!spmv::is_complex_v<T>, "explicit-SIMD SpMV serves real types only");
  const auto refuse = [] { return computation_error("sparse", "gemv csr", "internal error"); };
  if (data == nullptr || data->devInfo == nullptr || data->devInfo->architecture <= 4) throw refuse();
  if (data->kernelParam2 != 32) throw refuse();
  switch (data->kernelParam1) {
    case 4:
      return sparse_gemv_vexa<I, T, 4, 32, M>(queue, nrows, indexBase, alpha, rowPtr, colInd, values, x, beta, y,
                                              ctype, conj, dependencies);
    case 8:
      return sparse_gemv_vexa<I, T, 8, 32, M>(queue, nrows, indexBase, alpha, rowPtr, colInd, values, x, beta, y,
                                              ctype, conj, dependencies);
    default:
      throw refuse();
  }
}

}  // namespace tessal::quor::sparse::gpu::csr::kernels
