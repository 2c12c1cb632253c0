// Sparse matrix generators for tests and benchmarks (header-only; see sparse_csr.hpp for the
// records). Every generator returns a CSR matrix with sorted, duplicate-free rows, in the index
// type I (int32_t or int64_t), value type T (real or std::complex) and base of the options.
//
//   stencil27_3d(nx, ny, nz)       3-D 27-point stencil on an nx*ny*nz grid (rows in x-fastest order)
//   laplacian5_2d(nx, ny)          2-D 5-point Laplacian on an nx*ny grid
//   banded(n, lower, upper)        every entry within `lower` below and `upper` above the diagonal
//   random_sparse(rows, cols, k)   about k entries per row (k/2 .. 3k/2), spread over all columns
//   rmat(scale, edge_factor)       R-MAT power-law graph with 2^scale vertices, permuted labels
//
// Values come from a hash of (seed, row, column), so they do not depend on thread count or order:
// uniform in [-1, 1) (both parts for complex types). With dominant_diagonal, every row of a square
// matrix holds a diagonal entry whose value is 1 + the sum of the row's other magnitudes, which
// makes triangles of it well-conditioned for triangular solves.
#pragma once

#include "sparse_csr.hpp"

#include <cmath>
#include <cstdint>
#include <random>

namespace qs::test {

struct gen_options {
  std::uint64_t seed = 1;
  int base = 0;
  bool dominant_diagonal = false;
  bool values = true;  // false: structure only (val left empty)
};

inline std::uint64_t mix64(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
inline std::uint64_t hash3(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return mix64(a ^ mix64(b ^ mix64(c)));
}
// Uniform in [-1, 1) from the top 53 bits.
inline double unit_value(std::uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0; }

template <class T> T hashed_value(std::uint64_t seed, std::int64_t r, std::int64_t c) {
  const std::uint64_t h = hash3(seed, static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c));
  using R = real_t<T>;
  if constexpr (is_complex_v<T>)
    return T(static_cast<R>(unit_value(h)), static_cast<R>(unit_value(mix64(h))));
  else
    return static_cast<T>(unit_value(h));
}

namespace detail {

// Builds a matrix from a row function: cols_of(r, out) writes row r's sorted, distinct zero-based
// columns to out (room for max_row entries) and returns their count. Two passes (count, fill),
// both parallel over rows; a missing diagonal is inserted when dominant_diagonal asks for it.
template <class I, class T, class F>
csr_matrix<I, T> build_rows(std::int64_t rows, std::int64_t cols, std::int64_t max_row, const gen_options& o,
                            F cols_of) {
  if (o.dominant_diagonal && rows != cols) throw std::invalid_argument("dominant_diagonal needs a square matrix");
  csr_matrix<I, T> a;
  a.rows = static_cast<I>(rows);
  a.cols = static_cast<I>(cols);
  a.base = o.base;
  // Row r's columns, with the diagonal merged in when asked; returns the count.
  auto row = [&](std::int64_t r, std::int64_t* buf) {
    std::int64_t n = cols_of(r, buf);
    if (o.dominant_diagonal) {
      std::int64_t* at = std::lower_bound(buf, buf + n, r);
      if (at == buf + n || *at != r) {
        std::copy_backward(at, buf + n, buf + n + 1);
        *at = r;
        ++n;
      }
    }
    return n;
  };
  std::vector<std::int64_t> count(static_cast<std::size_t>(rows));
  QS_SUPPORT_PRAGMA(omp parallel if (rows > 65536)) {
    std::vector<std::int64_t> buf(static_cast<std::size_t>(max_row + 1));
    QS_SUPPORT_PRAGMA(omp for schedule(static))
    for (std::int64_t r = 0; r < rows; ++r) count[r] = row(r, buf.data());
  }
  std::int64_t total = 0;
  a.row_ptr.resize(static_cast<std::size_t>(rows + 1));
  for (std::int64_t r = 0; r < rows; ++r) {
    a.row_ptr[r] = static_cast<I>(total + o.base);
    total += count[r];
  }
  a.row_ptr[rows] = static_cast<I>(total + o.base);
  if (static_cast<std::int64_t>(static_cast<I>(total + o.base)) != total + o.base)
    throw std::overflow_error("matrix too large for its index type");
  a.col.resize(static_cast<std::size_t>(total));
  if (o.values) a.val.resize(static_cast<std::size_t>(total));
  QS_SUPPORT_PRAGMA(omp parallel if (rows > 65536)) {
    std::vector<std::int64_t> buf(static_cast<std::size_t>(max_row + 1));
    QS_SUPPORT_PRAGMA(omp for schedule(static))
    for (std::int64_t r = 0; r < rows; ++r) {
      const std::int64_t n = row(r, buf.data());
      const std::size_t at = static_cast<std::size_t>(a.row_ptr[r] - o.base);
      real_t<T> off = 0;
      std::size_t diag = at + static_cast<std::size_t>(n);
      for (std::int64_t k = 0; k < n; ++k) {
        a.col[at + k] = static_cast<I>(buf[k] + o.base);
        if (!o.values) continue;
        a.val[at + k] = hashed_value<T>(o.seed, r, buf[k]);
        if (buf[k] == r) diag = at + static_cast<std::size_t>(k);
        else off += std::abs(a.val[at + k]);
      }
      if (o.values && o.dominant_diagonal) a.val[diag] = T(off + real_t<T>(1));
    }
  }
  return a;
}

}  // namespace detail

template <class I, class T>
csr_matrix<I, T> stencil27_3d(std::int64_t nx, std::int64_t ny, std::int64_t nz, const gen_options& o = {}) {
  return detail::build_rows<I, T>(nx * ny * nz, nx * ny * nz, 27, o, [=](std::int64_t r, std::int64_t* out) {
    const std::int64_t x = r % nx, y = (r / nx) % ny, z = r / (nx * ny);
    std::int64_t n = 0;
    for (std::int64_t dz = -1; dz <= 1; ++dz)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          const std::int64_t X = x + dx, Y = y + dy, Z = z + dz;
          if (X >= 0 && X < nx && Y >= 0 && Y < ny && Z >= 0 && Z < nz) out[n++] = (Z * ny + Y) * nx + X;
        }
    return n;
  });
}

template <class I, class T>
csr_matrix<I, T> laplacian5_2d(std::int64_t nx, std::int64_t ny, const gen_options& o = {}) {
  return detail::build_rows<I, T>(nx * ny, nx * ny, 5, o, [=](std::int64_t r, std::int64_t* out) {
    const std::int64_t x = r % nx, y = r / nx;
    std::int64_t n = 0;
    if (y > 0) out[n++] = r - nx;
    if (x > 0) out[n++] = r - 1;
    out[n++] = r;
    if (x + 1 < nx) out[n++] = r + 1;
    if (y + 1 < ny) out[n++] = r + nx;
    return n;
  });
}

template <class I, class T>
csr_matrix<I, T> banded(std::int64_t n, std::int64_t lower, std::int64_t upper, const gen_options& o = {}) {
  return detail::build_rows<I, T>(n, n, lower + upper + 1, o, [=](std::int64_t r, std::int64_t* out) {
    std::int64_t k = 0;
    for (std::int64_t c = std::max<std::int64_t>(0, r - lower); c <= std::min(n - 1, r + upper); ++c) out[k++] = c;
    return k;
  });
}

// Row r holds between k/2 and 3k/2 entries (hashed), one in each of that many equal column
// strata, so columns are distinct, sorted and spread over the whole width.
template <class I, class T>
csr_matrix<I, T> random_sparse(std::int64_t rows, std::int64_t cols, std::int64_t k, const gen_options& o = {}) {
  const std::int64_t max_row = std::min(cols, k + k / 2 + 1);
  return detail::build_rows<I, T>(rows, cols, max_row, o, [=](std::int64_t r, std::int64_t* out) {
    if (cols == 0) return std::int64_t(0);
    const std::uint64_t h = hash3(o.seed + 7, static_cast<std::uint64_t>(r), 0);
    const std::int64_t n = std::min(max_row, k / 2 + static_cast<std::int64_t>(h % static_cast<std::uint64_t>(k + 1)));
    for (std::int64_t s = 0; s < n; ++s) {
      const std::int64_t lo = s * cols / n, hi = (s + 1) * cols / n;
      out[s] = lo + static_cast<std::int64_t>(hash3(o.seed + 11, static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(s)) %
                                              static_cast<std::uint64_t>(hi - lo));
    }
    return n;
  });
}

// R-MAT graph (Chakrabarti, Zhan, Faloutsos): edge_factor * 2^scale edges, each placed by
// recursive quadrant choice with probabilities a, b, c, 1-a-b-c; vertex labels randomly permuted
// so that heavy rows are not all at the top; duplicate edges merged, self-loops kept.
template <class I, class T>
csr_matrix<I, T> rmat(int scale, std::int64_t edge_factor, const gen_options& o = {}, double a = 0.57,
                      double b = 0.19, double c = 0.19) {
  const std::int64_t n = std::int64_t(1) << scale, m = edge_factor * n;
  std::vector<std::int64_t> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), std::mt19937_64(o.seed));
  // Edge list as a pattern COO, then rows are built from it by build_rows.
  coo_matrix<I, char> e;
  e.rows = e.cols = static_cast<I>(n);
  e.row.resize(static_cast<std::size_t>(m));
  e.col.resize(static_cast<std::size_t>(m));
  QS_SUPPORT_PARALLEL_FOR(m)
  for (std::int64_t k = 0; k < m; ++k) {
    std::uint64_t h = hash3(o.seed, 0x5eed, static_cast<std::uint64_t>(k));
    std::int64_t i = 0, j = 0;
    for (int bit = 0; bit < scale; ++bit) {
      h = mix64(h);
      const double u = static_cast<double>(h >> 11) * 0x1.0p-53;
      const int q = u < a ? 0 : u < a + b ? 1 : u < a + b + c ? 2 : 3;
      i = (i << 1) | (q >> 1);
      j = (j << 1) | (q & 1);
    }
    e.row[k] = static_cast<I>(perm[i]);
    e.col[k] = static_cast<I>(perm[j]);
  }
  const auto g = to_csr(e);
  e = {};
  std::int64_t max_row = 0;
  for (I r = 0; r < g.rows; ++r) max_row = std::max<std::int64_t>(max_row, g.row_ptr[r + 1] - g.row_ptr[r]);
  return detail::build_rows<I, T>(n, n, max_row + 1, o, [&](std::int64_t r, std::int64_t* out) {
    std::int64_t k = 0;
    for (I p = g.row_ptr[r]; p < g.row_ptr[r + 1]; ++p) out[k++] = g.col[p];
    return k;
  });
}

}  // namespace qs::test
