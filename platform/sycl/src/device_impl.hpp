#pragma once
// Implementation objects behind platform, device and context.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sycl/device.hpp>
#include <sycl/ext/tessal/device_description.hpp>

#include "native_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {

class platform_impl;

class device_impl {
 public:
  device_impl(ext::tessal::device_description d, std::shared_ptr<platform_impl> p)
      : desc(std::move(d)), platform(std::move(p)) {}

  // Takes `bytes` of global memory; false if the device has not that much left.
  bool reserve(std::uint64_t bytes);
  void release(std::uint64_t bytes) { used.fetch_sub(bytes, std::memory_order_relaxed); }
  // Consumes one injected failure of the given counter, if any is left.
  static bool take_fault(std::atomic<int>& counter);

  const ext::tessal::device_description desc;
  const std::shared_ptr<platform_impl> platform;
  std::atomic<std::uint64_t> used{0};
  std::atomic<int> usm_faults{0};
  std::atomic<int> buffer_faults{0};
  native_link native;  // set before the device is shared
};

class platform_impl {
 public:
  std::string name;
  std::string vendor;
  std::vector<std::shared_ptr<device_impl>> devices;
  native_link native;  // set before the platform is shared
  std::shared_ptr<context_impl> default_context();

 private:
  std::mutex m_;
  std::shared_ptr<context_impl> default_;
};

class context_impl {
 public:
  context_impl(std::vector<std::shared_ptr<device_impl>> d, async_handler h);
  std::vector<std::shared_ptr<device_impl>> devices;
  std::shared_ptr<platform_impl> platform;
  async_handler handler;
  native_link native;                // set before the context is shared
  std::shared_ptr<usm_memory> usm;   // null: the system allocator
  bool contains(const device_impl* d) const;
};

// A new context over `d`; over devices of an OpenCL platform it gets a native OpenCL context.
std::shared_ptr<context_impl> new_context(std::vector<std::shared_ptr<device_impl>> d, async_handler h);

// The catalogue's platform (the host CPU and the emulated GPUs).
const std::shared_ptr<platform_impl>& host_platform();
// Every platform: the catalogue's and those of devices made at run time (kept until exit).
std::vector<std::shared_ptr<platform_impl>> all_platforms();
const std::shared_ptr<device_impl>& default_device();

template <typename T> const auto& impl_of(const T& t) { return impl_access::get(t); }

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
