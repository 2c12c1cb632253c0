// Plain sparse matrix records for tests and benchmarks: COO and CSR over any index type
// (int32_t, int64_t) and value type (real or std::complex), zero- or one-based, with the
// conversions the tests need (COO -> CSR, rebasing, index/value type changes, triangles,
// transposes, dense copies). Header-only, no dependency beyond the standard library; loops over
// large matrices use OpenMP when the including target is built with it.
//
// Conventions: `base` is 0 or 1. In a CSR record with base 1, row_ptr[0] == 1 and every row
// pointer and column index is one larger than in the zero-based form. `val` is empty for a
// pattern-only (structure) matrix.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(_OPENMP)
#define QS_SUPPORT_PRAGMA(x) _Pragma(#x)
#else
#define QS_SUPPORT_PRAGMA(x)
#endif
// Parallel loop over [0, n) when n is large enough to pay for a thread team; small inputs (all
// that the unit tests use) stay on the calling thread.
#define QS_SUPPORT_PARALLEL_FOR(n) QS_SUPPORT_PRAGMA(omp parallel for schedule(static) if ((n) > 65536))

namespace qs::test {

template <class T> struct is_complex : std::false_type {};
template <class R> struct is_complex<std::complex<R>> : std::true_type {};
template <class T> inline constexpr bool is_complex_v = is_complex<T>::value;

template <class T> struct real_type { using type = T; };
template <class R> struct real_type<std::complex<R>> { using type = R; };
template <class T> using real_t = typename real_type<T>::type;

// Complex conjugate that is the identity on real types.
template <class T> T conj_if_complex(const T& v) {
  if constexpr (is_complex_v<T>) return std::conj(v); else return v;
}

template <class I, class T> struct coo_matrix {
  I rows = 0, cols = 0;
  int base = 0;
  std::vector<I> row, col;
  std::vector<T> val;  // empty: pattern only
  I nnz() const { return static_cast<I>(row.size()); }
};

template <class I, class T> struct csr_matrix {
  I rows = 0, cols = 0;
  int base = 0;
  std::vector<I> row_ptr;  // rows + 1 entries, offset by base
  std::vector<I> col;      // offset by base
  std::vector<T> val;      // empty: pattern only
  I nnz() const { return row_ptr.empty() ? I(0) : static_cast<I>(row_ptr.back() - base); }
  bool has_values() const { return !val.empty() || nnz() == 0; }
  // Bytes of the three arrays, as a matrix-vector product reads them.
  std::size_t bytes() const {
    return row_ptr.size() * sizeof(I) + col.size() * sizeof(I) + val.size() * sizeof(T);
  }
};

namespace detail {
// Exclusive prefix sum of counts[0..n) into ptr[0..n], starting at `start`.
template <class I, class C> void prefix(const std::vector<C>& counts, std::vector<I>& ptr, I start) {
  ptr.assign(counts.size() + 1, start);
  for (std::size_t i = 0; i < counts.size(); ++i) ptr[i + 1] = static_cast<I>(ptr[i] + counts[i]);
}
}  // namespace detail

// Sorts each row by column and merges duplicate entries (their values summed) in place.
template <class I, class T> void sort_and_merge_rows(csr_matrix<I, T>& a) {
  const bool values = !a.val.empty();
  const std::int64_t rows = a.rows;
  std::vector<I> kept(static_cast<std::size_t>(rows), 0);
  QS_SUPPORT_PARALLEL_FOR(rows)
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::size_t b = static_cast<std::size_t>(a.row_ptr[r] - a.base);
    const std::size_t e = static_cast<std::size_t>(a.row_ptr[r + 1] - a.base);
    if (e - b > 1) {
      std::vector<std::size_t> order(e - b);
      std::iota(order.begin(), order.end(), b);
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t x, std::size_t y) { return a.col[x] < a.col[y]; });
      std::vector<I> c(e - b);
      std::vector<T> v(values ? e - b : 0);
      for (std::size_t k = 0; k < order.size(); ++k) {
        c[k] = a.col[order[k]];
        if (values) v[k] = a.val[order[k]];
      }
      std::size_t out = 0;
      for (std::size_t k = 0; k < c.size(); ++k) {
        if (out > 0 && c[out - 1] == c[k]) {
          if (values) v[out - 1] += v[k];
          continue;
        }
        c[out] = c[k];
        if (values) v[out] = v[k];
        ++out;
      }
      std::copy(c.begin(), c.begin() + out, a.col.begin() + b);
      if (values) std::copy(v.begin(), v.begin() + out, a.val.begin() + b);
      kept[r] = static_cast<I>(out);
    } else {
      kept[r] = static_cast<I>(e - b);
    }
  }
  // Compact rows that lost duplicates.
  std::vector<I> ptr;
  detail::prefix(kept, ptr, static_cast<I>(a.base));
  if (ptr.back() == a.row_ptr.back()) return;
  std::vector<I> col(static_cast<std::size_t>(ptr.back() - a.base));
  std::vector<T> val(values ? col.size() : 0);
  for (std::int64_t r = 0; r < rows; ++r) {
    const auto src = a.row_ptr[r] - a.base, dst = ptr[r] - a.base;
    std::copy_n(a.col.begin() + src, kept[r], col.begin() + dst);
    if (values) std::copy_n(a.val.begin() + src, kept[r], val.begin() + dst);
  }
  a.row_ptr = std::move(ptr);
  a.col = std::move(col);
  a.val = std::move(val);
}

// CSR from COO (any order), rows sorted by column; duplicates are summed unless
// merge_duplicates is false, in which case they stay (in input order) next to each other.
template <class I, class T> csr_matrix<I, T> to_csr(const coo_matrix<I, T>& a, bool merge_duplicates = true) {
  csr_matrix<I, T> out;
  out.rows = a.rows;
  out.cols = a.cols;
  out.base = a.base;
  const bool values = !a.val.empty();
  std::vector<I> count(static_cast<std::size_t>(a.rows), 0);
  for (I r : a.row) ++count[static_cast<std::size_t>(r - a.base)];
  detail::prefix(count, out.row_ptr, static_cast<I>(a.base));
  out.col.resize(a.row.size());
  if (values) out.val.resize(a.row.size());
  std::vector<I> next(out.row_ptr.begin(), out.row_ptr.end() - 1);
  for (std::size_t k = 0; k < a.row.size(); ++k) {
    const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(a.row[k] - a.base)]++ - a.base);
    out.col[at] = a.col[k];
    if (values) out.val[at] = a.val[k];
  }
  if (merge_duplicates) sort_and_merge_rows(out);
  return out;
}

template <class I, class T> coo_matrix<I, T> to_coo(const csr_matrix<I, T>& a) {
  coo_matrix<I, T> out;
  out.rows = a.rows;
  out.cols = a.cols;
  out.base = a.base;
  out.col = a.col;
  out.val = a.val;
  out.row.resize(a.col.size());
  for (I r = 0; r < a.rows; ++r)
    for (I k = a.row_ptr[r] - a.base; k < a.row_ptr[r + 1] - a.base; ++k) out.row[k] = r + a.base;
  return out;
}

// The same matrix with other index and value types and base (values converted by T2(v)).
template <class I2, class T2, class I, class T>
csr_matrix<I2, T2> convert(const csr_matrix<I, T>& a, int base) {
  csr_matrix<I2, T2> out;
  out.rows = static_cast<I2>(a.rows);
  out.cols = static_cast<I2>(a.cols);
  out.base = base;
  const std::int64_t shift = base - a.base;
  out.row_ptr.resize(a.row_ptr.size());
  out.col.resize(a.col.size());
  out.val.resize(a.val.size());
  for (std::size_t i = 0; i < a.row_ptr.size(); ++i) out.row_ptr[i] = static_cast<I2>(a.row_ptr[i] + shift);
  const std::int64_t n = static_cast<std::int64_t>(a.col.size());
  QS_SUPPORT_PARALLEL_FOR(n)
  for (std::int64_t k = 0; k < n; ++k) out.col[k] = static_cast<I2>(a.col[k] + shift);
  const std::int64_t nv = static_cast<std::int64_t>(a.val.size());
  QS_SUPPORT_PARALLEL_FOR(nv)
  for (std::int64_t k = 0; k < nv; ++k) out.val[k] = static_cast<T2>(a.val[k]);
  return out;
}

template <class I, class T> csr_matrix<I, T> rebase(const csr_matrix<I, T>& a, int base) {
  return convert<I, T>(a, base);
}

// Transpose (or conjugate transpose), rows sorted.
template <class I, class T> csr_matrix<I, T> transpose(const csr_matrix<I, T>& a, bool conjugate = false) {
  coo_matrix<I, T> t;
  t.rows = a.cols;
  t.cols = a.rows;
  t.base = a.base;
  const auto c = to_coo(a);
  t.row = c.col;
  t.col = c.row;
  t.val = c.val;
  if (conjugate)
    for (auto& v : t.val) v = conj_if_complex(v);
  return to_csr(t);
}

// The lower (lower = true) or upper triangle; the diagonal is kept when keep_diagonal is true.
template <class I, class T>
csr_matrix<I, T> triangle(const csr_matrix<I, T>& a, bool lower, bool keep_diagonal = true) {
  csr_matrix<I, T> out;
  out.rows = a.rows;
  out.cols = a.cols;
  out.base = a.base;
  out.row_ptr.push_back(static_cast<I>(a.base));
  for (I r = 0; r < a.rows; ++r) {
    for (I k = a.row_ptr[r] - a.base; k < a.row_ptr[r + 1] - a.base; ++k) {
      const I c = a.col[k] - a.base;
      if ((lower ? c < r : c > r) || (keep_diagonal && c == r)) {
        out.col.push_back(a.col[k]);
        if (!a.val.empty()) out.val.push_back(a.val[k]);
      }
    }
    out.row_ptr.push_back(static_cast<I>(out.col.size() + a.base));
  }
  return out;
}

// Dense row-major copy (rows x cols); duplicates are summed, a pattern matrix gives ones.
template <class I, class T> std::vector<T> to_dense(const csr_matrix<I, T>& a) {
  std::vector<T> d(static_cast<std::size_t>(a.rows) * static_cast<std::size_t>(a.cols), T(0));
  for (I r = 0; r < a.rows; ++r)
    for (I k = a.row_ptr[r] - a.base; k < a.row_ptr[r + 1] - a.base; ++k)
      d[static_cast<std::size_t>(r) * a.cols + (a.col[k] - a.base)] += a.val.empty() ? T(1) : a.val[k];
  return d;
}

}  // namespace qs::test
