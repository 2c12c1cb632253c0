#pragma once
// The one place where the two memory models meet. An algorithm template takes a memory_model
// parameter; container_ptr names its arrays (T* or sycl::buffer<T, 1>*), device_access turns an
// array into what a kernel indexes (the pointer itself, or an accessor of the command group), and
// depend_on binds the caller's events (USM only: buffer work is ordered by its accessors).
#include "frame/codes.hpp"

#include <sycl/sycl.hpp>

#include <type_traits>
#include <vector>

namespace tessal::quor::sparse {

enum class memory_model { usm, buffer };

template <class T, memory_model M>
using container_ptr = std::conditional_t<M == memory_model::usm, T*, sycl::buffer<T, 1>*>;

template <memory_model M>
inline constexpr containerType container_type_of = M == memory_model::usm ? container_usm : container_buffer;

// The container `c` (a void* of containerType container_type_of<M>) as its typed pointer.
template <class T, memory_model M>
container_ptr<T, M> as_container(void* c) {
  return static_cast<container_ptr<T, M>>(c);
}

template <sycl::access_mode Mode, class T>
T* device_access(sycl::handler&, T* p) {
  return p;
}
template <sycl::access_mode Mode, class T>
sycl::accessor<T, 1, Mode, sycl::target::device> device_access(sycl::handler& cgh, sycl::buffer<T, 1>* b) {
  return sycl::accessor<T, 1, Mode, sycl::target::device>(*b, cgh);
}

template <memory_model M>
void depend_on(sycl::handler& cgh, const std::vector<sycl::event>& deps) {
  if constexpr (M == memory_model::usm) cgh.depends_on(deps);
}

}  // namespace tessal::quor::sparse
