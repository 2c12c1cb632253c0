#pragma once
// Global memory through pointers (USM or any host memory).
//
// Block operations move N consecutive elements from or to one address; the address needs only the
// element's alignment. Gathers and scatters move N lanes, lane k at `base` plus the 32-bit unsigned
// byte offset offsets[k] (offsets are added unsigned: 2^31 and above lie past the base, never
// before it), each lane G consecutive elements (G = 1 by default); the data vector holds the G
// elements of lane 0 first, then those of lane 1, and so on.
//
// In masked loads and gathers an inactive lane reads nothing and takes either the caller's
// pass-through lane or zero (the forms without a pass-through argument); in masked stores and
// scatters it writes nothing. Lanes are processed in lane order, so when two active lanes of a
// scatter name the same element the higher lane's value stays.
//
// Cache hints (first-level and last-level cache) are template arguments with the extension's
// codes; they steer nothing on the host. Prefetches have no effect at all: they never fault and
// never touch memory, so a prefetch may name addresses past the end of an array.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

enum class cache_hint : int {
  none = 0,
  uncached = 1,
  cached = 2,
  write_back = 3,
  write_through = 4,
  streaming = 5,
};

template <int N>
using offsets = simd<std::uint32_t, N>;

namespace detail {

template <typename T>
T load_at(const void* base, std::uint64_t byte_offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + byte_offset, sizeof(T));
  return v;
}
template <typename T>
void store_at(void* base, std::uint64_t byte_offset, const T& v) {
  std::memcpy(static_cast<unsigned char*>(base) + byte_offset, &v, sizeof(T));
}

// The loops shared by the pointer and the surface forms. `base` is the start of the addressed
// memory; the surface forms check the extent before they call these.
template <typename T, int N>
simd<T, N> block_read(const void* base, std::uint64_t off) {
  simd<T, N> r(detail::no_init);
  std::memcpy(r.data(), static_cast<const unsigned char*>(base) + off, sizeof(T) * N);
  return r;
}
template <typename T, int N>
void block_write(void* base, std::uint64_t off, const simd<T, N>& v) {
  std::memcpy(static_cast<unsigned char*>(base) + off, v.data(), sizeof(T) * N);
}
template <typename T, int N>
simd<T, N> masked_block_read(const void* base, std::uint64_t off, const simd_mask<N>& m, simd<T, N> r) {
  for (int i = 0; i < N; ++i)
    if (m.lane(i)) r.lane(i) = load_at<T>(base, off + sizeof(T) * i);
  return r;
}
template <typename T, int N>
void masked_block_write(void* base, std::uint64_t off, const simd<T, N>& v, const simd_mask<N>& m) {
  for (int i = 0; i < N; ++i)
    if (m.lane(i)) store_at(base, off + sizeof(T) * i, v.lane(i));
}
template <typename T, int N, int G>
simd<T, N * G> gather_read(const void* base, const offsets<N>& off, const simd_mask<N>& m, simd<T, N * G> r) {
  for (int k = 0; k < N; ++k)
    if (m.lane(k))
      for (int e = 0; e < G; ++e) r.lane(k * G + e) = load_at<T>(base, std::uint64_t{off.lane(k)} + sizeof(T) * e);
  return r;
}
template <typename T, int N, int G>
void scatter_write(void* base, const offsets<N>& off, const simd<T, N * G>& v, const simd_mask<N>& m) {
  for (int k = 0; k < N; ++k)
    if (m.lane(k))
      for (int e = 0; e < G; ++e) store_at(base, std::uint64_t{off.lane(k)} + sizeof(T) * e, v.lane(k * G + e));
}

}  // namespace detail

// ---- block load and store -------------------------------------------------------------------

template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
simd<T, N> block_load(const T* p) {
  return detail::block_read<T, N>(p, 0);
}
// Lane i reads p[i] only where m[i] is set; the others take pass_thru[i].
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
simd<T, N> block_load(const T* p, const simd_mask<N>& m, const simd<T, N>& pass_thru) {
  return detail::masked_block_read<T, N>(p, 0, m, pass_thru);
}
// Lane i reads p[i] only where m[i] is set; the others are zero.
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
simd<T, N> block_load(const T* p, const simd_mask<N>& m) {
  return detail::masked_block_read<T, N>(p, 0, m, simd<T, N>());
}

template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
void block_store(T* p, const simd<T, N>& v) {
  detail::block_write<T, N>(p, 0, v);
}
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
void block_store(T* p, const simd<T, N>& v, const simd_mask<N>& m) {
  detail::masked_block_write<T, N>(p, 0, v, m);
}

// ---- gather and scatter ---------------------------------------------------------------------

template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
simd<T, N * G> gather(const T* base, const offsets<N>& off) {
  return detail::gather_read<T, N, G>(base, off, simd_mask<N>(true), simd<T, N * G>());
}
template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
simd<T, N * G> gather(const T* base, const offsets<N>& off, const simd_mask<N>& m) {
  return detail::gather_read<T, N, G>(base, off, m, simd<T, N * G>());
}
template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
simd<T, N * G> gather(const T* base, const offsets<N>& off, const simd_mask<N>& m, const simd<T, N * G>& pass_thru) {
  return detail::gather_read<T, N, G>(base, off, m, pass_thru);
}

template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
void scatter(T* base, const offsets<N>& off, const simd<T, N * G>& v) {
  detail::scatter_write<T, N, G>(base, off, v, simd_mask<N>(true));
}
template <typename T, int N, int G = 1, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
void scatter(T* base, const offsets<N>& off, const simd<T, N * G>& v, const simd_mask<N>& m) {
  detail::scatter_write<T, N, G>(base, off, v, m);
}

// ---- prefetch -------------------------------------------------------------------------------

template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
void prefetch(const T*) {}
template <typename T, int N, cache_hint L1 = cache_hint::none, cache_hint L3 = cache_hint::none>
void prefetch(const T*, const offsets<N>&, const simd_mask<N>&) {}

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
