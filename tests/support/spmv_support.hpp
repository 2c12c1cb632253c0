// Helpers shared by the SpMV tests: the type and memory-model combinations, arrays in either
// memory model, scalar helpers (values, NaN), CSR matrices with chosen row lengths, the dense
// reference of y = alpha * op(A) x + beta * y and the check of y against it, kernel-name
// fragments and a delayed write of the caller's that a launch must wait for.
#pragma once

#include "decls/spmv_launchers.hpp"
#include "library_test.hpp"
#include "sparse_gen.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace qs::test::spmv {

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;

// One typed-test case: value type, index type, memory model.
template <class V, class I, memory_model M>
struct combo {
  using value = V;
  using index = I;
  static constexpr memory_model model = M;
};

// The typed-test tables: each value type with both index types, in both memory models.
#define QS_SPMV_COMBOS_OF(V)                                                                        \
  ::qs::test::spmv::combo<V, std::int32_t, ::qs::test::spmv::memory_model::usm>,                    \
      ::qs::test::spmv::combo<V, std::int64_t, ::qs::test::spmv::memory_model::usm>,                \
      ::qs::test::spmv::combo<V, std::int32_t, ::qs::test::spmv::memory_model::buffer>,             \
      ::qs::test::spmv::combo<V, std::int64_t, ::qs::test::spmv::memory_model::buffer>
using real_combos = ::testing::Types<QS_SPMV_COMBOS_OF(float), QS_SPMV_COMBOS_OF(double)>;
using complex_combos =
    ::testing::Types<QS_SPMV_COMBOS_OF(std::complex<float>), QS_SPMV_COMBOS_OF(std::complex<double>)>;
using all_combos = ::testing::Types<QS_SPMV_COMBOS_OF(float), QS_SPMV_COMBOS_OF(double),
                                    QS_SPMV_COMBOS_OF(std::complex<float>), QS_SPMV_COMBOS_OF(std::complex<double>)>;
#undef QS_SPMV_COMBOS_OF

// One array in memory model M, of exactly the given length (so that an access past its end
// faults on a buffer and is seen by the address sanitizer on USM): a USM allocation of the
// given kind, or a buffer. Filled from the host and read back.
template <class T, memory_model M>
class device_array {
 public:
  device_array(sycl::queue& q, const std::vector<T>& v, sycl::usm::alloc kind = sycl::usm::alloc::shared)
      : q_(q), n_(v.size()), kind_(kind) {
    const std::size_t n = std::max<std::size_t>(n_, 1);
    if constexpr (M == memory_model::usm) {
      p_ = sycl::malloc<T>(n, q, kind);
      if (kind == sycl::usm::alloc::device) {
        if (n_ != 0) q.memcpy(p_, v.data(), n_ * sizeof(T)).wait();
      } else {
        std::copy(v.begin(), v.end(), p_);
      }
    } else {
      b_ = std::make_unique<sycl::buffer<T, 1>>(sycl::range<1>(n));
      sycl::host_accessor<T, 1> a(*b_);
      std::copy(v.begin(), v.end(), &a[0]);
    }
  }
  device_array(const device_array&) = delete;
  device_array& operator=(const device_array&) = delete;
  ~device_array() {
    if constexpr (M == memory_model::usm) sycl::free(p_, q_);
  }
  sparse::container_ptr<T, M> get() const {
    if constexpr (M == memory_model::usm)
      return p_;
    else
      return b_.get();
  }
  void* container() const { return static_cast<void*>(get()); }
  // The elements now (a buffer waits for its writers through the host accessor).
  std::vector<T> read() const {
    std::vector<T> out(n_);
    if constexpr (M == memory_model::usm) {
      if (kind_ == sycl::usm::alloc::device) {
        if (n_ != 0) q_.memcpy(out.data(), p_, n_ * sizeof(T)).wait();
      } else {
        std::copy(p_, p_ + n_, out.begin());
      }
    } else {
      sycl::host_accessor<T, 1, sycl::access_mode::read> a(*b_);
      std::copy(&a[0], &a[0] + n_, out.begin());
    }
    return out;
  }
  // The elements once everything submitted to the queue is done.
  std::vector<T> wait_and_read() const {
    q_.wait();
    return read();
  }

 private:
  mutable sycl::queue q_;
  std::size_t n_;
  sycl::usm::alloc kind_;
  T* p_ = nullptr;
  std::unique_ptr<sycl::buffer<T, 1>> b_;
};

template <class T>
T make_value(double re, double im = 0) {
  if constexpr (is_complex_v<T>)
    return T(static_cast<real_t<T>>(re), static_cast<real_t<T>>(im));
  else
    return static_cast<T>(re);
}

template <class T>
T nan_value() {
  const double n = std::numeric_limits<double>::quiet_NaN();
  return make_value<T>(n, n);
}

inline bool any_nan(double v) { return std::isnan(v); }
template <class R>
bool any_nan(const std::complex<R>& v) {
  return std::isnan(v.real()) || std::isnan(v.imag());
}

template <class T>
std::vector<T> hashed_vector(std::size_t n, std::uint64_t seed) {
  std::vector<T> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = hashed_value<T>(seed, static_cast<std::int64_t>(i), 0);
  return v;
}

// rows x ncols; row r has lengths[r % lengths.size()] entries with pseudo-random columns (repeats
// allowed) and values, stored with the given index base.
template <class T, class I>
csr_matrix<I, T> make_matrix(std::int64_t rows, std::int64_t ncols, const std::vector<std::int64_t>& lengths,
                             int base, std::uint64_t seed = 7) {
  csr_matrix<I, T> a;
  a.rows = static_cast<I>(rows);
  a.cols = static_cast<I>(ncols);
  a.base = base;
  a.row_ptr.push_back(static_cast<I>(base));
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::int64_t len = lengths[static_cast<std::size_t>(r) % lengths.size()];
    for (std::int64_t k = 0; k < len; ++k) {
      a.col.push_back(static_cast<I>((r * 31 + k * 17 + static_cast<std::int64_t>(seed)) % ncols + base));
      a.val.push_back(hashed_value<T>(seed, r, k));
    }
    a.row_ptr.push_back(static_cast<I>(a.col.size() + static_cast<std::size_t>(base)));
  }
  return a;
}

// y = alpha * A * x + beta * y (stored values conjugated on request) over a dense copy of A in
// double precision; beta == 0 overwrites y.
template <class T, class I>
std::vector<T> dense_reference(const csr_matrix<I, T>& a, const std::vector<T>& x, T alpha, T beta,
                               const std::vector<T>& y, bool conj) {
  using W = std::conditional_t<is_complex_v<T>, std::complex<double>, double>;
  const auto rows = static_cast<std::size_t>(a.rows), cols = static_cast<std::size_t>(a.cols);
  std::vector<W> dense(rows * cols, W(0));
  for (std::size_t r = 0; r < rows; ++r)
    for (I p = a.row_ptr[r] - a.base; p < a.row_ptr[r + 1] - a.base; ++p) {
      const T v = conj ? conj_if_complex(a.val[p]) : a.val[p];
      dense[r * cols + static_cast<std::size_t>(a.col[p] - a.base)] += static_cast<W>(v);
    }
  std::vector<T> out(y);
  for (std::size_t r = 0; r < rows; ++r) {
    W s(0);
    for (std::size_t c = 0; c < cols; ++c) s += dense[r * cols + c] * static_cast<W>(x[c]);
    const W old = beta == T(0) ? W(0) : static_cast<W>(beta) * static_cast<W>(y[r]);
    out[r] = static_cast<T>(static_cast<W>(alpha) * s + old);
  }
  return out;
}

// got against want: NaN exactly where want is NaN, elsewhere within tol relative to max(1, |want|).
template <class T>
void expect_matches(const std::vector<T>& got, const std::vector<T>& want, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  int reported = 0;
  for (std::size_t i = 0; i < got.size() && reported < 10; ++i) {
    const bool ok = any_nan(want[i]) ? any_nan(got[i])
                                     : std::abs(got[i] - want[i]) <= tol * std::max(1.0, double(std::abs(want[i])));
    if (!ok) {
      ADD_FAILURE() << what << " element " << i << ": got " << got[i] << ", want " << want[i];
      ++reported;
    }
  }
}

// Work of the caller that writes `values` into `arr` after a delay: a host task, ordered for
// buffers through its accessor; its event is what a USM launch must depend on.
template <class T, memory_model M>
sycl::event write_after_delay(sycl::queue& q, device_array<T, M>& arr, std::vector<T> values) {
  auto target = arr.get();
  return q.submit([&](sycl::handler& cgh) {
    if constexpr (M == memory_model::usm) {
      cgh.host_task([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::copy(values.begin(), values.end(), target);
      });
    } else {
      sycl::accessor<T, 1, sycl::access_mode::write, sycl::target::host_task> acc(*target, cgh);
      cgh.host_task([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::copy(values.begin(), values.end(), &acc[0]);
      });
    }
  });
}

// Kernel-name fragments: precision letter, index width tag, memory model tag.
template <class T>
char letter() {
  if constexpr (std::is_same_v<T, float>) return 's';
  if constexpr (std::is_same_v<T, double>) return 'd';
  if constexpr (std::is_same_v<T, std::complex<float>>) return 'c';
  return 'z';
}
template <class C>
std::string name_suffix() {
  return std::string(sizeof(typename C::index) == 8 ? "_i8" : "_i4") + (C::model == memory_model::usm ? "_usm" : "_buf");
}

inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace qs::test::spmv
