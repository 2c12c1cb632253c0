#pragma once
// Internals shared by the explicit-SIMD headers.
//
// How the explicit-SIMD layer reports a kernel fault (a lane index outside its vector, a view
// outside its vector, a surface or shared-local-memory access outside its memory). Such a fault
// is an error of the kernel: it leaves the kernel as a sycl::exception with errc::kernel and
// becomes an asynchronous error of the queue, as any exception thrown by a kernel does.
#include <sycl/exception.hpp>

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa::detail {

[[noreturn]] inline void fault(const char* what) { throw sycl::exception(make_error_code(errc::kernel), what); }

// Lane i of an N-lane value. One unsigned comparison, so negative indices are caught too.
inline void check_lane(int i, int n) {
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(n)) fault("vexa: lane index out of range");
}

// Tag of the constructors that leave the lanes unset, for operations that write every lane.
struct no_init_t {};
inline constexpr no_init_t no_init{};

}  // namespace ext::tessal::vexa::detail
}  // namespace _V1
}  // namespace sycl
