#pragma once
// Fibers of the nd_range engine (runtime internal; included by the engine's sources only). Each
// thread keeps a pool of fibers; a fiber taken from the pool calls fiber_body when it is switched
// to and goes back to the pool when fiber_body returns. The switch is inline: it is the hot path
// of every barrier.
//
// Switches are annotated for AddressSanitizer (stack bounds) and ThreadSanitizer (fiber
// identities; see nd_fiber.cpp for how TSan fibers are shared).
#include <memory>
#include <vector>

#include <boost/context/detail/fcontext.hpp>

#include <sycl/detail/nd_engine.hpp>

#if defined(QS_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(QS_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace sycl {
inline namespace _V1 {
namespace detail::nd {

// The thread's instance of T, made on first use and destroyed when the thread exits. Reached
// through an initial-exec pointer: a thread_local object of a shared library costs a call per
// access, and the engine reaches its state on every switch.
template <typename T>
T& per_thread() {
  static __thread T* p __attribute__((tls_model("initial-exec"))) = nullptr;
  if (p) return *p;
  static thread_local std::unique_ptr<T> holder;
  holder = std::make_unique<T>();
  return *(p = holder.get());
}

// The fibers of a thread. Idle fibers wait at the top of their loop and may be resumed by any
// thread: a thread that exits hands its idle fibers to a process-wide pool.
struct fiber_host {
  fiber main;  // the thread's own stack
  std::vector<fiber*> idle;
  fiber* prev = nullptr;  // under AddressSanitizer: the fiber the last switch came from
  void* tsan_shared = nullptr;  // TSan fiber of this thread's stacks that have none of their own

  fiber_host();
  ~fiber_host();
  fiber_host(const fiber_host&) = delete;
  fiber_host& operator=(const fiber_host&) = delete;
};

inline fiber* main_fiber() { return &per_thread<fiber_host>().main; }
// An idle fiber for this thread (from its own, then the process-wide pool, else new).
fiber* acquire_fiber();

// Saves the running context's registers on its stack and its stack pointer in `*save`, then
// resumes the fcontext `to`, with Boost.Context's frame layout (so contexts made by make_fcontext
// start through it: their entry function receives `data`). It differs from Boost's jump_fcontext
// in three ways, which together more than halve the cost of a barrier:
//  - it returns into the resumed context instead of jumping there. Every item suspends from the
//    same call site, so the processor's return predictor, which a jump would leave one entry off,
//    then predicts the resumed item's returns out of the switch and its callers;
//  - it keeps the SSE and x87 control words: the fibers of a thread all run with the thread's
//    floating-point environment, and reloading the control words stalls the pipeline;
//  - it stores the suspended context itself, so the resumed side has no bookkeeping to do.
extern "C" boost::context::detail::transfer_t qs_nd_switch(void** save, boost::context::detail::fcontext_t to,
                                                           void* data);

// Loads the top of a suspended fiber's stack into the cache ahead of a switch to it.
[[gnu::always_inline]] inline void prefetch_stack(const fiber* f) {
  const char* sp = static_cast<const char*>(f->ctx);
  for (int k = 0; k < 4; ++k) __builtin_prefetch(sp + 64 * k);
}

// Provided by the group engine: the work of a fiber taken from the pool. Returns the fiber to
// switch to when it is done; never throws.
fiber* fiber_body(fiber* self) noexcept;

// Runs in the resumed context right after a switch (sanitizer bookkeeping only).
[[gnu::always_inline]] inline void resumed(fiber* self) {
#if defined(QS_ASAN)
  fiber_host& h = per_thread<fiber_host>();
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(self->asan_fake, &bottom, &size);
  if (h.prev == &h.main) {
    h.main.stack_lo = const_cast<void*>(bottom);
    h.main.stack_size = size;
  }
#else
  (void)self;
#endif
}

// Suspends `from` and resumes `to`; returns when `from` is resumed. With `from_done`, `from` is
// running its last instructions and goes back to the thread's pool: nothing on this thread can
// take it from there before the switch is complete.
[[gnu::always_inline]] inline void switch_fiber(fiber* from, fiber* to, bool from_done) {
#if defined(QS_ASAN)
  per_thread<fiber_host>().prev = from;
  __sanitizer_start_switch_fiber(&from->asan_fake, to->stack_lo, to->stack_size);
#endif
#if defined(QS_TSAN)
  if (to->tsan != from->tsan) __tsan_switch_to_fiber(to->tsan, 0);
#endif
  if (from_done) per_thread<fiber_host>().idle.push_back(from);
  qs_nd_switch(&from->ctx, to->ctx, to);
  resumed(from);
}

}  // namespace detail::nd
}  // namespace _V1
}  // namespace sycl
