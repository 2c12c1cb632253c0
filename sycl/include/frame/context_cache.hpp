#pragma once
// Internals of the context and queue cache (tessal/quor/sparse/context_cache.hpp): the key hashing,
// the reader-writer spin lock of each map, and what the cache holds, for its tests.
#include <tessal/quor/sparse/context_cache.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tessal::quor::gpu {

// 64-bit FNV-1a over the eight bytes of a handle value, least significant byte first.
constexpr std::uint64_t fnv1a(std::uintptr_t value) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (int byte = 0; byte < 8; ++byte) {
    h ^= (static_cast<std::uint64_t>(value) >> (8 * byte)) & 0xffu;
    h *= 0x100000001b3ull;
  }
  return h;
}
inline std::uint64_t fnv1a(const void* handle) noexcept { return fnv1a(reinterpret_cast<std::uintptr_t>(handle)); }

// Key of a cached context: {a, b} and {b, a} are different keys; {a, a} hashes to 0.
struct native_context_key {
  void* context;
  void* device;
  bool operator==(const native_context_key&) const = default;
};
struct native_context_key_hash {
  std::size_t operator()(const native_context_key& k) const noexcept { return fnv1a(k.context) ^ fnv1a(k.device); }
};
struct native_queue_hash {
  std::size_t operator()(const void* queue) const noexcept { return fnv1a(queue); }
};

// Reader-writer spin lock on one 32-bit word: bit 0 is the writer, each reader counts 2. A reader
// waits for a writer inside but keeps new writers out; a waiting writer keeps nobody out. No
// sleeping, no upgrade. Meets the standard's Lockable and SharedLockable requirements.
class reader_writer_spin_lock {
 public:
  void lock_shared() noexcept {
    word_.fetch_add(2);
    while ((word_.load(std::memory_order_acquire) & 1) != 0) pause();
  }
  void unlock_shared() noexcept { word_.fetch_sub(2); }
  void lock() noexcept {
    for (std::int32_t expected = 0; !word_.compare_exchange_weak(expected, 1); expected = 0) pause();
  }
  void unlock() noexcept { word_.fetch_sub(1); }
  std::int32_t word() const noexcept { return word_.load(); }

 private:
  static void pause() noexcept { __builtin_ia32_pause(); }
  std::atomic<std::int32_t> word_{0};
};

// What the two maps hold, and how many SYCL objects the cache has built.
struct zorin_cache_statistics {
  std::size_t contexts, context_buckets, context_builds;
  std::size_t queues, queue_buckets, queue_builds;
};
zorin_cache_statistics zorin_cache_state();

}  // namespace tessal::quor::gpu
