#pragma once
// What an implementation object knows of the native (interop) object behind it: the backend that
// answers for it and, where one exists, the native handle and the references the object holds on
// native resources.
#include <cstddef>
#include <memory>

#include <sycl/info.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {

class context_impl;

struct native_link {
  backend be = backend::ext_tessal_plinth;
  void* handle = nullptr;         // null: none made yet (plinth objects are their own handles)
  bool immediate_list = false;    // plinth queues: the handle is an immediate command list
  std::shared_ptr<void> keeper;   // released with the object: unmaps, releases or frees native state
};

// Where the USM allocations of a context come from when not from the system allocator (the
// shared virtual memory of an OpenCL context). Both calls may come from any thread.
class usm_memory {
 public:
  virtual ~usm_memory() = default;
  // Null on failure; `bytes` may be 0.
  virtual void* allocate(std::size_t align, std::size_t bytes) = 0;
  virtual void release(void* p) = 0;
};

// Gives a context made by a SYCL constructor over devices of an OpenCL platform its own native
// context and shared virtual memory (implemented with the OpenCL interop).
void adopt_opencl_devices(const std::shared_ptr<context_impl>& c);

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
