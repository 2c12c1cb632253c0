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

inline constexpr int lookahead = 16;  // entries; measured: 8 to 16 hide most of the latency
inline constexpr int64_t fetch_ahead_bytes = int64_t(4) << 20;  // a B beyond a core's cache share

// Walks the entries of rows [i, i1) of R some positions ahead of a kernel, so that the row of B an
// entry reads can be asked for early: the rows of a scattered matrix reach all over a B larger than
// the caches, where the hardware cannot foresee the loads. Reads only positions within rows.
template <class T, class I>
struct Lookahead {
  const Rows<T, I>& R;
  int64_t i, i1, k = 0, ke = 0;
  // ahead 0: an idle walk that reads nothing
  Lookahead(const Rows<T, I>& rows, int64_t r0, int64_t r1, int ahead) : R(rows), i(r0 - 1), i1(r1) {
    if (ahead <= 0) {
      i = i1;
      return;
    }
    next_row();
    for (int s = 0; s < ahead; ++s) step();
  }
  void next_row() {
    while (++i < i1) {
      k = row_begin(R, i), ke = row_end(R, i);
      if (k < ke) return;
    }
  }
  void step() {
    if (++k >= ke) next_row();
  }
  // Fetches `bytes` of the row of B the entry ahead reads, then moves on by one entry.
  void fetch(const Dense<const T>& B, int64_t bytes) {
    if (i >= i1) return;
    const char* q = reinterpret_cast<const char*>(&B.at(R.idx[k] - R.ibase, 0));
    for (int64_t o = 0; o < bytes; o += 64) __builtin_prefetch(q + o);
    step();
  }
};

// The sum over row i of R for columns [c0, c0 + W) into acc (W <= mm_tile; unit diagonal added).
// Fetch: each entry moves `ahead` on by one.
template <class T, class I, int W, bool Fetch>
void row_times_dense(const Rows<T, I>& R, int64_t i, const Dense<const T>& B, int64_t c0, int w,
                     T* acc, Filter f, bool conj, bool plain, Lookahead<T, I>& ahead) {
  const int n = W > 0 ? W : w;
  for (int c = 0; c < n; ++c) acc[c] = T(0);
  const int64_t kb = row_begin(R, i), ke = row_end(R, i);
  for (int64_t k = kb; k < ke; ++k) {
    if constexpr (Fetch) ahead.fetch(B, w * int64_t(sizeof(T)));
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

// C = alpha * M * B + beta * C over the rows of R, `ncol` columns. fetch_ahead: the rows of R reach
// all over a large B, whose rows are then fetched ahead of the entries (row-major B only).
template <class T, class I>
void gather_mm(const Rows<T, I>& R, T alpha, const Dense<const T>& B, int64_t ncol, T beta,
               const Dense<T>& C, Filter f, bool conj, int threads, bool fetch_ahead) {
  // other names for the operands, which the threads of the direct kernel copy under the same names
  const Rows<T, I>& rows = R;
  const Dense<const T>& b_in = B;
  const Dense<T>& c_out = C;
  const T a_in = alpha, b_beta = beta;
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
  const bool prefetch = fetch_ahead && B.cs == 1;
  // N > 0: exactly N columns, known at compile time (narrow blocks: fully unrolled, no loop
  // set-up per entry); N == 0: ncol. Fetch: rows of B fetched ahead (compiled out otherwise, as
  // the test alone costs the cached case a quarter of its speed).
  // Each thread works on its own copies of the operands: the loops then read nothing from the
  // caller's stack, whose lines the calling thread keeps writing.
  auto direct = [&]<int64_t N, bool Fetch>(int t) {
    const int64_t w = N > 0 ? N : ncol;
    const Rows<T, I> R = rows;
    const Dense<const T> B = b_in;
    const Dense<T> C = c_out;
    const T alpha = a_in, beta = b_beta;
    const int64_t i0 = split[t], i1 = split[t + 1];
    Lookahead<T, I> ahead(R, i0, i1, Fetch ? lookahead : 0);
    const int64_t bytes = w * int64_t(sizeof(T));
    for (int64_t i = i0; i < i1; ++i) {
      T* __restrict c = &C.at(i, 0);
      int64_t k = row_begin(R, i);
      const int64_t ke = row_end(R, i);
      if (beta == T(0) && k < ke) {  // the first entry sets the row: no separate clearing pass
        if constexpr (Fetch) ahead.fetch(B, bytes);
        const T a = alpha * R.val[k];
        const T* __restrict b = &B.at(R.idx[k] - R.ibase, 0);
        for (int64_t q = 0; q < w; ++q) c[q] = a * b[q];
        ++k;
      } else {
        scale(c, w, beta);
      }
      for (; k < ke; ++k) {
        if constexpr (Fetch) ahead.fetch(B, bytes);
        const T a = alpha * R.val[k];
        const T* __restrict b = &B.at(R.idx[k] - R.ibase, 0);
        for (int64_t q = 0; q < w; ++q) c[q] += a * b[q];
      }
    }
  };
  auto by_rows = [&]<bool Fetch>(int t) {
    if (ncol == 8) direct.template operator()<8, Fetch>(t);
    else if (ncol == 16) direct.template operator()<16, Fetch>(t);
    else direct.template operator()<0, Fetch>(t);
  };
  // Fetch only with one tile per row: the entries then come in order, as the lookahead walks them.
  auto tiles = [&]<bool Fetch>(int t) {
    alignas(64) T acc[mm_tile];
    Lookahead<T, I> ahead(R, split[t], split[t + 1], Fetch ? lookahead : 0);
    for (int64_t i = split[t]; i < split[t + 1]; ++i)
      for (int64_t c0 = 0; c0 < ncol; c0 += tile) {
        const int w = int(std::min<int64_t>(tile, ncol - c0));
        if (w == 8) row_times_dense<T, I, 8, Fetch>(R, i, B, c0, w, acc, f, conj, plain, ahead);
        else if (w == 16) row_times_dense<T, I, 16, Fetch>(R, i, B, c0, w, acc, f, conj, plain, ahead);
        else if (w == 32) row_times_dense<T, I, 32, Fetch>(R, i, B, c0, w, acc, f, conj, plain, ahead);
        else if (w == 64) row_times_dense<T, I, 64, Fetch>(R, i, B, c0, w, acc, f, conj, plain, ahead);
        else row_times_dense<T, I, 0, Fetch>(R, i, B, c0, w, acc, f, conj, plain, ahead);
        store(C, i, c0, w, acc, alpha, beta);
      }
  };
  auto body = [&](int t) {
    if (rows_direct && prefetch) by_rows.template operator()<true>(t);
    else if (rows_direct) by_rows.template operator()<false>(t);
    else if (prefetch && ncol <= tile) tiles.template operator()<true>(t);
    else tiles.template operator()<false>(t);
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
