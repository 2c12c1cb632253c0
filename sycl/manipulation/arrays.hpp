#pragma once
// Array helpers of the manipulation kernels, over both memory models: the element pointer behind
// a USM pointer or a device accessor, and the presence and length of a record's array.
#include "frame/memory_model.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace tessal::quor::sparse::manip {

template <class T>
T* raw(T* p) {
  return p;
}
template <class T, sycl::access_mode Mode>
auto* raw(const sycl::accessor<T, 1, Mode, sycl::target::device>& a) {
  return a.get_pointer();
}

// An array that can serve `needed` elements: not null, and for buffers not empty unless nothing
// is needed (an empty matrix may come in empty buffers).
template <class X, memory_model M>
bool present(const void* array, std::int64_t needed) {
  if (array == nullptr) return false;
  if constexpr (M == memory_model::buffer)
    return needed <= 0 || static_cast<const sycl::buffer<X, 1>*>(array)->size() > 0;
  else
    return true;
}

// Buffer data: whether the buffer holds at least `count` elements. USM arrays carry no length.
template <class X, memory_model M>
bool holds(const void* array, std::int64_t count) {
  if constexpr (M == memory_model::buffer)
    return count <= 0 || static_cast<const sycl::buffer<X, 1>*>(array)->size() >= static_cast<std::uint64_t>(count);
  else
    return true;
}

}  // namespace tessal::quor::sparse::manip
