#pragma once
// The engine of nd_range kernels as the header templates see it: the work-group that runs on this
// thread, the fibers its work-items run on, and the rendezvous of collectives. Runtime internal.
//
// A work-group is one piece of the kernel task. Its work-items start in a loop on one fiber; an
// item that has to wait (barrier, collective, a spin on an atomic) keeps that fiber, suspended
// with its stack, and the loop goes on with the next item on another fiber. Items that never wait
// thus share one fiber, one after the other.
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <vector>

namespace sycl {
inline namespace _V1 {
namespace ext::tessal { struct device_description; }
namespace detail {
struct local_request;
namespace nd {

struct collective;

// Completes a collective once every member has arrived; members are in lane order.
using complete_fn = void (*)(collective* const* members, std::uint32_t count);

// One work-item's arrival at a collective. It lives on the arriving item's stack, which stays
// alive while the item waits, so the completing item reads `in` and writes `out` of every member.
struct collective {
  complete_fn complete = nullptr;  // null: a plain barrier
  const void* in = nullptr;
  void* out = nullptr;
  const void* arg = nullptr;       // the member's own description of the operation
  std::uint32_t lane = 0;          // a per-member operand (source lane of a shuffle)
  std::source_location where;      // call site: members of one collective share it
};

// A stack with a suspended context. While a group runs, a fiber runs one work-item at a time.
struct alignas(64) fiber {
  void* ctx = nullptr;  // suspended Boost.Context fcontext_t
  collective* waiting = nullptr;
  // Spin detection: the last value an atomic load on this fiber saw (not reset between items:
  // a stale match costs one needless switch at most).
  const void* spin_addr = nullptr;
  std::uint64_t spin_bits = 0;
  std::uint32_t spin_count = 0;
  // Stack and sanitizer bookkeeping (nd_fiber.cpp).
  void* stack_lo = nullptr;
  std::size_t stack_size = 0;
  void* tsan = nullptr;
  bool tsan_own = false;
  void* asan_fake = nullptr;
};

// Geometry of a launch, shared by all its groups.
struct shape {
  int dims = 1;
  std::size_t global[3] = {1, 1, 1};
  std::size_t local[3] = {1, 1, 1};
  std::size_t groups[3] = {1, 1, 1};
  std::size_t offset[3] = {0, 0, 0};
  std::size_t group_count = 0;
  std::size_t groups_per_piece = 1;  // consecutive groups run by one piece of the kernel task
  std::size_t pieces = 0;
  std::uint32_t wg_size = 1;
  std::uint32_t sg_size = 1;
  std::uint32_t sg_count = 1;
};

struct group_exec;

// A launch with its kernel type erased.
struct launch {
  shape s;
  void (*items)(group_exec& g) = nullptr;  // runs work-items until none is left to start
  struct local_slot {
    std::size_t offset = 0;  // in the group's block, a multiple of 64
    std::size_t bytes = 0;
  };
  std::vector<local_slot> local;  // one per local_accessor of the command group
  std::size_t local_bytes = 0;    // size of the block
  bool stress = false;
  std::uint64_t seed = 0;
  // Explicit-SIMD (vexa) hook: local memory left beside the local accessors, for the shared
  // local memory that explicit-SIMD kernels declare in their body.
  std::size_t local_free = 0;
};

// Explicit-SIMD (vexa) hook: the sub-group size that explicit-SIMD kernel objects state
// (sycl/ext/tessal/vexa/kernel.hpp). Such kernels run with sub-group size 1 on every device.
inline constexpr std::size_t explicit_simd_sub_group = ~std::size_t{0};

// The group running on this thread.
struct group_exec {
  const launch* l = nullptr;
  const shape* s = nullptr;
  const void* kernel = nullptr;
  std::size_t group[3] = {0, 0, 0};
  std::size_t global_base[3] = {0, 0, 0};  // global id of the group's first item
  std::size_t group_linear = 0;
  std::byte* local_mem = nullptr;
  fiber* current = nullptr;
  const std::uint32_t* order = nullptr;  // start order under the stress schedule
  std::uint32_t n = 0;       // work-items
  std::uint32_t item = 0;    // local linear id of the running item
  std::uint32_t next = 0;    // next item to start
  std::uint32_t parked = 0;  // items waiting at collectives
  bool stress = false;
  std::uint64_t rng = 0;

  // Claims the next item; false when every item has started.
  bool claim(std::uint32_t& lid) {
    if (next == n) return false;
    item = lid = order ? order[next] : next;
    ++next;
    return true;
  }
  void finish(std::uint32_t lid);
  std::uint64_t random() {
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    return rng * 0x2545F4914F6CDD1Dull;
  }
};

// Out of line (nd_group.cpp).
void finish_slow(group_exec& g, std::uint32_t lid);
// The running item waits until every member of its group (sub = false) or sub-group (sub = true)
// has arrived at the same collective; the last to arrive completes it. Raises errc::kernel when
// the members wait at different collectives or one of them has already returned.
void arrive(group_exec& g, bool sub, collective& c);
// Lets the group's other items run: for a spin that keeps seeing the same value.
void spin_yield(group_exec& g);
// A random switch of the stress schedule.
void stress_yield(group_exec& g);
// Runs one work-group of a launch on this thread; `kernel` is the kernel object its items call.
void run_group(const launch& l, std::size_t group_linear, const void* kernel);
// Checks a launch against the device and fills its geometry (errc::nd_range,
// errc::kernel_not_supported); lays out local memory (errc::memory_allocation).
void prepare(launch& l, int dims, const std::size_t* global, const std::size_t* local,
             const std::size_t* offset, std::size_t reqd_sub_group_size,
             const ext::tessal::device_description& dev, const std::vector<local_request>& requests);

// While a group's copy of the kernel object is made, local accessors bind to the local memory of
// this thread's group (see local_accessor's copy constructor).
class local_binding {
 public:
  explicit local_binding(const launch& l);
  ~local_binding();
  local_binding(const local_binding&) = delete;
  local_binding& operator=(const local_binding&) = delete;
};
// Address of local accessor `index` in the bound block; null outside a binding.
std::byte* bound_local(std::size_t index);
// This thread's local memory block, prepared for a new group of the launch (under the stress
// schedule filled with all-ones bytes, so that reading memory no item of the group wrote shows).
std::byte* group_local_memory(const launch& l, bool stress);

// Items that returned are not counted: they are the started ones that are neither waiting,
// ready nor running.
inline void group_exec::finish(std::uint32_t lid) {
  if (parked) finish_slow(*this, lid);
}

// The group of the current thread while a fiber of it runs (initial-exec: one load, as atomics
// look at it on every operation).
extern __thread group_exec* current_group __attribute__((tls_model("initial-exec")));

// Loads (and failed compare-exchanges) that keep seeing the same value yield to the other items
// of the group, so a spin on another item's write makes progress.
inline constexpr std::uint32_t spin_limit = 3;

inline void on_atomic_observe(const void* addr, std::uint64_t bits) {
  group_exec* g = current_group;
  if (!g) return;
  fiber* f = g->current;
  if (f->spin_addr == addr && f->spin_bits == bits) {
    if (++f->spin_count >= spin_limit) spin_yield(*g);
  } else {
    f->spin_addr = addr;
    f->spin_bits = bits;
    f->spin_count = 0;
  }
}
inline void on_atomic_access() {
  group_exec* g = current_group;
  if (g && g->stress) stress_yield(*g);
}

}  // namespace nd
}  // namespace detail
}  // namespace _V1
}  // namespace sycl
