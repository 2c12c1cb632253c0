// Shared helpers of the sparse library's tests: the type table, devices, USM arrays, and results
// checked against a plain dense reference with tolerances scaled by the value type's epsilon.
#pragma once

#include "sparse_csr.hpp"

#include <gtest/gtest.h>
#include <sycl/ext/tessal/device_description.hpp>
#include <sycl/sycl.hpp>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qs::test {

// One (value type, index type) pair of the library's eight.
template <class V, class I>
struct value_index {
  using value = V;
  using index = I;
};
using value_index_types =
    ::testing::Types<value_index<float, std::int32_t>, value_index<double, std::int32_t>,
                     value_index<std::complex<float>, std::int32_t>, value_index<std::complex<double>, std::int32_t>,
                     value_index<float, std::int64_t>, value_index<double, std::int64_t>,
                     value_index<std::complex<float>, std::int64_t>, value_index<std::complex<double>, std::int64_t>>;
using index_types = ::testing::Types<std::int32_t, std::int64_t>;

inline sycl::queue gpu_queue() { return sycl::queue(sycl::gpu_selector_v); }
inline sycl::queue cpu_queue() { return sycl::queue(sycl::cpu_selector_v); }

// An emulated GPU built for a test, from the default GPU's description with changes.
template <class Change>
sycl::device custom_gpu(Change change) {
  auto d = sycl::ext::tessal::get_description(sycl::device(sycl::gpu_selector_v));
  change(d);
  return sycl::ext::tessal::make_device(d);
}

// A USM array of n elements of the given kind, freed with its owner.
template <class T>
class usm_array {
 public:
  usm_array(sycl::queue& q, std::size_t n, sycl::usm::alloc kind = sycl::usm::alloc::shared)
      : queue_(q), data_(sycl::malloc<T>(n == 0 ? 1 : n, q, kind)), size_(n) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  usm_array(sycl::queue& q, const std::vector<T>& values, sycl::usm::alloc kind = sycl::usm::alloc::shared)
      : usm_array(q, values.size(), kind) {
    if (!values.empty()) queue_.memcpy(data_, values.data(), values.size() * sizeof(T)).wait();
  }
  usm_array(const usm_array&) = delete;
  usm_array& operator=(const usm_array&) = delete;
  ~usm_array() { sycl::free(data_, queue_); }

  T* get() const { return data_; }
  std::size_t size() const { return size_; }
  std::vector<T> to_host() const {
    std::vector<T> out(size_);
    if (size_ != 0) queue_.memcpy(out.data(), data_, size_ * sizeof(T)).wait();
    return out;
  }

 private:
  mutable sycl::queue queue_;
  T* data_;
  std::size_t size_;
};

// Tolerance for a value built from `terms` rounded operations of T.
template <class T>
double tolerance(std::size_t terms = 1) {
  return 8.0 * std::numeric_limits<real_t<T>>::epsilon() * static_cast<double>(terms == 0 ? 1 : terms);
}

// Every element within tolerance of the reference, relative to the reference's magnitude (at
// least 1); the first mismatches are reported with their index.
template <class T>
void expect_near_vector(const std::vector<T>& got, const std::vector<T>& want, double tol, const std::string& what = "") {
  ASSERT_EQ(got.size(), want.size()) << what;
  int reported = 0;
  for (std::size_t i = 0; i < got.size() && reported < 10; ++i) {
    const double scale = std::max(1.0, static_cast<double>(std::abs(want[i])));
    if (!(std::abs(got[i] - want[i]) <= tol * scale)) {
      ADD_FAILURE() << what << " element " << i << ": got " << got[i] << ", want " << want[i];
      ++reported;
    }
  }
}

}  // namespace qs::test
