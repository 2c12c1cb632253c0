// Helpers shared by the row-per-work-item CSR SpMV tests (multi-array and default kernels): arrays
// in either memory model, matrices with chosen row lengths, a dense reference, and the check of y
// (NaN where the reference is NaN, sentinels past nrows untouched).
#pragma once

#include "decls/spmv_launchers.hpp"
#include "library_test.hpp"
#include "mtx.hpp"
#include "sparse_gen.hpp"

#include <sycl/ext/tessal/platform.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace row_spmv {

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;

template <class V, class I, memory_model M>
struct combo {
  using value = V;
  using index = I;
  static constexpr memory_model model = M;
};

// One array in the memory model under test, filled from the host and read back.
template <class T, memory_model M>
class device_array {
 public:
  device_array(sycl::queue& q, const std::vector<T>& v) : q_(q), n_(v.size()) {
    if constexpr (M == memory_model::usm) {
      p_ = sycl::malloc_shared<T>(std::max<std::size_t>(n_, 1), q);
      std::copy(v.begin(), v.end(), p_);
    } else {
      b_.emplace(sycl::range<1>(std::max<std::size_t>(n_, 1)));
      sycl::host_accessor<T, 1> a(*b_);
      std::copy(v.begin(), v.end(), &a[0]);
    }
  }
  device_array(const device_array&) = delete;
  device_array& operator=(const device_array&) = delete;
  ~device_array() {
    if constexpr (M == memory_model::usm) sycl::free(p_, q_);
  }
  sparse::container_ptr<T, M> get() {
    if constexpr (M == memory_model::usm)
      return p_;
    else
      return &*b_;
  }
  std::vector<T> read() {
    if constexpr (M == memory_model::usm) {
      return std::vector<T>(p_, p_ + n_);
    } else {
      sycl::host_accessor<T, 1> a(*b_);
      return std::vector<T>(&a[0], &a[0] + n_);
    }
  }

 private:
  sycl::queue q_;
  std::size_t n_;
  T* p_ = nullptr;
  std::optional<sycl::buffer<T, 1>> b_;
};

inline constexpr std::int64_t ncols = 37;

template <class T>
T make_value(double re, double im = 0) {
  if constexpr (qs::test::is_complex_v<T>)
    return T(static_cast<qs::test::real_t<T>>(re), static_cast<qs::test::real_t<T>>(im));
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
  for (std::size_t i = 0; i < n; ++i) v[i] = qs::test::hashed_value<T>(seed, static_cast<std::int64_t>(i), 0);
  return v;
}

// Row r has lengths[r % lengths.size()] entries with pseudo-random columns (repeats allowed) and
// values, stored with the given index base.
template <class T, class I>
qs::test::csr_matrix<I, T> make_matrix(std::int64_t rows, const std::vector<std::int64_t>& lengths, int base,
                                       std::uint64_t seed = 7) {
  qs::test::csr_matrix<I, T> a;
  a.rows = static_cast<I>(rows);
  a.cols = static_cast<I>(ncols);
  a.base = base;
  a.row_ptr.push_back(static_cast<I>(base));
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::int64_t len = lengths[static_cast<std::size_t>(r) % lengths.size()];
    for (std::int64_t k = 0; k < len; ++k) {
      a.col.push_back(static_cast<I>((r * 31 + k * 17 + static_cast<std::int64_t>(seed)) % ncols + base));
      a.val.push_back(qs::test::hashed_value<T>(seed, r, k));
    }
    a.row_ptr.push_back(static_cast<I>(a.col.size() + static_cast<std::size_t>(base)));
  }
  return a;
}

// One of the shared real matrices: a complex one for complex T, one with irregular rows otherwise.
template <class T, class I>
qs::test::csr_matrix<I, T> shared_matrix(int base) {
  qs::test::mtx_options o;
  o.base = base;
  const std::string file = qs::test::is_complex_v<T> ? "/young1c.mtx" : "/rajat19.mtx";
  return qs::test::read_mtx_csr<I, T>(std::string(QS_MATRICES_DIR) + file, o);
}

// y = alpha * A * x + beta * y (stored values conjugated on request) over a dense copy of A in
// double precision; beta == 0 overwrites y.
template <class T, class I>
std::vector<T> dense_reference(const qs::test::csr_matrix<I, T>& a, const std::vector<T>& x, T alpha, T beta,
                               const std::vector<T>& y, bool conj) {
  using W = std::conditional_t<qs::test::is_complex_v<T>, std::complex<double>, double>;
  const auto rows = static_cast<std::size_t>(a.rows), cols = static_cast<std::size_t>(a.cols);
  std::vector<W> dense(rows * cols, W(0));
  for (std::size_t r = 0; r < rows; ++r)
    for (I p = a.row_ptr[r] - a.base; p < a.row_ptr[r + 1] - a.base; ++p) {
      const T v = conj ? qs::test::conj_if_complex(a.val[p]) : a.val[p];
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

// The launcher's inputs in the memory model under test; y has `pad` sentinel entries past nrows.
template <class C>
struct problem {
  using T = typename C::value;
  using I = typename C::index;
  static constexpr memory_model M = C::model;
  static constexpr std::size_t pad = 5;

  problem(sycl::queue& q, const qs::test::csr_matrix<I, T>& a, std::vector<T> x0, std::vector<T> y0)
      : a(a), x(std::move(x0)), y_old(std::move(y0)), rp(q, a.row_ptr), ci(q, a.col), va(q, a.val), xa(q, x),
        ya(q, y_old) {}

  // Runs `launcher` (a CSR launcher instance) with the record's parameters (p1, p2).
  template <class Launcher>
  sycl::event run(sycl::queue& q, Launcher launcher, int p1, int p2, T alpha, T beta, bool conj,
                  const std::vector<sycl::event>& deps = {}) {
    rec.kernelParam1 = p1;
    rec.kernelParam2 = p2;
    I base = static_cast<I>(a.base), rows = a.rows;
    return launcher(q, &rec, rp.get(), ci.get(), va.get(), xa.get(), ya.get(), base, rows, alpha, beta,
                    sparse::container_type_of<M>, conj, deps);
  }

  // y after the launch against the dense reference; entries past nrows must keep their sentinels.
  void check(T alpha, T beta, bool conj, const std::string& what) {
    const std::vector<T> got = ya.read();
    const std::vector<T> want = dense_reference(a, x, alpha, beta, y_old, conj);
    std::int64_t longest = 0;
    for (std::int64_t r = 0; r < a.rows; ++r)
      longest = std::max<std::int64_t>(longest, a.row_ptr[r + 1] - a.row_ptr[r]);
    const double scale = std::max({1.0, double(std::abs(alpha)), double(std::abs(beta))});
    expect_matches(got, want, 4 * scale * qs::test::tolerance<T>(static_cast<std::size_t>(longest) + 4), what);
    for (std::size_t r = static_cast<std::size_t>(a.rows); r < got.size(); ++r)
      EXPECT_EQ(got[r], y_old[r]) << what << ": past nrows, element " << r;
  }

  const qs::test::csr_matrix<I, T>& a;
  std::vector<T> x, y_old;
  device_array<I, M> rp, ci;
  device_array<T, M> va, xa, ya;
  sparse::gemvInternalData rec;
};

// y for `rows` rows plus the sentinels, NaN in the rows when beta is zero (it must not survive).
template <class T>
std::vector<T> initial_y(std::size_t rows, T beta, std::uint64_t seed = 5) {
  std::vector<T> y = hashed_vector<T>(rows + 5, seed);
  if (beta == T(0)) std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(rows), nan_value<T>());
  return y;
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

}  // namespace row_spmv
