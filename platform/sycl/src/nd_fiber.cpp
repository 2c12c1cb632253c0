// Fiber stacks of the nd_range engine, on Boost.Context's fcontext.
//
// Stacks are anonymous mappings without reserve (committed as touched), each with a guard region
// below, made in chunks to keep the number of mappings and system calls low. A thread keeps the
// fibers it used; when it exits they go to a process-wide pool that other threads draw from, so
// the stacks in existence follow the peak demand of the running threads. Under ThreadSanitizer
// the first stacks of the process get a TSan fiber each; the others use one per thread while the
// thread holds them, since TSan fibers are costly and limited in number (tsan_own_fibers).
#include <sycl/detail/nd_fiber.hpp>
#include <sycl/exception.hpp>

#include <sys/mman.h>

#include <memory>
#include <mutex>
#include <vector>

#if defined(QS_ASAN)
#include <sanitizer/asan_interface.h>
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
constexpr std::size_t chunk_stacks = 32;
// The tops of the stacks are staggered (within extra space): equally aligned stack tops would put
// the hot frames of all fibers into the same cache sets.
constexpr std::size_t stagger_step = 17 * 64, stagger_count = 61;
#if defined(QS_TSAN)
constexpr std::size_t tsan_own_fibers = 256;
#endif

// Every fiber ever made, and the idle ones no thread holds. Never destroyed: threads may still
// exit after static destruction has begun.
struct fiber_pool {
  std::mutex m;
  std::vector<std::unique_ptr<fiber>> all;
  std::vector<fiber*> free;
};
fiber_pool& pool() {
  static fiber_pool* p = new fiber_pool;
  return *p;
}

void entry(bctx::transfer_t t) {
  fiber* self = static_cast<fiber*>(t.data);
  resumed(self);
  for (;;) switch_fiber(self, fiber_body(self), true);
}

// Maps a chunk of stacks and hands its fibers to `h`.
void make_chunk(fiber_host& h, fiber_pool& p) {
  constexpr std::size_t usable = stack_bytes + (64u << 10);  // whole pages, room for the stagger
  static_assert(stagger_step * (stagger_count - 1) <= usable - stack_bytes);
  const std::size_t one = guard_bytes + usable, bytes = one * chunk_stacks;
  void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                   -1, 0);
  if (map == MAP_FAILED) throw exception(make_error_code(errc::memory_allocation), "cannot map work-item stacks");
  for (std::size_t i = 0; i < chunk_stacks; ++i) {
    char* lo = static_cast<char*>(map) + i * one;
    if (mprotect(lo, guard_bytes, PROT_NONE) != 0)
      throw exception(make_error_code(errc::memory_allocation), "cannot protect a work-item stack");
    auto f = std::make_unique<fiber>();
    const std::size_t stagger = p.all.size() % stagger_count * stagger_step;
    f->stack_lo = lo + guard_bytes;
    f->stack_size = usable - stagger;  // at least stack_bytes
    f->ctx = bctx::make_fcontext(lo + guard_bytes + f->stack_size, f->stack_size, entry);
#if defined(QS_TSAN)
    if (p.all.size() < tsan_own_fibers) {
      f->tsan = __tsan_create_fiber(0);
      f->tsan_own = true;
    }
#endif
    h.idle.push_back(f.get());
    p.all.push_back(std::move(f));
  }
}

}  // namespace

#if !defined(__x86_64__)
#error "the fiber switch is written for x86-64 (System V)"
#endif
// Saves the callee-saved registers below the return address on the current stack and the stack
// pointer in *save (rdi), switches to the stack `to` (rsi) and restores its registers; returns
// {previous context, data (rdx)} there. Frame (from the saved stack pointer): 0x00 control words
// (neither saved nor loaded), 0x08..0x30 r12 r13 r14 r15 rbx rbp, 0x38 return address
// (make_fcontext's entry trampoline for a new context, which passes rdi and rsi on to the
// context's entry function: the previous context and `data`).
asm(R"(
    .pushsection .text
    .globl qs_nd_switch
    .hidden qs_nd_switch
    .type qs_nd_switch,@function
    .align 16
qs_nd_switch:
    leaq  -0x38(%rsp), %rsp
    movq  %r12, 0x8(%rsp)
    movq  %r13, 0x10(%rsp)
    movq  %r14, 0x18(%rsp)
    movq  %r15, 0x20(%rsp)
    movq  %rbx, 0x28(%rsp)
    movq  %rbp, 0x30(%rsp)
    movq  %rsp, (%rdi)
    movq  %rsp, %rax
    movq  %rsi, %rsp
    movq  0x8(%rsp), %r12
    movq  0x10(%rsp), %r13
    movq  0x18(%rsp), %r14
    movq  0x20(%rsp), %r15
    movq  0x28(%rsp), %rbx
    movq  0x30(%rsp), %rbp
    leaq  0x38(%rsp), %rsp
    movq  %rdx, %rsi
    movq  %rax, %rdi
    ret
    .size qs_nd_switch, .-qs_nd_switch
    .popsection
)");

fiber_host::fiber_host() {
#if defined(QS_TSAN)
  main.tsan = __tsan_get_current_fiber();
#endif
}

fiber_host::~fiber_host() {
  fiber_pool& p = pool();
  {
    std::lock_guard lk(p.m);
    p.free.insert(p.free.end(), idle.begin(), idle.end());
  }
#if defined(QS_TSAN)
  if (tsan_shared) __tsan_destroy_fiber(tsan_shared);  // its fibers get another when acquired
#endif
}

fiber* acquire_fiber() {
  fiber_host& h = per_thread<fiber_host>();
  if (h.idle.empty()) {
    fiber_pool& p = pool();
    std::lock_guard lk(p.m);
    if (p.free.empty()) {
      make_chunk(h, p);
    } else {
      const std::size_t take = std::min(p.free.size(), chunk_stacks);
      h.idle.insert(h.idle.end(), p.free.end() - take, p.free.end());
      p.free.resize(p.free.size() - take);
    }
  }
  fiber* f = h.idle.back();
  h.idle.pop_back();
  if (!h.idle.empty()) prefetch_stack(h.idle.back());  // likely the next one taken
#if defined(QS_TSAN)
  if (!f->tsan_own) {
    if (!h.tsan_shared) h.tsan_shared = __tsan_create_fiber(0);
    f->tsan = h.tsan_shared;
  }
#endif
  return f;
}

}  // namespace detail::nd
}  // namespace _V1
}  // namespace sycl
