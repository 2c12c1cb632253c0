// Sparse matrix times dense matrix: C = alpha * op(M) * B + beta * C, B and C row- or column-major.
// The gather kernel works row by row of a row view (op 10, or op 11/12 on the transposed
// structure); the scatter kernel handles op 11/12 on the rows themselves.
#pragma once

#include "rows.hpp"

#include <algorithm>
#include <omp.h>

namespace quor::cpu {

// A dense operand: element (r, c) at p[r * rs + c * cs].
template <class T>
struct Dense {
  T* p;
  int64_t rs, cs;
  T& at(int64_t r, int64_t c) const { return p[r * rs + c * cs]; }
};
template <class T>
Dense<T> dense(T* p, int layout, int64_t ld) {
  return layout == cpu_layout_row_major ? Dense<T>{p, ld, 1} : Dense<T>{p, 1, ld};
}

inline constexpr int mm_tile = 64;  // columns of B handled at once

// The sum over row i of R for columns [c0, c0 + W) into acc (W <= mm_tile; unit diagonal added).
template <class T, class I, int W>
void row_times_dense(const Rows<T, I>& R, int64_t i, const Dense<const T>& B, int64_t c0, int w,
                     T* acc, Filter f, bool conj, bool plain) {
  const int n = W > 0 ? W : w;
  for (int c = 0; c < n; ++c) acc[c] = T(0);
  const int64_t kb = row_begin(R, i), ke = row_end(R, i);
  for (int64_t k = kb; k < ke; ++k) {
    const int64_t j = R.idx[k] - R.ibase;
    T v;
    if (plain) {
      v = R.val[k];
    } else {
      if (!f.keep(i, j)) continue;
      v = conj_if(R.val[R.perm ? int64_t(R.perm[k]) : k], conj);
    }
    const T* b = &B.at(j, c0);
    if (B.cs == 1)
      for (int c = 0; c < n; ++c) acc[c] += v * b[c];
    else
      for (int c = 0; c < n; ++c) acc[c] += v * b[c * B.cs];
  }
  if (f.tri != Tri::none && f.unit && i < R.ncols)
    for (int c = 0; c < n; ++c) acc[c] += B.at(i, c0 + c);
}

template <class T>
void store(const Dense<T>& C, int64_t i, int64_t c0, int w, const T* acc, T alpha, T beta) {
  if (beta == T(0))
    for (int c = 0; c < w; ++c) C.at(i, c0 + c) = alpha * acc[c];
  else
    for (int c = 0; c < w; ++c) C.at(i, c0 + c) = alpha * acc[c] + beta * C.at(i, c0 + c);
}

// C = alpha * M * B + beta * C over the rows of R, `ncol` columns.
template <class T, class I>
void gather_mm(const Rows<T, I>& R, T alpha, const Dense<const T>& B, int64_t ncol, T beta,
               const Dense<T>& C, Filter f, bool conj, int threads) {
  const bool plain = f.tri == Tri::none && !R.perm && !conj;
  int64_t split[max_team + 1];
  const int nt = std::min(threads, max_team);
  split_rows(R, nt, split);
  // column-major: narrow tiles keep the strided loads of B few per entry
  const int tile = B.cs == 1 ? mm_tile : 8;
  // Row-major B and C, every entry used, rows of C that stay in the first-level cache: each entry
  // adds alpha times itself times a row of B straight into the row of C (one contiguous loop over
  // all the columns; no accumulator tiles to fill and store).
  const bool rows_direct = plain && B.cs == 1 && C.cs == 1 && ncol * int64_t(sizeof(T)) <= 4096;
  // N > 0: exactly N columns, known at compile time (narrow blocks: fully unrolled, no loop
  // set-up per entry); N == 0: ncol.
  auto direct = [&]<int64_t N>(int t) {
    const int64_t w = N > 0 ? N : ncol;
    for (int64_t i = split[t]; i < split[t + 1]; ++i) {
      T* __restrict c = &C.at(i, 0);
      int64_t k = row_begin(R, i);
      const int64_t ke = row_end(R, i);
      if (beta == T(0) && k < ke) {  // the first entry sets the row: no separate clearing pass
        const T a = alpha * R.val[k];
        const T* __restrict b = &B.at(R.idx[k] - R.ibase, 0);
        for (int64_t q = 0; q < w; ++q) c[q] = a * b[q];
        ++k;
      } else {
        scale(c, w, beta);
      }
      for (; k < ke; ++k) {
        const T a = alpha * R.val[k];
        const T* __restrict b = &B.at(R.idx[k] - R.ibase, 0);
        for (int64_t q = 0; q < w; ++q) c[q] += a * b[q];
      }
    }
  };
  auto body = [&](int t) {
    if (rows_direct) {
      if (ncol == 8) direct.template operator()<8>(t);
      else if (ncol == 16) direct.template operator()<16>(t);
      else direct.template operator()<0>(t);
      return;
    }
    alignas(64) T acc[mm_tile];
    for (int64_t i = split[t]; i < split[t + 1]; ++i)
      for (int64_t c0 = 0; c0 < ncol; c0 += tile) {
        const int w = int(std::min<int64_t>(tile, ncol - c0));
        if (w == 8) row_times_dense<T, I, 8>(R, i, B, c0, w, acc, f, conj, plain);
        else if (w == 16) row_times_dense<T, I, 16>(R, i, B, c0, w, acc, f, conj, plain);
        else if (w == 32) row_times_dense<T, I, 32>(R, i, B, c0, w, acc, f, conj, plain);
        else if (w == 64) row_times_dense<T, I, 64>(R, i, B, c0, w, acc, f, conj, plain);
        else row_times_dense<T, I, 0>(R, i, B, c0, w, acc, f, conj, plain);
        store(C, i, c0, w, acc, alpha, beta);
      }
  };
  on_team(nt, body);
}

// op 11/12 by scattering the rows of R into per-chunk buffers (row-major, `ncol` wide, over the
// chunk's column range), then summing them into C. buf holds P.total * ncol elements.
template <class T, class I>
void scatter_mm(const Rows<T, I>& R, const ScatterPlan& P, T* buf, T alpha, const Dense<const T>& B,
                int64_t ncol, T beta, const Dense<T>& C, Filter f, bool conj, int threads) {
  const int nt = std::max(1, std::min(threads, P.chunks));
  const bool plain = f.tri == Tri::none && !R.perm && !conj;
  const int64_t m = R.ncols;
#pragma omp parallel num_threads(nt)
  {
#pragma omp for schedule(dynamic, 1)
    for (int c = 0; c < P.chunks; ++c) {
      std::fill(buf + P.off[c] * ncol, buf + P.off[c + 1] * ncol, T(0));
      T* b = buf + (P.off[c] - P.lo[c]) * ncol;  // row j at b + j * ncol
      for (int64_t i = P.split[c]; i < P.split[c + 1]; ++i)
        for (int64_t k = row_begin(R, i); k < row_end(R, i); ++k) {
          const int64_t j = R.idx[k] - R.ibase;
          T v;
          if (plain) {
            v = R.val[k];
          } else {
            if (!f.keep(i, j)) continue;
            v = conj_if(R.val[R.perm ? int64_t(R.perm[k]) : k], conj);
          }
          T* out = b + j * ncol;
          if (B.cs == 1) {
            const T* in = &B.at(i, 0);
            for (int64_t q = 0; q < ncol; ++q) out[q] += v * in[q];
          } else {
            for (int64_t q = 0; q < ncol; ++q) out[q] += v * B.at(i, q);
          }
        }
    }
    alignas(64) T acc[mm_tile];
#pragma omp for schedule(static)
    for (int64_t j = 0; j < m; ++j)
      for (int64_t c0 = 0; c0 < ncol; c0 += mm_tile) {
        const int w = int(std::min<int64_t>(mm_tile, ncol - c0));
        std::fill(acc, acc + w, T(0));
        for (int c = 0; c < P.chunks; ++c)
          if (j >= P.lo[c] && j < P.hi[c]) {
            const T* b = buf + (P.off[c] - P.lo[c] + j) * ncol + c0;
            for (int q = 0; q < w; ++q) acc[q] += b[q];
          }
        if (f.tri != Tri::none && f.unit && j < R.n)
          for (int q = 0; q < w; ++q) acc[q] += B.at(j, c0 + q);
        store(C, j, c0, w, acc, alpha, beta);
      }
  }
}

// Sequential op 11/12 straight into C: the fallback that needs no memory.
template <class T, class I>
void scatter_mm_direct(const Rows<T, I>& R, T alpha, const Dense<const T>& B, int64_t ncol, T beta,
                       const Dense<T>& C, Filter f, bool conj) {
  const int64_t m = R.ncols;
  for (int64_t j = 0; j < m; ++j)
    for (int64_t q = 0; q < ncol; ++q) C.at(j, q) = beta == T(0) ? T(0) : beta * C.at(j, q);
  for (int64_t i = 0; i < R.n; ++i)
    for (int64_t k = row_begin(R, i); k < row_end(R, i); ++k) {
      const int64_t j = R.idx[k] - R.ibase;
      if (!f.keep(i, j)) continue;
      const T v = alpha * conj_if(R.val[R.perm ? int64_t(R.perm[k]) : k], conj);
      for (int64_t q = 0; q < ncol; ++q) C.at(j, q) += v * B.at(i, q);
    }
  if (f.tri != Tri::none && f.unit)
    for (int64_t j = 0; j < std::min(m, R.n); ++j)
      for (int64_t q = 0; q < ncol; ++q) C.at(j, q) += alpha * B.at(j, q);
}

}  // namespace quor::cpu
