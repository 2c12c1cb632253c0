#pragma once
// Shared local memory of an explicit-SIMD work-group, its atomics, fences and the barrier.
//
// A kernel declares its shared local memory in its body, by byte size, before any other use:
// `slm_init<2048>()` (or `slm_init(bytes)`). Every work-item of the group makes the same call; the
// first one allocates the group's memory, the others find it. It lives until the group ends,
// starts with unspecified contents (under the stress schedule all-ones bytes, so that a read
// before any write shows) and is separate for every work-group. The size must stay within the device's local
// memory, and a second declaration with another size in the same group is refused (errc::kernel).
//
// Memory is addressed by 32-bit byte offsets from its start; elements are 32 or 64 bits wide and
// every access must lie inside the declared size (errc::kernel otherwise). The masked atomics work
// on 32-bit words, one word per active lane, lanes in lane order, each a relaxed atomic of
// work-group scope. Inactive lanes touch nothing and return zero.
#include <cstdint>
#include <source_location>
#include <type_traits>

#include <sycl/sycl.hpp>

#include "memory.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

namespace detail {

struct slm_region {
  unsigned char* base = nullptr;
  std::uint32_t bytes = 0;
};

// The running work-group's shared local memory: allocated by the first call of the group
// (errc::kernel for a size above the device's local memory or a size that differs from the
// group's earlier declaration), found by the later ones.
slm_region slm_declare(std::uint32_t bytes);
// The running work-group's shared local memory, as declared (errc::kernel if it was not).
slm_region slm_current();

template <typename T>
constexpr void check_slm_element() {
  static_assert(element<T> && (sizeof(T) == 4 || sizeof(T) == 8),
                "vexa: shared local memory moves 32- and 64-bit elements");
}

inline unsigned char* slm_at(const slm_region& r, std::uint64_t off, std::uint64_t bytes) {
  if (off + bytes > r.bytes) fault("vexa: shared local memory access past the declared size");
  return r.base + off;
}
inline unsigned char* slm_at(std::uint64_t off, std::uint64_t bytes) { return slm_at(slm_current(), off, bytes); }

using slm_word_ref = sycl::atomic_ref<std::uint32_t, memory_order::relaxed, memory_scope::work_group,
                                      access::address_space::local_space>;

template <int N, typename Op>
simd<std::uint32_t, N> slm_atomic(const offsets<N>& off, const simd_mask<N>& m, Op op) {
  const slm_region r = slm_current();
  simd<std::uint32_t, N> old;
  for (int k = 0; k < N; ++k) {
    if (!m.lane(k)) continue;
    if (off.lane(k) % 4 != 0) fault("vexa: shared local memory atomic on an unaligned word");
    auto* w = reinterpret_cast<std::uint32_t*>(slm_at(r, off.lane(k), 4));
    old.lane(k) = op(slm_word_ref(*w), k);
  }
  return old;
}

}  // namespace detail

// ---- declaration ----------------------------------------------------------------------------

inline void slm_init(std::uint32_t bytes) { detail::slm_declare(bytes); }
template <std::uint32_t Bytes>
void slm_init() { detail::slm_declare(Bytes); }

// ---- loads and stores -----------------------------------------------------------------------

template <typename T, int N>
simd<T, N> slm_block_load(std::uint32_t byte_offset) {
  detail::check_slm_element<T>();
  return detail::block_read<T, N>(detail::slm_at(byte_offset, sizeof(T) * N), 0);
}
template <typename T, int N>
void slm_block_store(std::uint32_t byte_offset, const simd<T, N>& v) {
  detail::check_slm_element<T>();
  detail::block_write<T, N>(detail::slm_at(byte_offset, sizeof(T) * N), 0, v);
}
template <typename T>
T slm_load(std::uint32_t byte_offset) {
  detail::check_slm_element<T>();
  return detail::load_at<T>(detail::slm_at(byte_offset, sizeof(T)), 0);
}
template <typename T>
void slm_store(std::uint32_t byte_offset, T value) {
  detail::check_slm_element<T>();
  detail::store_at(detail::slm_at(byte_offset, sizeof(T)), 0, value);
}

// ---- atomics on 32-bit words ----------------------------------------------------------------

// Adds one to the word of every active lane; returns the words' old values.
template <int N>
simd<std::uint32_t, N> slm_atomic_inc(const offsets<N>& byte_offsets, const simd_mask<N>& m = simd_mask<N>(true)) {
  return detail::slm_atomic<N>(byte_offsets, m, [](detail::slm_word_ref w, int) { return w.fetch_add(1u); });
}
// ORs bits[k] into the word of every active lane k; returns the words' old values.
template <int N>
simd<std::uint32_t, N> slm_atomic_or(const offsets<N>& byte_offsets, const simd<std::uint32_t, N>& bits,
                                     const simd_mask<N>& m = simd_mask<N>(true)) {
  return detail::slm_atomic<N>(byte_offsets, m, [&](detail::slm_word_ref w, int k) { return w.fetch_or(bits.lane(k)); });
}

// ---- ordering -------------------------------------------------------------------------------

// Orders this work-item's shared-local-memory accesses before its later ones, for the group.
inline void slm_fence() { atomic_fence(memory_order::acq_rel, memory_scope::work_group); }

// Barrier of the work-group's threads; it orders shared local memory and global memory. Every
// thread of the group must reach the same barrier (errc::kernel otherwise, as for group_barrier).
template <int D>
void barrier(const nd_item<D>& it, std::source_location where = std::source_location::current()) {
  atomic_fence(memory_order::acq_rel, memory_scope::work_group);
  group_barrier(it.get_group(), memory_scope::work_group, where);
}

// A compiler scheduling barrier: on a device it keeps instructions from moving across it; here it
// does nothing.
inline void schedule_barrier() {}

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
