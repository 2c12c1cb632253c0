#pragma once
// The host runtime's own platform API: devices from description records, the stress schedule,
// allocation fault injection, memory accounting and the launch log.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sycl/device.hpp>
#include <sycl/ext/tessal/command_kind.hpp>
#include <sycl/ext/tessal/device_description.hpp>

namespace sycl {
inline namespace _V1 {
namespace ext::tessal {

// The stress schedule holds every ready command for a short, seeded-random time and starts ready
// commands in seeded-random order. Also enabled by QUOR_SYCL_SCHEDULE=stress (seed QUOR_SYCL_SEED).
void set_stress_schedule(bool on, std::uint64_t seed = 1);
bool stress_schedule();

// The next `n` USM allocations (or buffer storage allocations) on `d` fail.
void fail_next_usm_allocations(const device& d, int n);
void fail_next_buffer_allocations(const device& d, int n);
// Bytes of the device's global memory held by USM allocations and buffer storage.
std::uint64_t device_memory_in_use(const device& d);

struct launch_record {
  command_kind kind = command_kind::empty;
  std::string kernel_name;  // demangled; empty for commands other than kernels
  int dims = 0;
  std::array<std::size_t, 3> global{0, 0, 0};
  std::array<std::size_t, 3> local{0, 0, 0};  // zero for range kernels and single tasks
  std::size_t sub_group_size = 0;
  sycl::device device;
  std::string file;
  std::string function;
  std::uint32_t line = 0;
};

// Scoped recorder: collects every command submitted on any queue while it lives.
class launch_log {
 public:
  launch_log();
  ~launch_log();
  launch_log(const launch_log&) = delete;
  launch_log& operator=(const launch_log&) = delete;

  std::vector<launch_record> records() const;
  std::vector<launch_record> kernels() const;  // the records of kind kernel
  std::size_t size() const;
  void clear();

  struct state;

 private:
  std::shared_ptr<state> state_;
};

}  // namespace ext::tessal
}  // namespace _V1
}  // namespace sycl
