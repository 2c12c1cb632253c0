#pragma once
// Containers: the temporary arrays of the operation modules, for both memory models. A container
// is a void*: with containerType 1 a USM allocation of n elements of T, with any other value the
// address of a heap-held sycl::buffer<T, 1> of range n. Buffer containers are made only by
// new_buffer_container (directly or through the allocation functions) and destroyed only by
// deallocate_container, which destroys a buffer of any element type through its void*.
//
// Allocation never throws for lack of memory: it returns null, and the caller frees what it holds
// and raises device_bad_alloc or host_bad_alloc.
#include "frame/codes.hpp"

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace tessal::quor::sparse {

namespace container_detail {

// A buffer container sits `offset` bytes into one allocation whose start holds its destructor.
struct buffer_holder {
  void (*destroy)(void* buffer) noexcept;
};
inline constexpr std::size_t offset = 64;

template <class T>
void destroy_buffer(void* buffer) noexcept {
  static_cast<sycl::buffer<T, 1>*>(buffer)->~buffer();
  ::operator delete(static_cast<char*>(buffer) - offset, std::align_val_t{offset});
}

// Byte size of n elements, or false when it does not fit in size_t.
template <class T>
bool byte_size(std::size_t n, std::size_t& bytes) {
  return !__builtin_mul_overflow(n, sizeof(T), &bytes);
}

}  // namespace container_detail

// A heap-held sycl::buffer<T, 1> built from `args` (a range, a parent and sub-range, ...); null
// when its memory cannot be had. Exceptions of the buffer constructor pass after the memory is
// freed.
template <class T, class... Args>
void* new_buffer_container(Args&&... args) {
  using buffer_t = sycl::buffer<T, 1>;
  static_assert(alignof(buffer_t) <= container_detail::offset);
  void* raw = ::operator new(container_detail::offset + sizeof(buffer_t),
                             std::align_val_t{container_detail::offset}, std::nothrow);
  if (raw == nullptr) return nullptr;
  void* place = static_cast<char*>(raw) + container_detail::offset;
  try {
    ::new (place) buffer_t(std::forward<Args>(args)...);
  } catch (...) {
    ::operator delete(raw, std::align_val_t{container_detail::offset});
    throw;
  }
  ::new (raw) container_detail::buffer_holder{&container_detail::destroy_buffer<T>};
  return place;
}

// Destroys a buffer container (waiting for the commands that use it); null is ignored.
inline void destroy_buffer_container(void* container) noexcept {
  if (container == nullptr) return;
  auto* holder = reinterpret_cast<container_detail::buffer_holder*>(static_cast<char*>(container) -
                                                                    container_detail::offset);
  holder->destroy(container);
}

namespace container_detail {

// USM block of n elements of T from `alloc` (GPU: 4096-byte alignment, else 64), falling back to
// host memory when `fallback`. Zero elements still get one element, so that null means failure.
template <class T, class Alloc>
void* allocate_usm(std::size_t n, sycl::queue& queue, Alloc alloc, bool fallback) {
  std::size_t bytes = 0;
  if (!byte_size<T>(n == 0 ? 1 : n, bytes)) return nullptr;
  const sycl::device device = queue.get_device();
  const sycl::context context = queue.get_context();
  void* p = alloc(device.is_gpu() ? 4096 : 64, bytes, device, context);
  if (p == nullptr && fallback) p = sycl::aligned_alloc_host(64, bytes, context);
  return p;
}

template <class T>
void* allocate_buffer(std::size_t n) {
  std::size_t bytes = 0;
  if (!byte_size<T>(n, bytes)) return nullptr;
  return new_buffer_container<T>(sycl::range<1>(n));
}

}  // namespace container_detail

// Device memory for kernels (host memory when the device has none left), or a buffer.
template <class T>
void* allocate_device_container(std::size_t n, sycl::queue& queue, containerType type) {
  if (type != container_usm) return container_detail::allocate_buffer<T>(n);
  return container_detail::allocate_usm<T>(
      n, queue,
      [](std::size_t align, std::size_t bytes, const sycl::device& d, const sycl::context& c) {
        return sycl::aligned_alloc_device(align, bytes, d, c);
      },
      true);
}

// Shared memory (host memory when no shared memory is left), or a buffer.
template <class T>
void* allocate_shared_container(std::size_t n, sycl::queue& queue, containerType type) {
  if (type != container_usm) return container_detail::allocate_buffer<T>(n);
  return container_detail::allocate_usm<T>(
      n, queue,
      [](std::size_t align, std::size_t bytes, const sycl::device& d, const sycl::context& c) {
        return sycl::aligned_alloc_shared(align, bytes, d, c);
      },
      true);
}

// Host memory that the host reads back, or a buffer.
template <class T>
void* allocate_host_container(std::size_t n, sycl::queue& queue, containerType type) {
  if (type != container_usm) return container_detail::allocate_buffer<T>(n);
  return container_detail::allocate_usm<T>(
      n, queue,
      [](std::size_t, std::size_t bytes, const sycl::device&, const sycl::context& c) {
        return sycl::aligned_alloc_host(64, bytes, c);
      },
      false);
}

// Gives a container back. USM memory is freed at once: the caller frees only after the work
// that uses it. A buffer's destruction waits for its commands. Null does nothing.
inline void deallocate_container(void* container, sycl::queue& queue, containerType type) {
  if (type == container_usm)
    sycl::free(container, queue);
  else
    destroy_buffer_container(container);
}
inline void deallocate_container(void* container, const sycl::context& context, containerType type) {
  if (type == container_usm)
    sycl::free(container, context);
  else
    destroy_buffer_container(container);
}
// Every container of the three lists; the lists keep their (now stale) entries.
inline void deallocate_container(std::vector<void*>& first, std::vector<void*>& second,
                                 std::vector<void*>& third, sycl::queue& queue, containerType type) {
  for (auto* list : {&first, &second, &third})
    for (void* c : *list) deallocate_container(c, queue, type);
}

// Work-group scratch of n elements of T.
template <class T>
sycl::local_accessor<T, 1> get_local_read_write_accessor(std::size_t n, sycl::handler& cgh) {
  return sycl::local_accessor<T, 1>(sycl::range<1>(n), cgh);
}

// Copies `count` elements from `src` to `dst` after `dependencies`.
template <class T>
sycl::event copy_container(sycl::queue& queue, const T* src, T* dst, std::uint64_t count,
                           const std::vector<sycl::event>& dependencies) {
  return queue.submit([&](sycl::handler& cgh) {
    cgh.depends_on(dependencies);
    cgh.memcpy(dst, src, count * sizeof(T));
  });
}
// Buffer form: the first `count` elements, ordered by the buffers' accessors (the dependency
// list is not needed). A buffer shorter than `count` raises the runtime's error.
template <class T>
sycl::event copy_container(sycl::queue& queue, sycl::buffer<T, 1>* src, sycl::buffer<T, 1>* dst,
                           std::uint64_t count, const std::vector<sycl::event>& /*dependencies*/) {
  if (count == 0) return sycl::event();
  return queue.submit([&](sycl::handler& cgh) {
    sycl::accessor<T, 1, sycl::access_mode::read> from(*src, cgh, sycl::range<1>(count));
    sycl::accessor<T, 1, sycl::access_mode::write> to(*dst, cgh, sycl::range<1>(count));
    cgh.copy(from, to);
  });
}

// Writes `value` into `count` elements after `dependencies`.
template <class T>
sycl::event fill_container(sycl::queue& queue, T* dst, const T& value, std::uint64_t count,
                           const std::vector<sycl::event>& dependencies) {
  return queue.submit([&](sycl::handler& cgh) {
    cgh.depends_on(dependencies);
    cgh.fill(dst, value, count);
  });
}
// Buffer form: every element of the buffer.
template <class T>
sycl::event fill_container(sycl::queue& queue, sycl::buffer<T, 1>* dst, const T& value, std::uint64_t /*count*/,
                           const std::vector<sycl::event>& /*dependencies*/) {
  return queue.submit([&](sycl::handler& cgh) {
    sycl::accessor<T, 1, sycl::access_mode::write> to(*dst, cgh);
    cgh.fill(to, value);
  });
}

// One event for a list of USM dependencies: an empty host task (or, with use_kernel, an empty
// single task on the device) after all of them. Buffer data, and an empty list, need no join: a
// default-constructed (complete) event stands for it.
static inline sycl::event coalesce_events(sycl::queue& queue, containerType container_type,
                                          const std::vector<sycl::event>& deps, bool use_kernel) {
  sycl::event result;
  if (deps.empty() || container_type != container_usm) return result;
  result = queue.submit([&](sycl::handler& cgh) {
    cgh.depends_on(deps);
    if (use_kernel)
      cgh.single_task([]() {});
    else
      cgh.host_task([]() {});
  });
  return result;
}

}  // namespace tessal::quor::sparse
