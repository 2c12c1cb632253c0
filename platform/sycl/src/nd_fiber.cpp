// Fiber stacks and switches for the nd_range engine, on Boost.Context's fcontext.
//
// Stacks are pooled per thread and never shrink: a thread that once ran a group of N waiting
// work-items keeps N stacks. They are anonymous mappings without reserve (committed as touched)
// with a guard region below. Switches are annotated for AddressSanitizer (stack bounds) and
// ThreadSanitizer (one TSan fiber per stack for the first stacks of a thread; the rest share one,
// since TSan fibers are costly and limited in number, see tsan_own_fibers).
#include <sycl/detail/nd_fiber.hpp>
#include <sycl/exception.hpp>

#include <boost/context/detail/fcontext.hpp>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(QS_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(QS_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace sycl {
inline namespace _V1 {
namespace detail::nd {
namespace {

namespace bctx = boost::context::detail;

// Usable stack per fiber: kernels may keep tens of KiB of private tables per work-item, and
// sanitizers enlarge frames.
#if defined(QS_ASAN)
constexpr std::size_t stack_bytes = 1u << 20;
#elif defined(QS_TSAN)
constexpr std::size_t stack_bytes = 512u << 10;
#else
constexpr std::size_t stack_bytes = 256u << 10;
#endif
constexpr std::size_t guard_bytes = 64u << 10;  // larger than any single frame we expect
#if defined(QS_TSAN)
// TSan creates a full thread state per fiber (slow, and counted against its thread limit);
// beyond this many stacks per thread the fibers share one TSan fiber, which only blurs the
// stack traces of reports that involve them.
constexpr std::size_t tsan_own_fibers = 16;
#endif

struct fiber_host {
  fiber main;
  std::vector<fiber*> idle;
  std::vector<std::unique_ptr<fiber>> all;
  fiber* prev = nullptr;
  bool prev_done = false;
  fiber* starting = nullptr;
#if defined(QS_TSAN)
  void* tsan_shared = nullptr;
#endif

  fiber_host() {
#if defined(QS_TSAN)
    main.tsan = __tsan_get_current_fiber();
#endif
  }
  ~fiber_host() {
    for (auto& f : all) {
#if defined(QS_ASAN)
      // Frames of the suspended fibers leave poisoned shadow; the addresses will be mapped again.
      __asan_unpoison_memory_region(f->stack_lo, f->stack_size);
#endif
#if defined(QS_TSAN)
      if (f->tsan && f->tsan != tsan_shared) __tsan_destroy_fiber(f->tsan);
#endif
      munmap(f->map, f->map_size);
    }
#if defined(QS_TSAN)
    if (tsan_shared) __tsan_destroy_fiber(tsan_shared);
#endif
  }
};

thread_local fiber_host host;

// Runs in the resumed context right after a switch.
void resumed(fiber_host& h, bctx::transfer_t t, fiber* self) {
#if defined(QS_ASAN)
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
  h.prev->ctx = t.fctx;
  if (h.prev_done) {
    h.prev_done = false;
    h.idle.push_back(h.prev);
  }
}

void entry(bctx::transfer_t t) {
  fiber_host& h = *static_cast<fiber_host*>(t.data);
  fiber* self = h.starting;
  resumed(h, t, self);
  for (;;) switch_fiber(self, fiber_body(self), true);
}

fiber* make_fiber(fiber_host& h) {
  auto f = std::make_unique<fiber>();
  const std::size_t map_size = guard_bytes + stack_bytes;
  void* map = mmap(nullptr, map_size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (map == MAP_FAILED)
    throw exception(make_error_code(errc::memory_allocation), "cannot map a work-item stack");
  if (mprotect(map, guard_bytes, PROT_NONE) != 0) {
    munmap(map, map_size);
    throw exception(make_error_code(errc::memory_allocation), "cannot protect a work-item stack");
  }
  f->map = map;
  f->map_size = map_size;
  f->stack_lo = static_cast<char*>(map) + guard_bytes;
  f->stack_size = stack_bytes;
  f->ctx = bctx::make_fcontext(static_cast<char*>(f->stack_lo) + stack_bytes, stack_bytes, entry);
#if defined(QS_TSAN)
  if (h.all.size() < tsan_own_fibers) {
    f->tsan = __tsan_create_fiber(0);
  } else {
    if (!h.tsan_shared) h.tsan_shared = __tsan_create_fiber(0);
    f->tsan = h.tsan_shared;
  }
#endif
  h.all.push_back(std::move(f));
  return h.all.back().get();
}

}  // namespace

fiber* main_fiber() { return &host.main; }

fiber* acquire_fiber() {
  fiber_host& h = host;
  if (h.idle.empty()) return make_fiber(h);
  fiber* f = h.idle.back();
  h.idle.pop_back();
  return f;
}

void switch_fiber(fiber* from, fiber* to, bool from_done) {
  fiber_host& h = host;
  h.prev = from;
  h.prev_done = from_done;
  h.starting = to;
#if defined(QS_ASAN)
  __sanitizer_start_switch_fiber(&from->asan_fake, to->stack_lo, to->stack_size);
#endif
#if defined(QS_TSAN)
  if (to->tsan != from->tsan) __tsan_switch_to_fiber(to->tsan, 0);
#endif
  bctx::transfer_t t = bctx::jump_fcontext(to->ctx, &h);
  resumed(h, t, from);
}

}  // namespace detail::nd
}  // namespace _V1
}  // namespace sycl
