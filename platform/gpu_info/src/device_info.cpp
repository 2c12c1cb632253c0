// Answers from the description record of the queue's device. A CPU device (the host, or a device
// made over an OpenCL handle) is described by the machine itself: architecture 0, one
// execution unit per core, one tile.
#include "tessal/quor/gpu/device_info.hpp"

#include <sycl/ext/tessal/device_description.hpp>
#include <sycl/sycl.hpp>

#include <algorithm>
#include <thread>
#include <type_traits>

namespace tessal::quor::gpu {
namespace {

struct device_facts {
  quor_gpu_arch_t architecture;
  int eu_count;
  int tile_count;
};

device_facts facts_of(const sycl::queue& q) {
  const auto& d = sycl::ext::tessal::get_description(q.get_device());
  if (d.kind == sycl::ext::tessal::device_kind::cpu) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return {0, cores, 1};
  }
  return {d.architecture, d.eu_count, d.tile_count};
}

}  // namespace

quor_gpu_arch_t get_architecture(int* status, sycl::queue* q) {
  if (q == nullptr) {
    if (status != nullptr) *status = -1;
    return 0;
  }
  return facts_of(*q).architecture;
}

int get_eu_count(sycl::queue* q) { return q == nullptr ? 0 : facts_of(*q).eu_count; }

int get_tile_count(sycl::queue* q) { return q == nullptr ? 0 : facts_of(*q).tile_count; }

// The definitions above are the declared functions (an overload would make these ambiguous), so
// the exported names are the ones a loader looks up.
static_assert(std::is_same_v<decltype(&get_architecture), device_info_abi::get_architecture_fn>);
static_assert(std::is_same_v<decltype(&get_eu_count), device_info_abi::get_eu_count_fn>);
static_assert(std::is_same_v<decltype(&get_tile_count), device_info_abi::get_tile_count_fn>);

}  // namespace tessal::quor::gpu
