#pragma once
// Fibers of the nd_range engine (runtime internal). Each thread keeps a pool of fibers; a fiber
// taken from the pool calls fiber_body when it is switched to and goes back to the pool when
// fiber_body returns.
#include <sycl/detail/nd_engine.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail::nd {

// The thread's own stack, as a fiber to switch back to.
fiber* main_fiber();
// An idle fiber of this thread (made on demand).
fiber* acquire_fiber();
// Suspends `from` and resumes `to`; returns when `from` is resumed. With `from_done`, `from` goes
// back to the pool once the switch is complete (it was running its last instructions).
void switch_fiber(fiber* from, fiber* to, bool from_done);

// Provided by the group engine: the work of a fiber taken from the pool. Returns the fiber to
// switch to when it is done; never throws.
fiber* fiber_body(fiber* self) noexcept;

}  // namespace detail::nd
}  // namespace _V1
}  // namespace sycl
