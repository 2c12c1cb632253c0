// The platform services: aligned allocation, the word spin lock, printing and immediate exit.
#include "handle.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace quor::cpu::hooks {
bool take_malloc_failure() noexcept;  // hooks.cpp
}

extern "C" {

void* quor_serv_malloc(size_t bytes, int alignment) {
  static const int id = quor::cpu::hooks::routine_id("quor_serv_malloc");
  if (QS_HOOK_(id, int64_t(bytes), alignment) >= 0) return nullptr;
  if (quor::cpu::hooks::take_malloc_failure()) return nullptr;
  size_t align = alignment <= 0 ? 64 : size_t(alignment);
  if (align & (align - 1)) return nullptr;  // not a power of two
  if (align < sizeof(void*)) align = sizeof(void*);
  if (bytes > (size_t(1) << 48)) return nullptr;  // beyond any address space: fail, never abort
  if (bytes == 0) bytes = 1;
  void* p = nullptr;
  return posix_memalign(&p, align, bytes) == 0 ? p : nullptr;
}

void quor_serv_free(void* p) { std::free(p); }

void quor_serv_lock(int* word) {
  std::atomic_ref<int> w(*word);
  for (unsigned spins = 0;; ++spins) {
    int expected = 0;
    if (w.load(std::memory_order_relaxed) == 0 &&
        w.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      return;
    if (spins > 64) std::this_thread::yield();
  }
}

void quor_serv_unlock(int* word) { std::atomic_ref<int>(*word).store(0, std::memory_order_release); }

void quor_serv_print(int, int, int, const char* text) {
  if (text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

void quor_serv_exit(int status) {
  std::fflush(stderr);
  _exit(status);
}

}  // extern "C"
