#pragma once
// Enumerations and information descriptors: backends, aspects, device, platform and event queries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {

// The runtime's own devices are reached through its driver API, plinth (see ext/tessal/plinth.hpp);
// `host` and `ext_tessal_host` are older names of that backend. Objects made over OpenCL handles
// belong to `opencl`.
enum class backend {
  ext_tessal_plinth,
  opencl,
  ext_oneapi_level_zero,
  ext_oneapi_cuda,
  ext_oneapi_hip,
  host = ext_tessal_plinth,
  ext_tessal_host = ext_tessal_plinth
};

enum class aspect {
  cpu,
  gpu,
  accelerator,
  custom,
  emulated,
  host_debuggable,
  fp16,
  fp64,
  atomic64,
  image,
  online_compiler,
  online_linker,
  queue_profiling,
  usm_device_allocations,
  usm_host_allocations,
  usm_atomic_host_allocations,
  usm_shared_allocations,
  usm_atomic_shared_allocations,
  usm_system_allocations,
};

namespace info {

enum class device_type { cpu, gpu, accelerator, custom, automatic, host, all };
enum class local_mem_type { none, local, global };
enum class event_command_status { submitted, running, complete };

namespace device {
// Each descriptor names its return type; device::get_info<D>() returns D::return_type.
#define QS_DEVICE_INFO(name, type) \
  struct name {                    \
    using return_type = type;      \
  };
QS_DEVICE_INFO(device_type, info::device_type)
QS_DEVICE_INFO(vendor_id, std::uint32_t)
QS_DEVICE_INFO(max_compute_units, std::uint32_t)
QS_DEVICE_INFO(max_work_item_dimensions, std::uint32_t)
QS_DEVICE_INFO(max_work_group_size, std::size_t)
QS_DEVICE_INFO(max_num_sub_groups, std::uint32_t)
QS_DEVICE_INFO(sub_group_sizes, std::vector<std::size_t>)
QS_DEVICE_INFO(max_clock_frequency, std::uint32_t)
QS_DEVICE_INFO(address_bits, std::uint32_t)
QS_DEVICE_INFO(max_mem_alloc_size, std::uint64_t)
QS_DEVICE_INFO(mem_base_addr_align, std::uint32_t)
QS_DEVICE_INFO(global_mem_cache_line_size, std::uint32_t)
QS_DEVICE_INFO(global_mem_cache_size, std::uint64_t)
QS_DEVICE_INFO(global_mem_size, std::uint64_t)
QS_DEVICE_INFO(local_mem_type, info::local_mem_type)
QS_DEVICE_INFO(local_mem_size, std::uint64_t)
QS_DEVICE_INFO(error_correction_support, bool)
QS_DEVICE_INFO(is_available, bool)
QS_DEVICE_INFO(name, std::string)
QS_DEVICE_INFO(vendor, std::string)
QS_DEVICE_INFO(driver_version, std::string)
QS_DEVICE_INFO(version, std::string)
QS_DEVICE_INFO(backend_version, std::string)
QS_DEVICE_INFO(profiling_timer_resolution, std::size_t)
#undef QS_DEVICE_INFO
template <int D>
struct max_work_item_sizes {
  using return_type = range<D>;
};
}  // namespace device

namespace platform {
struct name { using return_type = std::string; };
struct vendor { using return_type = std::string; };
struct version { using return_type = std::string; };
struct profile { using return_type = std::string; };
}  // namespace platform

namespace context {
struct platform;
struct devices;
}  // namespace context

namespace queue {
struct context;
struct device;
}  // namespace queue

namespace event {
struct command_execution_status { using return_type = info::event_command_status; };
}  // namespace event

namespace event_profiling {
struct command_submit { using return_type = std::uint64_t; };
struct command_start { using return_type = std::uint64_t; };
struct command_end { using return_type = std::uint64_t; };
}  // namespace event_profiling

}  // namespace info
}  // namespace _V1
}  // namespace sycl
