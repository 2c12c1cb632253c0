#pragma once
// The contract between the command scheduler (handler, queue, workers) and the nd_range executor
// (fibers, groups, sub-groups, local memory). The scheduler side implements handler_access and
// the schedule queries; the executor side implements launch_nd_range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sycl {
inline namespace _V1 {
class handler;
template <int D> class nd_range;
namespace ext::tessal { struct device_description; }

namespace detail {

// Work of one kernel command, as the scheduler runs it. The pieces are claimed by the workers in
// ascending order; each piece runs to completion on the worker that claimed it; several workers
// run pieces of one command at once. The command completes when every piece has returned. An
// exception leaving `run` becomes an asynchronous error of the command's queue (the remaining
// pieces may still run or be skipped).
struct kernel_task {
  std::size_t pieces = 0;
  std::function<void(std::size_t piece)> run;
};

// What the launch log records of a kernel.
struct launch_info {
  std::string kernel_name;                  // demangled
  int dims = 1;
  std::array<std::size_t, 3> global{0, 0, 0};
  std::array<std::size_t, 3> local{0, 0, 0};  // zero for range kernels and single tasks
  std::size_t sub_group_size = 0;           // zero for range kernels and single tasks
};

// A local memory request of one command group (one per local_accessor).
struct local_request {
  std::size_t bytes = 0;
  std::size_t align = 64;
};

struct handler_access {
  // The description of the device the command group is submitted to.
  static const ext::tessal::device_description& device(const handler& cgh);
  // Adds a local memory request to the command group; returns its index.
  static std::size_t add_local_memory(handler& cgh, std::size_t bytes, std::size_t align);
  static const std::vector<local_request>& local_memory(const handler& cgh);
  // Installs the command group's action. Throws errc::invalid if it already has one.
  static void set_kernel(handler& cgh, kernel_task task, launch_info info);
};

// The stress schedule (platform API and environment variable QUOR_SYCL_SCHEDULE=stress,
// seed in QUOR_SYCL_SEED).
bool stress_schedule();
std::uint64_t stress_seed();

// Demangled name of a kernel: the name type if given, else the kernel's own type.
std::string demangle(const char* mangled);

// Implemented by the nd_range executor: validates the launch against the device (errors at
// submission), then installs the kernel task through handler_access::set_kernel.
template <typename Name, int D, typename F>
void launch_nd_range(handler& cgh, const nd_range<D>& r, F&& f);

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
