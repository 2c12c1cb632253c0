#pragma once
// Global memory through buffer accessors ("surfaces"). Every operation of memory.hpp has a surface
// form that takes a one-dimensional accessor in place of the pointer and addresses the buffer by
// 32-bit unsigned byte offsets from the start of the buffer (as get_multi_ptr gives it), whatever
// the accessor's element type: a kernel may read the 32-bit words of a buffer of doubles.
//
// Every byte that an active lane moves must lie in the accessor's region (its offset and range, in
// bytes, from the start of the buffer); an access outside it is a kernel fault (errc::kernel),
// never a silent read or write past the buffer. Writes through a read-only accessor do not
// compile. Prefetches, as in memory.hpp, touch nothing and are never checked.
#include <concepts>
#include <cstdint>
#include <type_traits>

#include <sycl/multi_ptr.hpp>

#include "memory.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

// A one-dimensional accessor of global memory.
template <typename A>
concept surface = requires(const A& a) {
  typename A::value_type;
  { a.template get_multi_ptr<access::decorated::no>().get() } -> std::convertible_to<const volatile void*>;
  { a.get_offset()[0] } -> std::convertible_to<std::size_t>;
  { a.byte_size() } -> std::convertible_to<std::size_t>;
  requires std::remove_cvref_t<decltype(a.get_range())>::dimensions == 1;
};

template <typename A>
concept writable_surface = surface<A> && !std::is_const_v<typename A::value_type>;

namespace detail {

// Start of the buffer and the accessed byte region [lo, hi) of a surface.
template <surface A>
struct surface_view {
  unsigned char* base;
  std::uint64_t lo, hi;

  explicit surface_view(const A& a)
      : base(reinterpret_cast<unsigned char*>(
            const_cast<std::remove_const_t<typename A::value_type>*>(a.template get_multi_ptr<access::decorated::no>().get()))),
        lo(std::uint64_t{a.get_offset()[0]} * sizeof(typename A::value_type)),
        hi(lo + a.byte_size()) {}

  void check(std::uint64_t off, std::uint64_t bytes) const {
    if (off < lo || off + bytes > hi) fault("vexa: surface access outside the accessor's region");
  }
  template <int N>
  void check(const offsets<N>& off, const simd_mask<N>& m, std::uint64_t bytes) const {
    for (int k = 0; k < N; ++k)
      if (m.lane(k)) check(off.lane(k), bytes);
  }
  template <int N>
  void check_block(std::uint64_t off, const simd_mask<N>& m, std::uint64_t elem) const {
    for (int i = 0; i < N; ++i)
      if (m.lane(i)) check(off + elem * i, elem);
  }
};

}  // namespace detail

// ---- block load and store -------------------------------------------------------------------

template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none, surface A>
simd<T, N> block_load(const A& a, std::uint32_t byte_offset) {
  const detail::surface_view<A> s(a);
  s.check(byte_offset, sizeof(T) * N);
  return detail::block_read<T, N>(s.base, byte_offset);
}
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none, surface A>
simd<T, N> block_load(const A& a, std::uint32_t byte_offset, const simd_mask<N>& m, const simd<T, N>& pass_thru) {
  const detail::surface_view<A> s(a);
  s.check_block(byte_offset, m, sizeof(T));
  return detail::masked_block_read<T, N>(s.base, byte_offset, m, pass_thru);
}
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none, surface A>
simd<T, N> block_load(const A& a, std::uint32_t byte_offset, const simd_mask<N>& m) {
  return block_load<T, N, L1, L3>(a, byte_offset, m, simd<T, N>());
}

template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none, writable_surface A>
void block_store(const A& a, std::uint32_t byte_offset, const simd<T, N>& v) {
  const detail::surface_view<A> s(a);
  s.check(byte_offset, sizeof(T) * N);
  detail::block_write<T, N>(s.base, byte_offset, v);
}
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none, writable_surface A>
void block_store(const A& a, std::uint32_t byte_offset, const simd<T, N>& v, const simd_mask<N>& m) {
  const detail::surface_view<A> s(a);
  s.check_block(byte_offset, m, sizeof(T));
  detail::masked_block_write<T, N>(s.base, byte_offset, v, m);
}

// ---- gather and scatter ---------------------------------------------------------------------

template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none,
          surface A>
simd<T, N * G> gather(const A& a, const offsets<N>& off, const simd_mask<N>& m, const simd<T, N * G>& pass_thru) {
  const detail::surface_view<A> s(a);
  s.check(off, m, sizeof(T) * G);
  return detail::gather_read<T, N, G>(s.base, off, m, pass_thru);
}
template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none,
          surface A>
simd<T, N * G> gather(const A& a, const offsets<N>& off, const simd_mask<N>& m) {
  return gather<T, N, G, L1, L3>(a, off, m, simd<T, N * G>());
}
template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none,
          surface A>
simd<T, N * G> gather(const A& a, const offsets<N>& off) {
  return gather<T, N, G, L1, L3>(a, off, simd_mask<N>(true), simd<T, N * G>());
}

template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none,
          writable_surface A>
void scatter(const A& a, const offsets<N>& off, const simd<T, N * G>& v, const simd_mask<N>& m) {
  const detail::surface_view<A> s(a);
  s.check(off, m, sizeof(T) * G);
  detail::scatter_write<T, N, G>(s.base, off, v, m);
}
template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none,
          writable_surface A>
void scatter(const A& a, const offsets<N>& off, const simd<T, N * G>& v) {
  scatter<T, N, G, L1, L3>(a, off, v, simd_mask<N>(true));
}

// ---- prefetch -------------------------------------------------------------------------------

template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none, surface A>
void prefetch(const A&, std::uint32_t) {}
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none, surface A>
void prefetch(const A&, const offsets<N>&, const simd_mask<N>&) {}

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
