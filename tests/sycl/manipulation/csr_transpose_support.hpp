// Helpers of the CSR transpose and omatcopy tests: a reference op(A) that keeps repeated columns,
// output handles of the right shape, the read-back of a CSR record, and the comparison of a
// result with the reference (row pointers and columns exactly, values per (row, column) as a
// multiset, since the device sort need not keep the order of equal columns).
#pragma once

#include "manip_support.hpp"

#include <algorithm>
#include <tuple>

namespace qs::test {

// op(A) of a CSR matrix in base `base`: rows sorted by column, repeated columns kept.
template <class V, class I>
csr_matrix<I, V> reference_op(const csr_matrix<I, V>& a, bool conjugate, int base) {
  const bool values = !a.val.empty();
  std::vector<std::vector<std::pair<I, V>>> rows(static_cast<std::size_t>(a.cols));
  for (I r = 0; r < a.rows; ++r)
    for (I k = a.row_ptr[r] - a.base; k < a.row_ptr[r + 1] - a.base; ++k) {
      const V v = values ? (conjugate ? conj_if_complex(a.val[k]) : a.val[k]) : V(0);
      rows[static_cast<std::size_t>(a.col[k] - a.base)].push_back({static_cast<I>(r + base), v});
    }
  csr_matrix<I, V> t;
  t.rows = a.cols;
  t.cols = a.rows;
  t.base = base;
  t.row_ptr.push_back(static_cast<I>(base));
  for (auto& row : rows) {
    for (auto& [c, v] : row) {
      t.col.push_back(c);
      if (values) t.val.push_back(v);
    }
    t.row_ptr.push_back(static_cast<I>(t.col.size() + base));
  }
  return t;
}

// A CSR matrix of the given shape whose arrays hold op(A)'s sizes, filled with garbage but for
// the last row pointer.
template <class V, class I>
csr_matrix<I, V> blank_csr(I rows, I cols, std::size_t nnz, int base, bool values) {
  csr_matrix<I, V> b;
  b.rows = rows;
  b.cols = cols;
  b.base = base;
  b.row_ptr.assign(static_cast<std::size_t>(rows) + 1, I(-5));
  b.row_ptr.back() = static_cast<I>(nnz + base);  // the count the test helpers read
  b.col.assign(nnz, I(-5));
  if (values) b.val.assign(nnz, V(-9));
  return b;
}

template <class V, class I, memory_model M>
csr_matrix<I, V> read_csr(sycl::queue& q, const sparse::sparseStructure* s, bool values) {
  csr_matrix<I, V> c;
  c.rows = static_cast<I>(s->nrows);
  c.cols = static_cast<I>(s->ncols);
  c.base = s->indexBase != 0 ? 1 : 0;
  c.row_ptr = read_array<I, M>(q, s->rowArray, static_cast<std::size_t>(c.rows) + 1);
  const auto nnz = static_cast<std::size_t>(c.row_ptr.back() - c.base);
  c.col = read_array<I, M>(q, s->colArray, nnz);
  if (values) c.val = read_array<V, M>(q, s->valArray, nnz);
  return c;
}

// `got` equals `want`: same row pointers and columns (so rows ascending), and in each row the
// values of each column the same multiset. Values are compared bit for bit (the sign of zero too).
template <class V, class I>
void expect_same_csr(const csr_matrix<I, V>& got, const csr_matrix<I, V>& want) {
  ASSERT_EQ(got.base, want.base);
  ASSERT_EQ(got.row_ptr, want.row_ptr);
  ASSERT_EQ(got.col, want.col);
  ASSERT_EQ(got.val.size(), want.val.size());
  auto key = [](const V& v) {
    if constexpr (is_complex_v<V>)
      return std::make_tuple(std::signbit(v.real()), v.real(), std::signbit(v.imag()), v.imag());
    else
      return std::make_tuple(std::signbit(v), v, false, real_t<V>(0));
  };
  if (got.val.empty()) return;
  for (I r = 0; r < got.rows; ++r) {
    const auto end = static_cast<std::size_t>(got.row_ptr[r + 1] - got.base);
    for (auto k = static_cast<std::size_t>(got.row_ptr[r] - got.base); k < end;) {
      std::size_t e = k + 1;
      while (e < end && got.col[e] == got.col[k]) ++e;
      std::vector<decltype(key(V()))> a, b;
      for (std::size_t j = k; j < e; ++j) {
        a.push_back(key(got.val[j]));
        b.push_back(key(want.val[j]));
      }
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << "row " << r << ", entries " << k << " to " << e;
      k = e;
    }
  }
}

}  // namespace qs::test
