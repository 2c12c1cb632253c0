// What the tests of the CPU paths share: a test matrix set into a handle in either format and
// memory model, dense vectors of either memory model, the dense reference of gemv, the CPU
// library's routine names and a count of submitted host tasks.
#pragma once

#include "cpu/wrappers/status.hpp"
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"
#include "library_test.hpp"
#include "sparse_gen.hpp"

#include <quor/cpu_sparse_test.h>
#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse.hpp>

#include <memory>
#include <string>

namespace qs::test {

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;
namespace quor = tessal::quor;

enum class format { csr, coo };

inline const char* name_of(format f) { return f == format::csr ? "CSR" : "COO"; }
inline const char* name_of(memory_model m) { return m == memory_model::usm ? "USM" : "buffer"; }
inline const char* name_of(quor::transpose op) {
  return op == quor::transpose::nontrans ? "nontrans" : op == quor::transpose::trans ? "trans" : "conjtrans";
}

// The message of the library exception f throws, or "no exception".
template <class F>
std::string message_of(F f) {
  try {
    f();
  } catch (const quor::exception& e) {
    return e.what();
  }
  return "no exception";
}

// A scalar of V: the real part alone for real types.
template <class V>
V scalar(double re, double im = 0.0) {
  if constexpr (is_complex_v<V>)
    return V(static_cast<real_t<V>>(re), static_cast<real_t<V>>(im));
  else
    return static_cast<V>(re);
}

// y = alpha * op(A) * x + beta * y over the CSR arrays; beta == 0 ignores y.
template <class I, class V>
std::vector<V> gemv_reference(const csr_matrix<I, V>& a, quor::transpose op, V alpha, const std::vector<V>& x, V beta,
                              const std::vector<V>& y) {
  const bool trans = op != quor::transpose::nontrans;
  std::vector<V> out(static_cast<std::size_t>(trans ? a.cols : a.rows), V(0));
  for (I r = 0; r < a.rows; ++r)
    for (I k = a.row_ptr[r] - a.base; k < a.row_ptr[r + 1] - a.base; ++k) {
      const I c = a.col[k] - a.base;
      const V v = op == quor::transpose::conjtrans ? conj_if_complex(a.val[k]) : a.val[k];
      if (trans)
        out[c] += v * x[r];
      else
        out[r] += v * x[c];
    }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = alpha * out[i] + (beta == V(0) ? V(0) : beta * y[i]);
  return out;
}

// The largest row length of A or of its transpose: the terms summed into one element.
template <class I, class V>
std::size_t product_terms(const csr_matrix<I, V>& a) {
  std::vector<std::size_t> per_col(static_cast<std::size_t>(a.cols) + 1, 0);
  std::size_t most = 0;
  for (I r = 0; r < a.rows; ++r) {
    most = std::max<std::size_t>(most, static_cast<std::size_t>(a.row_ptr[r + 1] - a.row_ptr[r]));
    for (I k = a.row_ptr[r] - a.base; k < a.row_ptr[r + 1] - a.base; ++k) ++per_col[a.col[k] - a.base];
  }
  for (std::size_t n : per_col) most = std::max(most, n);
  return most + 2;
}

// A matrix set into a fresh handle; the arrays (shared USM, or buffers over host copies) live as
// long as the object, which releases the handle first.
template <class V, class I>
class handle_data {
 public:
  handle_data(sycl::queue& q, const csr_matrix<I, V>& a, format f, memory_model m) : q_(q), model_(m) {
    if (f == format::csr) {
      rows_ = a.row_ptr;
    } else {
      rows_ = to_coo(a).row;
    }
    cols_ = a.col;
    vals_ = a.val;
    sparse::init_matrix_handle(&h_);
    const auto base = a.base == 1 ? tessal::quor::index_base::one : tessal::quor::index_base::zero;
    if (m == memory_model::usm) {
      urows_ = std::make_unique<usm_array<I>>(q, rows_);
      ucols_ = std::make_unique<usm_array<I>>(q, cols_);
      uvals_ = std::make_unique<usm_array<V>>(q, vals_);
      if (f == format::csr)
        sparse::set_csr_data(q, h_, a.rows, a.cols, base, urows_->get(), ucols_->get(), uvals_->get()).wait();
      else
        sparse::set_coo_data(q, h_, a.rows, a.cols, a.nnz(), base, urows_->get(), ucols_->get(), uvals_->get())
            .wait();
    } else {
      brows_ = std::make_unique<sycl::buffer<I, 1>>(rows_.data(), sycl::range<1>(rows_.size()));
      bcols_ = std::make_unique<sycl::buffer<I, 1>>(cols_.data(), sycl::range<1>(cols_.size()));
      bvals_ = std::make_unique<sycl::buffer<V, 1>>(vals_.data(), sycl::range<1>(vals_.size()));
      if (f == format::csr)
        sparse::set_csr_data(q, h_, a.rows, a.cols, base, *brows_, *bcols_, *bvals_);
      else
        sparse::set_coo_data(q, h_, a.rows, a.cols, a.nnz(), base, *brows_, *bcols_, *bvals_);
    }
  }
  handle_data(const handle_data&) = delete;
  handle_data& operator=(const handle_data&) = delete;
  ~handle_data() {
    if (h_ != nullptr) sparse::release_matrix_handle(q_, &h_).wait();
  }

  sparse::matrix_handle* get() const { return h_; }
  memory_model model() const { return model_; }
  // The value array as the handle refers to it.
  V* usm_values() const { return uvals_->get(); }
  sycl::buffer<V, 1>& buffer_values() const { return *bvals_; }

 private:
  sycl::queue q_;
  memory_model model_;
  std::vector<I> rows_, cols_;
  std::vector<V> vals_;
  std::unique_ptr<usm_array<I>> urows_, ucols_;
  std::unique_ptr<usm_array<V>> uvals_;
  std::unique_ptr<sycl::buffer<I, 1>> brows_, bcols_;
  std::unique_ptr<sycl::buffer<V, 1>> bvals_;
  sparse::matrix_handle* h_ = nullptr;
};

// A dense vector of either memory model over a host copy.
template <class V>
class dense_vector {
 public:
  dense_vector(sycl::queue& q, const std::vector<V>& values, memory_model m) : host_(values) {
    if (m == memory_model::usm)
      usm_ = std::make_unique<usm_array<V>>(q, values);
    else
      buffer_ = std::make_unique<sycl::buffer<V, 1>>(host_.data(), sycl::range<1>(host_.size()));
  }
  V* usm() const { return usm_->get(); }
  sycl::buffer<V, 1>& buffer() const { return *buffer_; }
  std::vector<V> values() const {
    if (usm_) return usm_->to_host();
    sycl::host_accessor<V, 1, sycl::access_mode::read> h(*buffer_);
    return std::vector<V>(h.begin(), h.end());
  }

 private:
  std::vector<V> host_;
  std::unique_ptr<usm_array<V>> usm_;
  std::unique_ptr<sycl::buffer<V, 1>> buffer_;
};

// sparse::gemv in the memory model of the vectors; the USM form's event is waited for.
template <class V>
void run_gemv(sycl::queue& q, memory_model m, quor::transpose op, V alpha, sparse::matrix_handle* h, dense_vector<V>& x,
              V beta, dense_vector<V>& y, const std::vector<sycl::event>& deps = {}) {
  if (m == memory_model::usm)
    sparse::gemv(q, op, alpha, h, x.usm(), beta, y.usm(), deps).wait();
  else
    sparse::gemv(q, op, alpha, h, x.buffer(), beta, y.buffer());
}

// The CPU library's name of a routine of (V, I), e.g. routine<double, std::int32_t>("mv") is
// "quor_sparse_d_mv_i4".
template <class V, class I>
std::string routine(const std::string& what) {
  const char letter = std::is_same_v<V, float> ? 's' : std::is_same_v<V, double> ? 'd'
                      : std::is_same_v<V, std::complex<float>> ? 'c' : 'z';
  return std::string("quor_sparse_") + letter + "_" + what + (sizeof(I) == 8 ? "_i8" : "_i4");
}
template <class I>
std::string index_routine(const std::string& what) {
  return "quor_sparse_" + what + (sizeof(I) == 8 ? "_i8" : "_i4");
}

inline std::size_t host_tasks(const sycl::ext::tessal::launch_log& log) {
  std::size_t n = 0;
  for (const auto& r : log.records()) n += r.kind == sycl::ext::tessal::command_kind::host_task;
  return n;
}

}  // namespace qs::test
