// Execution of one work-group: the scheduler of its fibers, the rendezvous of collectives and the
// detection of divergent barriers.
//
// The thread's own stack runs the scheduler. Fibers switch directly to each other where they can
// (a parking item hands over to the next ready item or starts the next item on a fresh fiber) and
// to the scheduler only when nothing of the group can run. The default order is first in, first
// out; under the stress schedule items start in a seeded-random order, and every switch and every
// atomic operation may hand over to a random runnable item.
#include <sycl/detail/nd_fiber.hpp>
#include <sycl/exception.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

namespace sycl {
inline namespace _V1 {
namespace detail::nd {

__thread group_exec* current_group __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

// Thrown into a waiting item to unwind its stack when its group is abandoned.
struct forced_unwind {};

// The collective the first member of a scope waits at. A copy, so that later members compare
// against the group's state instead of reaching into the first member's stack.
struct site {
  complete_fn complete = nullptr;
  std::source_location where;
};

struct runner : group_exec {
  std::vector<fiber*> ready;  // runnable items, from `head` on
  std::size_t head = 0;
  std::vector<fiber*> waiting;       // by local linear id: items parked at a collective
  std::vector<collective*> members;  // scratch for completions
  std::vector<std::uint32_t> sg_arrived;
  std::vector<site> sg_first;
  std::uint32_t wg_arrived = 0;
  site wg_first;
  std::vector<std::uint32_t> start_order;
  std::exception_ptr error;
  bool aborting = false;

  std::size_t ready_count() const { return ready.size() - head; }
};

runner& of(group_exec& g) { return static_cast<runner&>(g); }

// Items of the group that have returned; `running` is 1 when called from a running item.
std::uint32_t returned(const runner& r, std::uint32_t running) {
  return r.next - r.parked - static_cast<std::uint32_t>(r.ready_count()) - running;
}

[[noreturn]] void divergent(const char* what) {
  throw exception(make_error_code(errc::kernel), what);
}

void fail(runner& r, std::exception_ptr e) {
  if (!r.error) r.error = std::move(e);
  r.aborting = true;
  r.next = r.n;  // start nothing more
}

// Next fiber to run: a ready item, or a fresh fiber for the next unstarted item; null if none.
[[gnu::always_inline]] inline fiber* pick(runner& r) {
  const std::size_t nr = r.ready_count();
  const bool can_start = r.next < r.n;
  if (r.stress) {
    const std::size_t k = nr + (can_start ? 1 : 0);
    if (k == 0) return nullptr;
    const std::size_t i = r.random() % k;
    if (i < nr) {
      fiber* f = r.ready[r.head + i];
      r.ready[r.head + i] = r.ready.back();
      r.ready.pop_back();
      if (r.head == r.ready.size()) r.ready.clear(), r.head = 0;
      return f;
    }
  } else if (nr) {
    fiber* f = r.ready[r.head++];
    if (nr == 1) r.ready.clear(), r.head = 0;
    return f;
  }
  return can_start ? acquire_fiber() : nullptr;
}

// Switches from the running fiber to `to`; on return `self` runs again, with its item.
[[gnu::always_inline]] inline void go(runner& r, fiber* self, fiber* to, bool done) {
  const std::uint32_t item = r.item;
  r.current = to;
  switch_fiber(self, to, done);
  r.current = self;
  r.item = item;
}

// An item of an abandoned group unwinds. (Kernels do not handle exceptions; a collective in a
// destructor that runs during this unwinding ends the program.)
void check_abandoned(const runner& r) {
  if (r.aborting) throw forced_unwind{};
}

// Warms the caches for the item after the one being resumed: the top of its stack, where its
// switch left its registers and its callers' frames (its descriptor was warmed one switch
// earlier), and the descriptor of the one after it. Otherwise a resume waits for both in turn.
[[gnu::always_inline]] inline void prefetch_ready(const runner& r) {
  const std::size_t h = r.head, n = r.ready.size();
  if (h < n) {
    prefetch_stack(r.ready[h]);
    if (h + 1 < n) __builtin_prefetch(r.ready[h + 1]);
  }
}

// Suspends the current item (already queued as waiting) and runs something else.
void park(runner& r, fiber* self) {
  fiber* to = pick(r);
  prefetch_ready(r);
  go(r, self, to ? to : main_fiber(), false);
  check_abandoned(r);
}

// Lets another item of the group run while the current one stays runnable; false if there is
// none.
bool yield(runner& r, fiber* self) {
  fiber* to = pick(r);
  if (!to) return false;
  r.ready.push_back(self);
  go(r, self, to, false);
  check_abandoned(r);
  return true;
}

bool same_site(const site& a, const collective& b) {
  return a.complete == b.complete && a.where.line() == b.where.line() &&
         a.where.column() == b.where.column() &&
         (a.where.file_name() == b.where.file_name() ||
          std::strcmp(a.where.file_name(), b.where.file_name()) == 0);
}

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

void setup(runner& r, const launch& l, std::size_t group_linear, const void* kernel) {
  r.l = &l;
  r.s = &l.s;
  r.kernel = kernel;
  r.group_linear = group_linear;
  std::size_t rest = group_linear;
  for (int d = l.s.dims - 1; d >= 0; --d) {
    r.group[d] = rest % l.s.groups[d];
    rest /= l.s.groups[d];
    r.global_base[d] = r.group[d] * l.s.local[d] + l.s.offset[d];
  }
  r.n = l.s.wg_size;
  r.next = r.parked = 0;
  r.stress = l.stress;
  r.order = nullptr;
  if (r.waiting.size() < r.n) {
    r.waiting.resize(r.n, nullptr);
    r.members.resize(r.n, nullptr);
  }
  if (r.sg_arrived.size() < l.s.sg_count) {
    r.sg_arrived.resize(l.s.sg_count, 0);
    r.sg_first.resize(l.s.sg_count);
  }
  if (r.stress) {
    r.rng = mix(l.seed ^ mix(group_linear)) | 1;
    r.start_order.resize(r.n);
    std::iota(r.start_order.begin(), r.start_order.end(), 0u);
    for (std::uint32_t i = r.n; i > 1; --i) std::swap(r.start_order[i - 1], r.start_order[r.random() % i]);
    r.order = r.start_order.data();
  }
  r.local_mem = l.local.empty() ? nullptr : group_local_memory(l, r.stress);
}

// Resumes every suspended item of an abandoned group so that it unwinds its stack.
void unwind(runner& r) {
  fiber* self = main_fiber();
  while (r.ready_count()) {
    fiber* f = r.ready[r.head++];
    go(r, self, f, false);
  }
  r.ready.clear();
  r.head = 0;
  for (std::uint32_t i = 0; i < r.n; ++i) {
    if (fiber* f = r.waiting[i]) {
      r.waiting[i] = nullptr;
      f->waiting = nullptr;
      go(r, self, f, false);
    }
  }
  std::fill(r.sg_arrived.begin(), r.sg_arrived.end(), 0u);
  r.wg_arrived = 0;
  r.parked = 0;
  r.aborting = false;
}

}  // namespace

fiber* fiber_body(fiber* self) noexcept {
  runner& r = per_thread<runner>();
  r.current = self;
  try {
    if (!r.aborting) r.l->items(r);
    if (!r.aborting)
      if (fiber* to = pick(r)) return to;
  } catch (const forced_unwind&) {
  } catch (...) {
    fail(r, std::current_exception());
  }
  return main_fiber();
}

void run_group(const launch& l, std::size_t group_linear, const void* kernel) {
  if (current_group) throw exception(make_error_code(errc::kernel), "work-group started inside a work-item");
  runner& r = per_thread<runner>();
  setup(r, l, group_linear, kernel);
  current_group = &r;
  fiber* self = main_fiber();
  r.current = self;
  try {
    while (!r.aborting) {
      fiber* to = pick(r);
      if (!to) break;
      go(r, self, to, false);
    }
  } catch (...) {  // no stack for the next item
    fail(r, std::current_exception());
  }
  if (!r.aborting && r.parked)
    fail(r, std::make_exception_ptr(exception(make_error_code(errc::kernel),
                                              "work-items of a work-group wait at collectives that the others "
                                              "never reach (divergent barrier)")));
  if (r.aborting) {
    unwind(r);
    current_group = nullptr;
    std::exception_ptr e = std::move(r.error);
    r.error = nullptr;
    std::rethrow_exception(e);
  }
  current_group = nullptr;
}

void finish_slow(group_exec& g, std::uint32_t lid) {
  runner& r = of(g);
  if (r.wg_arrived) divergent("a work-item returned while others of its work-group wait at a barrier");
  if (r.sg_arrived[lid / g.s->sg_size])
    divergent("a work-item returned while others of its sub-group wait at a collective");
}

void arrive(group_exec& g, bool sub, collective& c) {
  runner& r = of(g);
  check_abandoned(r);
  fiber* self = g.current;
  const std::uint32_t lid = g.item;
  std::uint32_t base = 0, count = g.n;
  std::uint32_t* arrived = &r.wg_arrived;
  site* first = &r.wg_first;
  if (sub) {
    const std::uint32_t sg = g.s->sg_size, s = lid / sg;
    base = s * sg;
    count = std::min(sg, g.n - base);
    arrived = &r.sg_arrived[s];
    first = &r.sg_first[s];
  }
  if (*arrived == 0) {
    // Items that return later are caught by finish_slow.
    if (!sub && returned(r, 1))
      divergent("a work-item reached a work-group barrier that another one returned without");
    *first = {c.complete, c.where};
  } else if (!same_site(*first, c)) {
    divergent("work-items of one group wait at different collectives");
  }

  if (*arrived + 1 < count) {
    ++*arrived;
    self->waiting = &c;
    r.waiting[lid] = self;
    ++g.parked;
    park(r, self);
    return;
  }
  // Last to arrive: complete for everybody, then release the others in lane order.
  fiber** w = r.waiting.data() + base;
  if (c.complete) {
    collective** m = r.members.data();
    for (std::uint32_t i = 0; i < count; ++i) m[i] = base + i == lid ? &c : w[i]->waiting;
    c.complete(m, count);
  }
  *arrived = 0;
  const std::uint32_t me = lid - base;
  r.ready.insert(r.ready.end(), w, w + me);
  r.ready.insert(r.ready.end(), w + me + 1, w + count);
  std::fill(w, w + count, nullptr);
  g.parked -= count - 1;
  if (g.stress && (g.random() & 1)) yield(r, self);
}

// Neither yield raises while the group is abandoned: they may run in destructors of unwinding items.
void spin_yield(group_exec& g) {
  runner& r = of(g);
  if (r.aborting) return;
  g.current->spin_count = 0;
  // With nothing else of this group to run, the value comes from another group or the host.
  if (!yield(r, g.current)) std::this_thread::yield();
}

void stress_yield(group_exec& g) {
  runner& r = of(g);
  if (r.aborting) return;
  if (g.random() & 1) yield(r, g.current);
}

}  // namespace detail::nd
}  // namespace _V1
}  // namespace sycl
