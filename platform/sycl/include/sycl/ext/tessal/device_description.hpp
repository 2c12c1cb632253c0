#pragma once
// Description record of a device of the host runtime's catalogue. Emulated GPU devices are
// defined entirely by such a record; tests build devices from their own records at run time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sycl {
inline namespace _V1 {
class device;
namespace ext::tessal {

enum class device_kind { cpu, gpu };
enum class local_memory_kind { none, local, global };

struct device_description {
  std::string name;
  device_kind kind = device_kind::gpu;
  std::int32_t architecture = 0;         // code reported by the device-description library
  int eu_count = 1;                      // execution units; below 1 is refused
  int tile_count = 1;                    // below 1 is refused
  int threads_per_eu = 8;                // hardware threads per execution unit
  std::size_t max_work_group_size = 512;
  std::array<std::size_t, 3> max_work_item_sizes{512, 512, 512};
  std::vector<std::size_t> sub_group_sizes{8, 16, 32};
  std::size_t default_sub_group_size = 16;  // used when a kernel states no requirement
  local_memory_kind local_mem_type = local_memory_kind::local;
  std::size_t local_mem_size = 64 * 1024;
  std::uint64_t global_mem_size = 8ull << 30;
  std::uint64_t max_mem_alloc_size = 4ull << 30;
  std::uint32_t global_mem_cache_line_size = 64;
  std::uint64_t global_mem_cache_size = 4ull << 20;
  std::uint32_t mem_base_addr_align = 1024;  // bits, a power of two
  bool fp64 = true;
};

// Builds a device (with a platform of its own) from a description. Throws sycl::exception with
// errc::invalid for a description the runtime refuses (EU or tile count below 1, ...).
device make_device(const device_description& d);

// The description a device was built from (catalogue devices included).
const device_description& get_description(const device& d);

}  // namespace ext::tessal
}  // namespace _V1
}  // namespace sycl
