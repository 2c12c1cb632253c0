// OpenCL interop: contexts, devices and queues over OpenCL handles, USM from an OpenCL context's
// shared virtual memory, and buffers over mapped memory objects. Commands still run on the host's
// workers: an OpenCL device here is the host CPU (as the ICD's CPU device is).
#include <sycl/backend/opencl.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "buffer_impl.hpp"
#include "queue_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {
namespace {

void check_cl(cl_int err, errc code, const char* what) {
  if (err != CL_SUCCESS)
    throw exception(make_error_code(code), std::string(what) + " (OpenCL error " + std::to_string(err) + ")");
}

template <typename T, typename F, typename H, typename P>
T info(F query, H handle, P param, const char* what) {
  T value{};
  check_cl(query(handle, param, sizeof value, &value, nullptr), errc::invalid, what);
  return value;
}

template <typename F, typename H, typename P>
std::string info_string(F query, H handle, P param) {
  std::size_t n = 0;
  if (query(handle, param, 0, nullptr, &n) != CL_SUCCESS || n == 0) return {};
  std::string s(n, '\0');
  if (query(handle, param, n, s.data(), nullptr) != CL_SUCCESS) return {};
  s.resize(s.find('\0') == std::string::npos ? n : s.find('\0'));
  return s;
}

// Shared virtual memory of one cl_context. Alignments beyond what the driver grants (the size of
// its largest type) are served from a larger block whose base is kept for the release.
class svm_memory final : public usm_memory {
 public:
  explicit svm_memory(cl_context c) : ctx_(c) {}
  void* allocate(std::size_t align, std::size_t bytes) override {
    const std::size_t n = bytes == 0 ? 1 : bytes;
    if (align <= UINT32_MAX)
      if (void* p = clSVMAlloc(ctx_, CL_MEM_READ_WRITE, n, static_cast<cl_uint>(align))) return p;
    if (align <= sizeof(cl_long16) || n > SIZE_MAX - align) return nullptr;
    void* base = clSVMAlloc(ctx_, CL_MEM_READ_WRITE, n + align - 1, 0);
    if (base == nullptr) return nullptr;
    void* p = reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(base) + align - 1) & ~(align - 1));
    std::lock_guard l(m_);
    bases_[p] = base;
    return p;
  }
  void release(void* p) override {
    void* base = p;
    {
      std::lock_guard l(m_);
      if (auto it = bases_.find(p); it != bases_.end()) {
        base = it->second;
        bases_.erase(it);
      }
    }
    clSVMFree(ctx_, base);
  }

 private:
  const cl_context ctx_;  // retained by the context that owns this object
  std::mutex m_;
  std::unordered_map<void*, void*> bases_;
};

struct cl_registry {
  std::mutex m;
  std::unordered_map<cl_context, std::weak_ptr<context_impl>> contexts;
  std::unordered_map<cl_platform_id, std::shared_ptr<platform_impl>> platforms;  // kept until exit
};
cl_registry& reg() {
  static auto* r = new cl_registry;  // never destroyed, like the catalogue
  return *r;
}

// Under the registry lock: the platform of an OpenCL device, with every root device of it.
std::shared_ptr<platform_impl> platform_for(cl_device_id dev) {
  auto& r = reg();
  const auto id = info<cl_platform_id>(clGetDeviceInfo, dev, CL_DEVICE_PLATFORM, "Not a valid OpenCL device");
  auto& p = r.platforms[id];
  if (p) return p;
  auto made = std::make_shared<platform_impl>();
  made->name = info_string(clGetPlatformInfo, id, CL_PLATFORM_NAME);
  made->vendor = info_string(clGetPlatformInfo, id, CL_PLATFORM_VENDOR);
  made->native = {backend::opencl, id, false, nullptr};
  cl_uint n = 0;
  check_cl(clGetDeviceIDs(id, CL_DEVICE_TYPE_ALL, 0, nullptr, &n), errc::platform, "No OpenCL device");
  std::vector<cl_device_id> ids(n);
  check_cl(clGetDeviceIDs(id, CL_DEVICE_TYPE_ALL, n, ids.data(), nullptr), errc::platform, "No OpenCL device");
  for (cl_device_id d : ids) {
    auto desc = host_platform()->devices.front()->desc;  // the host CPU: where the commands run
    desc.name = info_string(clGetDeviceInfo, d, CL_DEVICE_NAME);
    auto impl = std::make_shared<device_impl>(std::move(desc), made);
    impl->native = {backend::opencl, d, false, nullptr};
    made->devices.push_back(std::move(impl));
  }
  p = std::move(made);
  return p;
}

// Under the registry lock: the runtime's devices for OpenCL devices (root devices only).
std::vector<std::shared_ptr<device_impl>> devices_for(const std::vector<cl_device_id>& ids) {
  std::vector<std::shared_ptr<device_impl>> v;
  for (cl_device_id id : ids) {
    auto p = platform_for(id);
    auto it = std::find_if(p->devices.begin(), p->devices.end(), [id](const auto& d) { return d->native.handle == id; });
    if (it == p->devices.end())
      throw exception(make_error_code(errc::feature_not_supported), "OpenCL sub-devices are not supported.");
    v.push_back(*it);
  }
  return v;
}

// Makes `c` the context of `native` (already retained for it) and registers it.
void attach(const std::shared_ptr<context_impl>& c, cl_context native) {
  c->native = {backend::opencl, native, false, std::shared_ptr<void>(nullptr, [native](void*) { clReleaseContext(native); })};
  c->usm = std::make_shared<svm_memory>(native);
  auto& r = reg();
  r.contexts[native] = c;
  if (r.contexts.size() % 64 == 0) std::erase_if(r.contexts, [](const auto& kv) { return kv.second.expired(); });
}

cl_device_id cl_device(const device_impl& d) { return static_cast<cl_device_id>(d.native.handle); }
cl_context cl_ctx(const context_impl& c) { return static_cast<cl_context>(c.native.handle); }

}  // namespace

void adopt_opencl_devices(const std::shared_ptr<context_impl>& c) {
  std::vector<cl_device_id> ids;
  for (auto& d : c->devices) ids.push_back(cl_device(*d));
  const cl_context_properties props[] = {CL_CONTEXT_PLATFORM,
                                         reinterpret_cast<cl_context_properties>(c->platform->native.handle), 0};
  cl_int err = CL_SUCCESS;
  cl_context native = clCreateContext(props, static_cast<cl_uint>(ids.size()), ids.data(), nullptr, nullptr, &err);
  check_cl(err, errc::runtime, "Cannot create an OpenCL context");
  std::lock_guard l(reg().m);
  attach(c, native);
}

context interop<backend::opencl>::make_context(cl_context native, const async_handler& h) {
  auto& r = reg();
  std::lock_guard l(r.m);
  if (auto it = r.contexts.find(native); it != r.contexts.end())
    if (auto c = it->second.lock()) return impl_access::make<context>(std::move(c));
  const auto n = info<cl_uint>(clGetContextInfo, native, CL_CONTEXT_NUM_DEVICES, "Not a valid OpenCL context");
  std::vector<cl_device_id> ids(n);
  check_cl(clGetContextInfo(native, CL_CONTEXT_DEVICES, n * sizeof(cl_device_id), ids.data(), nullptr),
           errc::invalid, "Not a valid OpenCL context");
  auto c = std::make_shared<context_impl>(devices_for(ids), h);
  check_cl(clRetainContext(native), errc::invalid, "Not a valid OpenCL context");
  attach(c, native);
  return impl_access::make<context>(std::move(c));
}

queue interop<backend::opencl>::make_queue(cl_command_queue native, const context& c, const async_handler& h) {
  check_backend(c.get_backend(), backend::opencl);
  const char* bad = "Not a valid OpenCL command queue";
  if (info<cl_context>(clGetCommandQueueInfo, native, CL_QUEUE_CONTEXT, bad) != cl_ctx(*impl_of(c)))
    throw exception(make_error_code(errc::invalid), "The OpenCL command queue belongs to another context.");
  const auto id = info<cl_device_id>(clGetCommandQueueInfo, native, CL_QUEUE_DEVICE, bad);
  const auto& devs = impl_of(c)->devices;
  auto dev = std::find_if(devs.begin(), devs.end(), [id](const auto& d) { return cl_device(*d) == id; });
  if (dev == devs.end()) throw exception(make_error_code(errc::invalid), "The OpenCL queue's device is not in the context.");
  const auto flags = info<cl_command_queue_properties>(clGetCommandQueueInfo, native, CL_QUEUE_PROPERTIES, bad);
  const bool in_order = (flags & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) == 0;
  const bool profiling = (flags & CL_QUEUE_PROFILING_ENABLE) != 0;
  const device d = impl_access::make<device>(*dev);
  queue q = in_order ? (profiling ? queue(c, d, h, {property::queue::in_order(), property::queue::enable_profiling()})
                                  : queue(c, d, h, {property::queue::in_order()}))
                     : (profiling ? queue(c, d, h, {property::queue::enable_profiling()}) : queue(c, d, h));
  check_cl(clRetainCommandQueue(native), errc::invalid, bad);
  impl_of(q)->native = {backend::opencl, native, false,
                        std::shared_ptr<void>(nullptr, [native](void*) { clReleaseCommandQueue(native); })};
  return q;
}

cl_platform_id interop<backend::opencl>::get_native(const platform& p) {
  check_backend(p.get_backend(), backend::opencl);
  return static_cast<cl_platform_id>(impl_of(p)->native.handle);
}

cl_device_id interop<backend::opencl>::get_native(const device& d) {
  check_backend(d.get_backend(), backend::opencl);
  clRetainDevice(cl_device(*impl_of(d)));
  return cl_device(*impl_of(d));
}

cl_context interop<backend::opencl>::get_native(const context& c) {
  check_backend(c.get_backend(), backend::opencl);
  clRetainContext(cl_ctx(*impl_of(c)));
  return cl_ctx(*impl_of(c));
}

// A queue made by a SYCL constructor gets its OpenCL queue on first request.
cl_command_queue interop<backend::opencl>::get_native(const queue& q) {
  check_backend(q.get_backend(), backend::opencl);
  const auto& impl = impl_of(q);
  std::lock_guard l(reg().m);
  if (impl->native.handle == nullptr) {
    cl_queue_properties props[] = {CL_QUEUE_PROPERTIES, 0, 0};
    if (!impl->in_order) props[1] |= CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE;
    if (impl->profiling) props[1] |= CL_QUEUE_PROFILING_ENABLE;
    cl_int err = CL_SUCCESS;
    cl_command_queue native = clCreateCommandQueueWithProperties(cl_ctx(*impl->ctx), cl_device(*impl->dev), props, &err);
    check_cl(err, errc::runtime, "Cannot create an OpenCL command queue");
    impl->native = {backend::opencl, native, false,
                    std::shared_ptr<void>(nullptr, [native](void*) { clReleaseCommandQueue(native); })};
  }
  auto native = static_cast<cl_command_queue>(impl->native.handle);
  clRetainCommandQueue(native);
  return native;
}

std::shared_ptr<buffer_storage> opencl_buffer_storage(cl_mem mem, const context& c, event available,
                                                      std::size_t element_size) {
  check_backend(c.get_backend(), backend::opencl);
  const char* bad = "Not a valid OpenCL memory object";
  const auto& ctx = *impl_of(c);
  if (info<cl_context>(clGetMemObjectInfo, mem, CL_MEM_CONTEXT, bad) != cl_ctx(ctx))
    throw exception(make_error_code(errc::invalid), "The OpenCL memory object belongs to another context.");
  if (info<cl_mem_object_type>(clGetMemObjectInfo, mem, CL_MEM_TYPE, bad) != CL_MEM_OBJECT_BUFFER)
    throw exception(make_error_code(errc::invalid), "The OpenCL memory object is not a buffer.");
  const auto bytes = info<std::size_t>(clGetMemObjectInfo, mem, CL_MEM_SIZE, bad);
  if (bytes % element_size != 0)
    throw exception(make_error_code(errc::invalid),
                    "The size of the OpenCL memory object is not a multiple of the element size.");
  available.wait();
  // Mapped for the buffer's life through a queue of its own; unmapped and released with the storage.
  cl_int err = CL_SUCCESS;
  cl_command_queue mq = clCreateCommandQueueWithProperties(cl_ctx(ctx), cl_device(*ctx.devices.front()), nullptr, &err);
  check_cl(err, errc::runtime, "Cannot create an OpenCL command queue");
  void* p = clEnqueueMapBuffer(mq, mem, CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, 0, bytes, 0, nullptr, nullptr, &err);
  if (err != CL_SUCCESS) clReleaseCommandQueue(mq);
  check_cl(err, errc::runtime, "Cannot map the OpenCL memory object");
  clRetainMemObject(mem);
  std::shared_ptr<void> keeper(nullptr, [mq, mem, p](void*) {  // runs also if what follows throws
    clEnqueueUnmapMemObject(mq, mem, p, 0, nullptr, nullptr);
    clFinish(mq);
    clReleaseCommandQueue(mq);
    clReleaseMemObject(mem);
  });
  auto s = make_storage(bytes, 128, nullptr, p, true);
  s->native = {backend::opencl, mem, false, std::move(keeper)};
  return s;
}

cl_mem opencl_buffer_native(const std::shared_ptr<buffer_storage>& s) {
  if (s->native.be != backend::opencl || s->native.handle == nullptr)  // storage of the runtime's own
    check_backend(backend::ext_tessal_plinth, backend::opencl);
  auto mem = static_cast<cl_mem>(s->native.handle);
  clRetainMemObject(mem);
  return mem;
}

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
