// USM: exact-size allocations of the system allocator (or of the context's own memory, such as
// an OpenCL context's shared virtual memory) and the registry that answers pointer queries
// (interior pointers included).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <shared_mutex>

#include <sycl/queue.hpp>
#include <sycl/usm.hpp>

#include "device_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {
namespace {

struct allocation {
  std::size_t bytes;
  usm::alloc kind;
  std::shared_ptr<context_impl> ctx;
  std::shared_ptr<device_impl> dev;  // charged device (device and shared allocations)
};

struct usm_registry {
  std::shared_mutex m;
  std::map<std::uintptr_t, allocation> live;

  // The allocation containing p (a zero-byte allocation contains its own address only).
  const allocation* find(const void* p) const {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    auto it = live.upper_bound(a);
    if (it == live.begin()) return nullptr;
    --it;
    return a < it->first + std::max<std::size_t>(it->second.bytes, 1) ? &it->second : nullptr;
  }
};
usm_registry& registry() {
  static auto* r = new usm_registry;
  return *r;
}

void* allocate(std::size_t align, std::size_t bytes, const std::shared_ptr<device_impl>& dev,
               const std::shared_ptr<context_impl>& ctx, usm::alloc kind) {
  if (kind == usm::alloc::unknown) return nullptr;
  if (dev && !ctx->contains(dev.get()))
    throw exception(make_error_code(errc::invalid), "The device is not in the allocation's context.");
  if (align == 0) align = 64;
  if ((align & (align - 1)) != 0) return nullptr;
  align = std::max(align, sizeof(void*));
  if (dev && device_impl::take_fault(dev->usm_faults)) return nullptr;
  const bool charged = dev && kind != usm::alloc::host;
  if (charged && (bytes > dev->desc.max_mem_alloc_size || !dev->reserve(bytes))) return nullptr;
  void* p = nullptr;
  if (ctx->usm) p = ctx->usm->allocate(align, bytes);
  else if (posix_memalign(&p, align, bytes) != 0) p = nullptr;
  if (!p) {
    if (charged) dev->release(bytes);
    return nullptr;
  }
  auto& r = registry();
  std::unique_lock l(r.m);
  r.live[reinterpret_cast<std::uintptr_t>(p)] = {bytes, kind, ctx, charged ? dev : nullptr};
  return p;
}

}  // namespace
}  // namespace detail

using detail::impl_of;

void* aligned_alloc(std::size_t align, std::size_t bytes, const device& d, const context& c, usm::alloc kind,
                    const property_list&) {
  return detail::allocate(align, bytes, impl_of(d), impl_of(c), kind);
}
void* aligned_alloc(std::size_t align, std::size_t bytes, const queue& q, usm::alloc kind, const property_list& p) {
  return aligned_alloc(align, bytes, q.get_device(), q.get_context(), kind, p);
}
void* malloc_host(std::size_t bytes, const context& c, const property_list&) {
  return detail::allocate(0, bytes, nullptr, impl_of(c), usm::alloc::host);
}
void* malloc_host(std::size_t bytes, const queue& q, const property_list& p) {
  return aligned_alloc(0, bytes, q, usm::alloc::host, p);
}
void* aligned_alloc_host(std::size_t align, std::size_t bytes, const context& c, const property_list&) {
  return detail::allocate(align, bytes, nullptr, impl_of(c), usm::alloc::host);
}
void* aligned_alloc_host(std::size_t align, std::size_t bytes, const queue& q, const property_list& p) {
  return aligned_alloc(align, bytes, q, usm::alloc::host, p);
}

void free(void* ptr, const context&) {
  if (!ptr) return;
  auto& r = detail::registry();
  detail::allocation a;
  {
    std::unique_lock l(r.m);
    auto it = r.live.find(reinterpret_cast<std::uintptr_t>(ptr));
    if (it == r.live.end()) {
      std::fprintf(stderr, "quor sycl: sycl::free of %p, which is not the start of a live USM allocation\n", ptr);
      return;
    }
    a = std::move(it->second);
    r.live.erase(it);
  }
  if (a.ctx->usm) a.ctx->usm->release(ptr);
  else std::free(ptr);
  if (a.dev) a.dev->release(a.bytes);
}
void free(void* ptr, const queue& q) { sycl::free(ptr, q.get_context()); }

usm::alloc get_pointer_type(const void* ptr, const context& c) {
  if (!ptr) return usm::alloc::unknown;
  auto& r = detail::registry();
  std::shared_lock l(r.m);
  const auto* a = r.find(ptr);
  return a && a->ctx == impl_of(c) ? a->kind : usm::alloc::unknown;
}

device get_pointer_device(const void* ptr, const context& c) {
  auto& r = detail::registry();
  std::shared_lock l(r.m);
  const auto* a = ptr ? r.find(ptr) : nullptr;
  if (!a || a->ctx != impl_of(c))
    throw exception(make_error_code(errc::invalid), "The pointer is not a USM allocation of this context.");
  return detail::impl_access::make<device>(a->dev ? a->dev : impl_of(c)->devices.front());
}

}  // namespace _V1
}  // namespace sycl
