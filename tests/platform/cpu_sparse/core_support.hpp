// What the core tests share: the (value, index) type table, matrices in every storage form the
// library takes, a dense reference of op(M) and the tolerance of a computed sum.
#pragma once

#include <gtest/gtest.h>
#include <quor/cpu_sparse_test.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "cpu_sparse_api.hpp"
#include "sparse_csr.hpp"
#include "sparse_gen.hpp"

namespace qs::test {

template <class T_, class I_>
struct TI {
  using T = T_;
  using I = I_;
};
using AllTypes = ::testing::Types<TI<float, int32_t>, TI<double, int32_t>, TI<std::complex<float>, int32_t>,
                                  TI<std::complex<double>, int32_t>, TI<float, int64_t>, TI<double, int64_t>,
                                  TI<std::complex<float>, int64_t>, TI<std::complex<double>, int64_t>>;

template <class T>
T value(std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  if constexpr (is_complex_v<T>)
    return T(real_t<T>(u(g)), real_t<T>(u(g)));
  else
    return T(u(g));
}

template <class T>
std::vector<T> values(size_t n, uint64_t seed) {
  std::mt19937_64 g(seed);
  std::vector<T> v(n);
  for (auto& e : v) e = value<T>(g);
  return v;
}

// A random rows x cols matrix in CSR (zero-based, sorted, no duplicates) with about `density` of
// the entries present.
template <class I, class T>
csr_matrix<I, T> random_csr(int64_t rows, int64_t cols, double density, uint64_t seed) {
  std::mt19937_64 g(seed);
  std::bernoulli_distribution keep(density);
  csr_matrix<I, T> a;
  a.rows = I(rows);
  a.cols = I(cols);
  a.row_ptr.push_back(0);
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < cols; ++j)
      if (keep(g)) {
        a.col.push_back(I(j));
        a.val.push_back(value<T>(g));
      }
    a.row_ptr.push_back(I(a.col.size()));
  }
  return a;
}

// The storage forms of one matrix the tests hand to the library.
enum class Form { csr3, csr4, coo_sorted, coo_shuffled };
inline const char* form_name(Form f) {
  switch (f) {
    case Form::csr3:
      return "csr3";
    case Form::csr4:
      return "csr4";
    case Form::coo_sorted:
      return "coo_sorted";
    default:
      return "coo_shuffled";
  }
}

// Arrays laid out in one form and the handle over them (destroyed with the object).
template <class T, class I>
struct Stored {
  std::vector<I> a, b, c;  // CSR: starts, ends (csr4), columns; COO: rows, columns
  std::vector<T> v;
  sparse_matrix* h = nullptr;
  Stored() = default;
  Stored(const Stored&) = delete;
  ~Stored() { (Api<T, I>::destroy)(h); }
};

// Stores `m` (zero-based) with index base `base` in form `f` and creates the handle.
template <class T, class I>
void store(const csr_matrix<I, T>& m, int base, Form f, Stored<T, I>& s, uint64_t seed = 7) {
  const csr_matrix<I, T> r = rebase(m, base);
  if (f == Form::csr3 || f == Form::csr4) {
    s.a = r.row_ptr;
    s.c = r.col;
    s.v = r.val;
    I* ends = s.a.data() + 1;
    if (f == Form::csr4) {  // separate ends, with a gap of unused entries after every row
      s.a.assign(size_t(m.rows), 0);
      s.b.assign(size_t(m.rows), 0);
      s.c.clear();
      s.v.clear();
      for (I i = 0; i < m.rows; ++i) {
        s.a[size_t(i)] = I(s.c.size() + size_t(base));
        for (I k = m.row_ptr[i]; k < m.row_ptr[i + 1]; ++k) {
          s.c.push_back(m.col[size_t(k)] + I(base));
          s.v.push_back(m.val[size_t(k)]);
        }
        s.b[size_t(i)] = I(s.c.size() + size_t(base));
        s.c.push_back(I(base));  // the gap: never read
        s.v.push_back(T(std::numeric_limits<real_t<T>>::quiet_NaN()));
      }
      ends = s.b.data();
    }
    ASSERT_EQ((Api<T, I>::create_csr)(&s.h, base, m.rows, m.cols, s.a.data(), ends, s.c.data(), s.v.data()),
              SPARSE_STATUS_SUCCESS);
    return;
  }
  coo_matrix<I, T> c = to_coo(r);
  if (f == Form::coo_shuffled) {
    std::vector<size_t> p(c.row.size());
    std::iota(p.begin(), p.end(), size_t(0));
    std::shuffle(p.begin(), p.end(), std::mt19937_64(seed));
    coo_matrix<I, T> d = c;
    for (size_t k = 0; k < p.size(); ++k) {
      d.row[k] = c.row[p[k]];
      d.col[k] = c.col[p[k]];
      d.val[k] = c.val[p[k]];
    }
    c = d;
  }
  s.a = c.row;
  s.c = c.col;
  s.v = c.val;
  ASSERT_EQ((Api<T, I>::create_coo)(&s.h, base, m.rows, m.cols, I(s.a.size()), s.a.data(), s.c.data(), s.v.data()),
            SPARSE_STATUS_SUCCESS);
}

// Sets the scatter budget of op 11/12 products while alive (-1: the default).
struct Budget {
  explicit Budget(int64_t bytes) { quor_test_set_scatter_budget(bytes); }
  ~Budget() { quor_test_set_scatter_budget(-1); }
};

inline cpu_matrix_descr general() {
  return {cpu_matrix_general, 0, 0};
}
inline cpu_matrix_descr triangular(int mode, int diag) {
  return {cpu_matrix_triangular, mode, diag};
}

// Dense op(M) (rows x cols of op(M), row-major), M the matrix or the triangle the descriptor names.
template <class I, class T>
std::vector<T> dense_op(const csr_matrix<I, T>& m, int op, cpu_matrix_descr d, int64_t& rows, int64_t& cols) {
  const int64_t r = m.rows, c = m.cols;
  std::vector<T> a = to_dense(m);
  if (d.type == cpu_matrix_triangular) {
    for (int64_t i = 0; i < r; ++i)
      for (int64_t j = 0; j < c; ++j) {
        const bool in = d.mode == cpu_fill_lower ? j <= i : j >= i;
        T& e = a[size_t(i * c + j)];
        if (!in)
          e = T(0);
        if (i == j && d.diag == cpu_diag_unit)
          e = T(1);
      }
  }
  if (op == cpu_op_non_transpose) {
    rows = r;
    cols = c;
    return a;
  }
  std::vector<T> t(a.size());
  for (int64_t i = 0; i < r; ++i)
    for (int64_t j = 0; j < c; ++j) {
      const T e = a[size_t(i * c + j)];
      t[size_t(j * r + i)] = op == cpu_op_conjugate_transpose ? conj_if_complex(e) : e;
    }
  rows = c;
  cols = r;
  return t;
}

// Tolerance of a sum of n products of values of magnitude <= scale.
template <class T>
double tolerance(int64_t n, double scale = 1.0) {
  return 16.0 * double(std::numeric_limits<real_t<T>>::epsilon()) * double(n + 4) * scale;
}

template <class T>
void expect_near_vec(const std::vector<T>& got, const std::vector<T>& want, double tol, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_LE(std::abs(got[i] - want[i]), tol) << what << " at " << i << ": " << got[i] << " vs " << want[i];
}

}  // namespace qs::test

namespace qs::test {

// y = alpha * op(M) * x + beta * y by plain loops over the entries (for matrices too large for a
// dense copy); beta == 0 overwrites y.
template <class I, class T>
std::vector<T> reference_mv(const csr_matrix<I, T>& m, int op, cpu_matrix_descr d, T alpha, const std::vector<T>& x,
                            T beta, const std::vector<T>& y0) {
  const bool tr = op != cpu_op_non_transpose, cj = op == cpu_op_conjugate_transpose;
  const int64_t out = tr ? m.cols : m.rows;
  std::vector<T> acc(size_t(out), T(0));
  const bool tri = d.type == cpu_matrix_triangular, unit = tri && d.diag == cpu_diag_unit;
  for (int64_t i = 0; i < m.rows; ++i)
    for (int64_t k = m.row_ptr[size_t(i)]; k < m.row_ptr[size_t(i) + 1]; ++k) {
      const int64_t j = m.col[size_t(k)];
      if (tri && ((d.mode == cpu_fill_lower ? j > i : j < i) || (unit && i == j)))
        continue;
      const T v = cj ? conj_if_complex(m.val[size_t(k)]) : m.val[size_t(k)];
      if (tr)
        acc[size_t(j)] += v * x[size_t(i)];
      else
        acc[size_t(i)] += v * x[size_t(j)];
    }
  if (unit)
    for (int64_t i = 0; i < std::min<int64_t>(m.rows, m.cols); ++i) acc[size_t(i)] += x[size_t(i)];
  std::vector<T> y(static_cast<size_t>(out));
  for (int64_t i = 0; i < out; ++i)
    y[size_t(i)] = beta == T(0) ? alpha * acc[size_t(i)] : alpha * acc[size_t(i)] + beta * y0[size_t(i)];
  return y;
}

// The descriptors of the table: general and the four triangles.
inline std::vector<cpu_matrix_descr> all_descrs() {
  return {general(), triangular(cpu_fill_lower, cpu_diag_non_unit), triangular(cpu_fill_lower, cpu_diag_unit),
          triangular(cpu_fill_upper, cpu_diag_non_unit), triangular(cpu_fill_upper, cpu_diag_unit)};
}

// The scalars of the table: alpha and beta in {0, 1, -1, 2.5} (complex: with an imaginary part).
// Large matrices (several threads) take one pair, which combines both terms.
template <class T>
std::vector<std::pair<T, T>> scalar_pairs(bool all = true) {
  T a = T(2.5);
  if constexpr (is_complex_v<T>) a = T(2.5, -0.5);
  if (!all) return {{a, T(-1)}};
  return {{T(1), T(0)}, {a, T(-1)}, {T(-1), T(1)}, {T(0), a}, {a, T(0)}};
}

// The ways of running op 11/12 products on large matrices: scatter buffers or the transposed
// structure (budget 0), before and after optimize: {optimized, budget}.
inline const std::pair<bool, int64_t> product_configs[] = {{false, -1}, {true, -1}, {false, 0}};

}  // namespace qs::test
