#pragma once
// The context and queue cache: SYCL contexts and queues over native driver handles (OpenCL, or the
// runtime's plinth driver), built on the first request for a handle and kept until the library is
// unloaded. A returned pointer designates the cached object itself: every call with the same
// handles returns the same pointer, and the caller never deletes it (a caller that needs the object
// longer keeps a copy). Any thread may call at any time; exceptions of the SYCL runtime reach the
// caller unchanged.
#include <sycl/sycl.hpp>

#include <cstdint>

namespace tessal::quor::gpu {

// Which interop builds a missing object: 1 the plinth interop, every other value the OpenCL one.
enum quor_gpu_backend_t : std::int32_t { quor_gpu_backend_opencl = 0, quor_gpu_backend_plinth = 1 };

// The context of a native context handle; the native device handle (null for OpenCL) is the
// second half of the key. On a plinth miss the context holds `*device`, which must then be given.
sycl::context* lookup_and_cache_zorin_context(void* native_context, void* native_device, quor_gpu_backend_t backend,
                                              sycl::device* device);

// The queue of a native queue handle (an OpenCL command queue, or a plinth command queue or
// immediate command list). On a miss it is built on `context`; for plinth, property 10 of the
// OpenMP interop object `interop` tells whether the handle is an immediate command list. On a hit
// the other arguments are ignored.
sycl::queue* lookup_and_cache_zorin_queue(void* native_queue, quor_gpu_backend_t backend, sycl::context context,
                                          void* interop);

// The queue of the native queue that an OpenMP interop object describes, with its context built
// or found on the way; null when a property of the object cannot be read.
sycl::queue* lookup_and_cache_zorin_queue_and_context(void* interop);

}  // namespace tessal::quor::gpu
