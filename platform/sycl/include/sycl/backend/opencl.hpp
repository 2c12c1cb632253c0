#pragma once
// OpenCL interop (the SYCL 2020 OpenCL backend) over the system's OpenCL ICD loader.
//
// make_context<backend::opencl>(cl_context, handler) gives the context of a cl_context: every
// context made over one cl_context is the same context (the first handler stays). Its devices are
// CPU devices described with the host's figures; they are not listed by get_platforms, and the
// commands of their queues run on the host. USM allocated in such a context is the cl_context's
// shared virtual memory (clSVMAlloc), so OpenCL SVM calls accept it. A SYCL context made over
// devices of an OpenCL platform gets a cl_context of its own.
// make_queue<backend::opencl>(cl_command_queue, context) gives a queue on the cl_command_queue's
// device (in order unless the OpenCL queue is out of order).
// make_buffer<backend::opencl, T>(cl_mem, context, event) gives a buffer over the memory object,
// mapped for the buffer's life: a CL_MEM_USE_HOST_PTR object is read and written in its host
// memory. The buffer waits for `event` before its first use.
// Objects made over OpenCL handles retain them and release them at their destruction; handles
// returned by get_native are retained for the caller, who releases them.
#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 300
#endif
#include <CL/cl.h>

#include <memory>
#include <vector>

#include <sycl/backend.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {

template <typename T> struct opencl_types;
template <> struct opencl_types<platform> { using input = cl_platform_id; using ret = input; };
template <> struct opencl_types<device> { using input = cl_device_id; using ret = input; };
template <> struct opencl_types<context> { using input = cl_context; using ret = input; };
template <> struct opencl_types<queue> { using input = cl_command_queue; using ret = input; };
template <typename T, int D, typename A> struct opencl_types<buffer<T, D, A>> {
  using input = cl_mem;
  using ret = std::vector<cl_mem>;
};

// Storage of a buffer over `mem` (mapped); errc::invalid for a memory object of another context or
// a size that is not a multiple of `element_size`.
std::shared_ptr<buffer_storage> opencl_buffer_storage(cl_mem mem, const context& c, event available,
                                                      std::size_t element_size);
// The memory object behind a buffer's storage, retained; errc::backend_mismatch for a buffer not
// made over one.
cl_mem opencl_buffer_native(const std::shared_ptr<buffer_storage>& s);

template <> struct interop<backend::opencl> {
  static cl_platform_id get_native(const platform& p);
  static cl_device_id get_native(const device& d);
  static cl_context get_native(const context& c);
  static cl_command_queue get_native(const queue& q);
  template <typename T, int D, typename A>
  static std::vector<cl_mem> get_native(const buffer<T, D, A>& b) {
    return {opencl_buffer_native(buffer_access::storage(b))};
  }

  static context make_context(cl_context native, const async_handler& h);
  static queue make_queue(cl_command_queue native, const context& c, const async_handler& h);
  template <typename T, int D, typename A>
  static buffer<T, D, A> make_buffer(cl_mem native, const context& c, event available) {
    static_assert(D == 1, "a buffer over an OpenCL memory object is one-dimensional");
    auto s = opencl_buffer_storage(native, c, available, sizeof(T));
    const range<1> r(storage_bytes(*s) / sizeof(T));
    return buffer_access::wrap<T, D, A>(std::move(s), r);
  }
};

}  // namespace detail

template <> class backend_traits<backend::opencl> {
 public:
  template <typename T> using input_type = typename detail::opencl_types<T>::input;
  template <typename T> using return_type = typename detail::opencl_types<T>::ret;
};

}  // namespace _V1
}  // namespace sycl
