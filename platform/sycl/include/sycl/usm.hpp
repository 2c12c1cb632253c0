#pragma once
// Unified shared memory: allocation, release and pointer queries. Every allocation is an
// exact-size allocation of the system allocator, recorded in the runtime's allocation registry.
#include <cstddef>
#include <limits>
#include <new>

#include <sycl/device.hpp>
#include <sycl/property.hpp>

namespace sycl {
inline namespace _V1 {
class queue;

namespace usm {
enum class alloc { host = 0, device = 1, shared = 2, unknown = 3 };
enum class advice : int { none = 0 };
}  // namespace usm

// Returns null on failure (size above max_mem_alloc_size, device memory exhausted, injected fault).
void* aligned_alloc(std::size_t align, std::size_t bytes, const device& d, const context& c, usm::alloc kind,
                    const property_list& props = {});
void* aligned_alloc(std::size_t align, std::size_t bytes, const queue& q, usm::alloc kind,
                    const property_list& props = {});
void free(void* ptr, const context& c);
void free(void* ptr, const queue& q);
usm::alloc get_pointer_type(const void* ptr, const context& c);
device get_pointer_device(const void* ptr, const context& c);

inline void* malloc(std::size_t bytes, const device& d, const context& c, usm::alloc kind, const property_list& p = {}) {
  return aligned_alloc(0, bytes, d, c, kind, p);
}
inline void* malloc(std::size_t bytes, const queue& q, usm::alloc kind, const property_list& p = {}) {
  return aligned_alloc(0, bytes, q, kind, p);
}
template <typename T>
T* aligned_alloc(std::size_t align, std::size_t count, const device& d, const context& c, usm::alloc kind,
                 const property_list& p = {}) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
  return static_cast<T*>(aligned_alloc(align < alignof(T) ? alignof(T) : align, count * sizeof(T), d, c, kind, p));
}
template <typename T>
T* aligned_alloc(std::size_t align, std::size_t count, const queue& q, usm::alloc kind, const property_list& p = {}) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
  return static_cast<T*>(aligned_alloc(align < alignof(T) ? alignof(T) : align, count * sizeof(T), q, kind, p));
}
template <typename T>
T* malloc(std::size_t count, const device& d, const context& c, usm::alloc kind, const property_list& p = {}) {
  return aligned_alloc<T>(0, count, d, c, kind, p);
}
template <typename T>
T* malloc(std::size_t count, const queue& q, usm::alloc kind, const property_list& p = {}) {
  return aligned_alloc<T>(0, count, q, kind, p);
}

// The named forms for each kind: malloc_device, aligned_alloc_shared, ... A host allocation
// belongs to a context, not to a device.
#define QS_USM_KIND(kind)                                                                                         \
  inline void* malloc_##kind(std::size_t bytes, const device& d, const context& c, const property_list& p = {}) { \
    return aligned_alloc(0, bytes, d, c, usm::alloc::kind, p);                                                   \
  }                                                                                                              \
  inline void* malloc_##kind(std::size_t bytes, const queue& q, const property_list& p = {}) {                    \
    return aligned_alloc(0, bytes, q, usm::alloc::kind, p);                                                      \
  }                                                                                                              \
  inline void* aligned_alloc_##kind(std::size_t a, std::size_t bytes, const device& d, const context& c,        \
                                    const property_list& p = {}) {                                               \
    return aligned_alloc(a, bytes, d, c, usm::alloc::kind, p);                                                   \
  }                                                                                                              \
  inline void* aligned_alloc_##kind(std::size_t a, std::size_t bytes, const queue& q, const property_list& p = {}) { \
    return aligned_alloc(a, bytes, q, usm::alloc::kind, p);                                                      \
  }                                                                                                              \
  template <typename T>                                                                                          \
  T* malloc_##kind(std::size_t count, const device& d, const context& c, const property_list& p = {}) {          \
    return aligned_alloc<T>(0, count, d, c, usm::alloc::kind, p);                                                \
  }                                                                                                              \
  template <typename T>                                                                                          \
  T* malloc_##kind(std::size_t count, const queue& q, const property_list& p = {}) {                             \
    return aligned_alloc<T>(0, count, q, usm::alloc::kind, p);                                                   \
  }                                                                                                              \
  template <typename T>                                                                                          \
  T* aligned_alloc_##kind(std::size_t a, std::size_t count, const device& d, const context& c,                  \
                          const property_list& p = {}) {                                                         \
    return aligned_alloc<T>(a, count, d, c, usm::alloc::kind, p);                                                \
  }                                                                                                              \
  template <typename T>                                                                                          \
  T* aligned_alloc_##kind(std::size_t a, std::size_t count, const queue& q, const property_list& p = {}) {      \
    return aligned_alloc<T>(a, count, q, usm::alloc::kind, p);                                                   \
  }
QS_USM_KIND(device)
QS_USM_KIND(shared)
#undef QS_USM_KIND

void* malloc_host(std::size_t bytes, const context& c, const property_list& p = {});
void* malloc_host(std::size_t bytes, const queue& q, const property_list& p = {});
void* aligned_alloc_host(std::size_t align, std::size_t bytes, const context& c, const property_list& p = {});
void* aligned_alloc_host(std::size_t align, std::size_t bytes, const queue& q, const property_list& p = {});
template <typename T> T* malloc_host(std::size_t count, const context& c, const property_list& p = {}) {
  return static_cast<T*>(aligned_alloc_host(alignof(T), count * sizeof(T), c, p));
}
template <typename T> T* malloc_host(std::size_t count, const queue& q, const property_list& p = {}) {
  return static_cast<T*>(aligned_alloc_host(alignof(T), count * sizeof(T), q, p));
}
template <typename T>
T* aligned_alloc_host(std::size_t a, std::size_t count, const context& c, const property_list& p = {}) {
  return static_cast<T*>(aligned_alloc_host(a < alignof(T) ? alignof(T) : a, count * sizeof(T), c, p));
}
template <typename T>
T* aligned_alloc_host(std::size_t a, std::size_t count, const queue& q, const property_list& p = {}) {
  return static_cast<T*>(aligned_alloc_host(a < alignof(T) ? alignof(T) : a, count * sizeof(T), q, p));
}

// Standard allocator over USM, for containers.
template <typename T, usm::alloc Kind, std::size_t Align = 0>
class usm_allocator {
 public:
  using value_type = T;
  template <typename U> struct rebind { using other = usm_allocator<U, Kind, Align>; };
  usm_allocator(const context& c, const device& d) : ctx_(c), dev_(d) {}
  usm_allocator(const queue& q);
  template <typename U> usm_allocator(const usm_allocator<U, Kind, Align>& o) : ctx_(o.ctx_), dev_(o.dev_) {}
  T* allocate(std::size_t n) {
    T* p = aligned_alloc<T>(Align, n, dev_, ctx_, Kind);
    if (!p && n) throw std::bad_alloc();
    return p;
  }
  void deallocate(T* p, std::size_t) { sycl::free(p, ctx_); }
  friend bool operator==(const usm_allocator& a, const usm_allocator& b) { return a.ctx_ == b.ctx_ && a.dev_ == b.dev_; }
  friend bool operator!=(const usm_allocator& a, const usm_allocator& b) { return !(a == b); }

 private:
  template <typename, usm::alloc, std::size_t> friend class usm_allocator;
  context ctx_;
  device dev_;
};

}  // namespace _V1
}  // namespace sycl
