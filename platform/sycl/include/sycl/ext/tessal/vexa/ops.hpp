#pragma once
// Free operations on register vectors: blend, conversions, horizontal reductions, per-lane
// population count, minimum and maximum.
#include <bit>
#include <concepts>
#include <cstring>
#include <type_traits>

#include "simd.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

// Lane i is a[i] where m[i] is set, else b[i].
template <typename T, int N>
simd<T, N> blend(const simd_mask<N>& m, const simd<T, N>& a, const simd<T, N>& b) {
  simd<T, N> r(detail::no_init);
  for (int i = 0; i < N; ++i) r.lane(i) = m.lane(i) ? a.lane(i) : b.lane(i);
  return r;
}

// Value conversion of every lane, as static_cast does it.
template <typename U, typename T, int N>
simd<U, N> convert(const simd<T, N>& v) {
  simd<U, N> r(detail::no_init);
  for (int i = 0; i < N; ++i) r.lane(i) = static_cast<U>(v.lane(i));
  return r;
}

// The same bits seen as lanes of U: N * sizeof(T) / sizeof(U) lanes, in memory order.
template <typename U, typename T, int N>
auto reinterpret(const simd<T, N>& v) {
  constexpr std::size_t bytes = sizeof(T) * N;
  static_assert(bytes % sizeof(U) == 0, "vexa: the vector's size is not a multiple of the new lane size");
  simd<U, static_cast<int>(bytes / sizeof(U))> r(detail::no_init);
  std::memcpy(r.data(), v.data(), bytes);
  return r;
}

// Horizontal reduction by halving: while n lanes remain, lane k becomes op(lane k, lane k + n/2)
// for k < n/2. The pairing and the order of the steps are fixed, and with them the rounding of a
// floating-point sum. N must be a power of two.
namespace detail {
template <int Half, typename T, int N, typename Op>
void halve(simd<T, N>& v, Op& op) {
  if constexpr (Half >= 1) {
    for (int k = 0; k < Half; ++k) v.lane(k) = static_cast<T>(op(v.lane(k), v.lane(k + Half)));
    halve<Half / 2>(v, op);
  }
}
}  // namespace detail

template <typename T, int N, typename Op>
T reduce(simd<T, N> v, Op op) {
  static_assert(std::has_single_bit(static_cast<unsigned>(N)), "vexa: halving reduction needs a power-of-two lane count");
  detail::halve<N / 2>(v, op);
  return v.lane(0);
}

template <typename T, int N>
T reduce_add(const simd<T, N>& v) {
  return reduce(v, [](T a, T b) { return a + b; });
}

// Number of set bits of every lane (of the lane's bits, for signed lanes too).
template <std::integral T, int N>
simd<T, N> popcount(const simd<T, N>& v) {
  simd<T, N> r(detail::no_init);
  for (int i = 0; i < N; ++i) r.lane(i) = static_cast<T>(std::popcount(static_cast<std::make_unsigned_t<T>>(v.lane(i))));
  return r;
}

template <typename T, int N>
simd<T, N> min(const simd<T, N>& a, const simd<T, N>& b) {
  simd<T, N> r(detail::no_init);
  for (int i = 0; i < N; ++i) r.lane(i) = b.lane(i) < a.lane(i) ? b.lane(i) : a.lane(i);
  return r;
}
template <typename T, int N>
simd<T, N> max(const simd<T, N>& a, const simd<T, N>& b) {
  simd<T, N> r(detail::no_init);
  for (int i = 0; i < N; ++i) r.lane(i) = a.lane(i) < b.lane(i) ? b.lane(i) : a.lane(i);
  return r;
}

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
