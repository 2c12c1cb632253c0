// What the solve tests share: well-conditioned square matrices (small random ones, and large ones
// whose triangles have few wide levels), right-hand sides made from a known solution, and the
// dense reference op(T) * Y.
#pragma once

#include "core_support.hpp"

#include <random>

namespace qs::test {

inline constexpr int all_ops[] = {cpu_op_non_transpose, cpu_op_transpose, cpu_op_conjugate_transpose};

inline std::vector<cpu_matrix_descr> triangles() {
  return {triangular(cpu_fill_lower, cpu_diag_non_unit), triangular(cpu_fill_lower, cpu_diag_unit),
          triangular(cpu_fill_upper, cpu_diag_non_unit), triangular(cpu_fill_upper, cpu_diag_unit)};
}

// n x n, about k entries per row over all columns, dominant diagonal: both triangles and their
// transposes are well conditioned.
template <class I, class T> csr_matrix<I, T> solve_matrix(int64_t n, int64_t k, uint64_t seed) {
  gen_options o;
  o.seed = seed;
  o.dominant_diagonal = true;
  return random_sparse<I, T>(n, n, k, o);
}

// n x n in `layers` equal layers: a row of layer l has the diagonal and a few entries in layers
// l - 1 and l + 1, so each triangle has exactly `layers` levels, each a whole layer wide.
template <class I, class T> csr_matrix<I, T> layered_matrix(int64_t layers, int64_t width, uint64_t seed) {
  const int64_t n = layers * width;
  std::mt19937_64 g(seed);
  std::uniform_int_distribution<int64_t> pick(0, width - 1);
  coo_matrix<I, T> c;
  c.rows = c.cols = I(n);
  for (int64_t i = 0; i < n; ++i) {
    const int64_t l = i / width;
    std::vector<int64_t> cols;
    for (int64_t dl : {-1, 1})
      if (l + dl >= 0 && l + dl < layers)
        for (int e = 0; e < 3; ++e) cols.push_back((l + dl) * width + pick(g));
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    double sum = 0;
    for (int64_t j : cols) {
      const T v = hashed_value<T>(seed, i, j);
      c.row.push_back(I(i));
      c.col.push_back(I(j));
      c.val.push_back(v);
      sum += std::abs(v);
    }
    c.row.push_back(I(i));
    c.col.push_back(I(i));
    c.val.push_back(T(1 + sum));
  }
  return to_csr(c);
}

// Dense n x nc block in `layout` (cpu_layout_*) with leading dimension ld; element (i, c).
inline size_t at(int layout, int64_t i, int64_t c, int64_t ld) {
  return size_t(layout == cpu_layout_row_major ? i * ld + c : c * ld + i);
}
inline size_t block_size(int layout, int64_t n, int64_t nc, int64_t ld) {
  return size_t(layout == cpu_layout_row_major ? n * ld : nc * ld);
}

// B = op(T) * Y, T the triangle of m that d names (sparse reference, any size); padding of the
// block is copied from Y.
template <class I, class T>
std::vector<T> times_block(const csr_matrix<I, T>& m, int op, cpu_matrix_descr d, const std::vector<T>& y,
                           int layout, int64_t nc, int64_t ld) {
  const int64_t n = m.rows;
  std::vector<T> b = y, col(static_cast<size_t>(n)), zero(static_cast<size_t>(n), T(0));
  for (int64_t c = 0; c < nc; ++c) {
    for (int64_t i = 0; i < n; ++i) col[size_t(i)] = y[at(layout, i, c, ld)];
    const std::vector<T> r = reference_mv(m, op, d, T(1), col, T(0), zero);
    for (int64_t i = 0; i < n; ++i) b[at(layout, i, c, ld)] = r[size_t(i)];
  }
  return b;
}

template <class T> T test_alpha() {
  if constexpr (is_complex_v<T>) return T(1.5, -0.5);
  else return T(1.5);
}

// got holds alpha * want in the n x nc block (padding not compared).
template <class T>
void expect_block(const std::vector<T>& got, const std::vector<T>& want, T alpha, int layout, int64_t n, int64_t nc,
                  int64_t ld, double tol) {
  for (int64_t c = 0; c < nc; ++c)
    for (int64_t i = 0; i < n; ++i) {
      const size_t k = at(layout, i, c, ld);
      ASSERT_LE(std::abs(got[k] - alpha * want[k]), tol) << "row " << i << " column " << c;
    }
}

}  // namespace qs::test
