#pragma once
// Pieces every SpMV kernel family shares: conjugation by flag, the zero test of alpha and beta,
// atomic accumulation of real and complex values, and the beta pass of the scatter kernels.
#include "frame/memory_model.hpp"

#include <sycl/sycl.hpp>

#include <complex>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tessal::quor::sparse::spmv {

template <class T>
struct is_complex : std::false_type {};
template <class R>
struct is_complex<std::complex<R>> : std::true_type {};
template <class T>
inline constexpr bool is_complex_v = is_complex<T>::value;

// The real type of T (T itself for real types).
template <class T>
struct real_of {
  using type = T;
};
template <class R>
struct real_of<std::complex<R>> {
  using type = R;
};
template <class T>
using real_t = typename real_of<T>::type;

template <class T>
inline T conj_if(const T& v, bool conj) {
  if constexpr (is_complex_v<T>)
    return conj ? std::conj(v) : v;
  else
    return v;
}

// Exactly zero: a NaN is not zero, so it propagates through the product.
template <class T>
inline bool is_zero(const T& v) {
  return v == T(0);
}

// target += v with device-scope relaxed atomics; a complex value is added as its two components.
template <class T>
inline void atomic_accumulate(T& target, const T& v) {
  if constexpr (is_complex_v<T>) {
    using R = real_t<T>;
    R* parts = reinterpret_cast<R*>(&target);
    sycl::atomic_ref<R, sycl::memory_order::relaxed, sycl::memory_scope::device,
                     sycl::access::address_space::global_space>(parts[0])
        .fetch_add(v.real());
    sycl::atomic_ref<R, sycl::memory_order::relaxed, sycl::memory_scope::device,
                     sycl::access::address_space::global_space>(parts[1])
        .fetch_add(v.imag());
  } else {
    sycl::atomic_ref<T, sycl::memory_order::relaxed, sycl::memory_scope::device,
                     sycl::access::address_space::global_space>(target)
        .fetch_add(v);
  }
}

// ---- Row kernels: plain products, sub-group sums and clamped prefetch hints ----

// a * b by the four-multiplication formula for complex values (no special handling of infinite
// or NaN parts, as the row kernels are specified).
template <class T>
inline T mul(const T& a, const T& b) {
  if constexpr (is_complex_v<T>)
    return T(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
  else
    return a * b;
}

// Sum of v over the sub-group, returned to every lane; a complex value is reduced as its two
// components.
template <class T>
inline T sub_group_sum(const sycl::sub_group& sg, const T& v) {
  if constexpr (is_complex_v<T>) {
    using R = real_t<T>;
    const R re = sycl::reduce_over_group(sg, v.real(), sycl::plus<R>());
    const R im = sycl::reduce_over_group(sg, v.imag(), sycl::plus<R>());
    return T(re, im);
  } else {
    return sycl::reduce_over_group(sg, v, sycl::plus<T>());
  }
}

// Hint that elements [pos, pos + count) of `view` (a USM pointer or an accessor) are read soon,
// clamped to [pos, end): a prefetch never names an element past the data the caller owns.
template <class View>
inline void prefetch_clamped(const View& view, std::int64_t pos, std::int64_t count, std::int64_t end) {
  const std::int64_t n = count < end - pos ? count : end - pos;
  if (n <= 0) return;
  sycl::address_space_cast<sycl::access::address_space::global_space, sycl::access::decorated::no>(
      &view[static_cast<std::size_t>(pos)])
      .prefetch(static_cast<std::size_t>(n));
}

template <class T, memory_model M>
class spmv_beta_pass;

// y[0, n) = beta * y, or 0 when beta == 0 (y is then not read, so NaN in y does not survive).
template <class T, memory_model M>
sycl::event scale_by_beta(sycl::queue& queue, container_ptr<T, M> y, std::int64_t n, const T& beta,
                          const std::vector<sycl::event>& dependencies) {
  return queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, dependencies);
    auto out = device_access<sycl::access_mode::read_write>(cgh, y);
    const T b = beta;
    const bool overwrite = is_zero(b);
    cgh.parallel_for<spmv_beta_pass<T, M>>(sycl::range<1>(static_cast<std::size_t>(n)), [=](sycl::id<1> i) {
      out[i[0]] = overwrite ? T(0) : b * out[i[0]];
    });
  });
}

// Launch ranges checked up front. A launcher that submits several kernels calls this for each
// range before its first submission, so that a range the runtime would refuse never leaves the
// earlier kernels (a beta pass over y, say) done: the same error as the runtime's own check.
inline void check_launch_range(std::int64_t work_items) {
  if (work_items < 0 || work_items > std::int64_t{2147483647})
    throw sycl::exception(sycl::make_error_code(sycl::errc::nd_range), "Provided range is out of integer limits.");
}

}  // namespace tessal::quor::sparse::spmv
