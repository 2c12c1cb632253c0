#pragma once
// Element-wise steps of the copies and transposes: an index array moved to another index base
// (dst[i] = src[i] + shift, wrapping in the index type) or copied, and values copied or
// conjugated. One work-item per element over a plain range; the kernel name is the caller's.
#include "frame/memory_model.hpp"
#include "spblas_sycl_usm.hpp"

#include <sycl/sycl.hpp>

#include <complex>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tessal::quor::sparse::manip {

// (1 if the output is one-based, else 0) - (1 if the input is), in the index type.
template <class I>
I base_shift(std::uint8_t in_base, std::uint8_t out_base) {
  return static_cast<I>((out_base != 0 ? 1 : 0) - (in_base != 0 ? 1 : 0));
}

template <class I, class Dst, class Src>
struct shift_indices {
  Dst dst;
  Src src;
  I shift;
  void operator()(sycl::id<1> id) const {
    using U = std::make_unsigned_t<I>;
    dst[id[0]] = static_cast<I>(static_cast<U>(src[id[0]]) + static_cast<U>(shift));
  }
};

template <class T>
struct is_complex : std::false_type {};
template <class R>
struct is_complex<std::complex<R>> : std::true_type {};

template <class T, class Dst, class Src>
struct conj_values {
  Src src;
  bool conj;
  Dst dst;
  void operator()(sycl::id<1> id) const {
    T v = src[id[0]];
    if constexpr (is_complex<T>::value)
      if (conj) v = T(v.real(), -v.imag());
    dst[id[0]] = v;
  }
};

// dst[i] = src[i] + shift for i < n, after `dependencies` (USM) or the buffers' earlier users.
template <class Name, class I, memory_model M>
sycl::event submit_shift(sycl::queue& queue, container_ptr<I, M> src, container_ptr<I, M> dst, std::int64_t n, I shift,
                         const std::vector<sycl::event>& dependencies) {
  return queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, dependencies);
    auto d = device_access<sycl::access_mode::write>(cgh, dst);
    auto s = device_access<sycl::access_mode::read>(cgh, src);
    cgh.parallel_for<Name>(sycl::range<1>(static_cast<std::size_t>(n)),
                           shift_indices<I, decltype(d), decltype(s)>{d, s, shift});
  });
}

// The n indices of src moved into dst by `shift` (kernel `Name`), or copied when it is 0.
template <class Name, class I, memory_model M>
sycl::event move_indices(sycl::queue& queue, container_ptr<I, M> src, container_ptr<I, M> dst, std::int64_t n, I shift,
                         const std::vector<sycl::event>& dependencies) {
  if (shift != 0) return submit_shift<Name, I, M>(queue, src, dst, n, shift, dependencies);
  return copy_container(queue, src, dst, static_cast<std::uint64_t>(n), dependencies);
}

// dst[i] = src[i], conjugated when `conj` (complex types), for i < n.
template <class Name, class T, memory_model M>
sycl::event submit_values(sycl::queue& queue, container_ptr<T, M> src, container_ptr<T, M> dst, std::int64_t n,
                          bool conj, const std::vector<sycl::event>& dependencies) {
  return queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, dependencies);
    auto s = device_access<sycl::access_mode::read>(cgh, src);
    auto d = device_access<sycl::access_mode::write>(cgh, dst);
    cgh.parallel_for<Name>(sycl::range<1>(static_cast<std::size_t>(n)),
                           conj_values<T, decltype(d), decltype(s)>{s, conj, d});
  });
}

}  // namespace tessal::quor::sparse::manip
