// Sparse matrix times vector: the gather kernel over rows (op 10, and op 11/12 on the transposed
// structure) and the scatter kernel over chunks of rows (op 11/12 without it).
#pragma once

#include "rows.hpp"

#include <algorithm>
#include <omp.h>

namespace quor::cpu {

// How a kernel walks a row. plain: no permutation, every entry (the streaming fast path); pair:
// plain with two partial sums, for long rows (the adds do not all wait on each other); permuted:
// every entry, values through perm (op 11/12 on the transposed structure); any: the general case
// with triangle filters. Short rows keep one sum: the fewest branches per row, where branches and
// not adds bound the time. C conjugates the values (complex op 12), in every walk.
enum class Walk : uint8_t { plain, pair, permuted, any };

// y[i] = alpha * (sum_k f(val_k) * x[col_k] + unit x[i]) + beta * y[i] for rows [r0, r1).
template <class T, class I, Walk W, bool C>
void gather_rows(const Rows<T, I>& R, int64_t r0, int64_t r1, T alpha, const T* x, T beta, T* y,
                 Filter f) {
  const I* idx = R.idx;
  const T* val = R.val;
  const I* perm = R.perm;
  const bool unit = f.tri != Tri::none && f.unit;
  // beta == 0 or not, and zero-based or not: tested once per call, not per row or entry (short
  // rows pay for every instruction around their few multiply-adds)
  auto walk = [&](auto keep_y, auto zero_based) {
    const int64_t pb = zero_based ? 0 : R.pbase;
    const int ib = zero_based ? 0 : R.ibase;
    for (int64_t i = r0; i < r1; ++i) {
      const int64_t b = int64_t(R.start[i]) - pb, e = int64_t(R.end[i]) - pb;
      T s0{}, s1{};
      if constexpr (W == Walk::pair) {
        int64_t k = b;
        for (; k + 2 <= e; k += 2) {
          s0 += conj_if(val[k], C) * x[idx[k] - ib];
          s1 += conj_if(val[k + 1], C) * x[idx[k + 1] - ib];
        }
        if (k < e) s0 += conj_if(val[k], C) * x[idx[k] - ib];
      } else if constexpr (W == Walk::plain) {
        for (int64_t k = b; k < e; ++k) s0 += conj_if(val[k], C) * x[idx[k] - ib];
      } else if constexpr (W == Walk::permuted) {
        for (int64_t k = b; k < e; ++k) s0 += conj_if(val[perm[k]], C) * x[idx[k] - ib];
      } else {
        for (int64_t k = b; k < e; ++k) {
          const int64_t j = idx[k] - ib;
          const T v = conj_if(val[perm ? int64_t(perm[k]) : k], C);
          if (f.keep(i, j)) s0 += v * x[j];
        }
      }
      T sum = s0;
      if constexpr (W == Walk::pair) sum += s1;
      if (W == Walk::any && unit && i < R.ncols) sum += x[i];
      if constexpr (decltype(keep_y)::value) y[i] = alpha * sum + beta * y[i];
      else y[i] = alpha * sum;
    }
  };
  auto based = [&](auto keep_y) {
    if (R.pbase == 0 && R.ibase == 0) walk(keep_y, std::true_type{});
    else walk(keep_y, std::false_type{});
  };
  if (beta != T(0)) based(std::true_type{});
  else based(std::false_type{});
}

// y = alpha * M * x + beta * y over the rows of R, partitioned by non-zeros over the team. A
// matrix that fits the caches keeps one part per thread, so that each thread finds its part in
// its own cache on the next call; a larger one is streamed from memory anyway and is cut into
// several parts per thread, taken in turn, so that a thread slowed down (by another process, or
// a busier memory channel) does not hold up the others.
template <class T, class I>
void gather_product(const Rows<T, I>& R, T alpha, const T* x, T beta, T* y, Filter f, bool conj,
                    int threads) {
  const bool plain = f.tri == Tri::none && !R.perm;
  const Walk w = !plain                ? (f.tri == Tri::none ? Walk::permuted : Walk::any)
                 : R.nnz >= 8 * R.n ? Walk::pair  // measured: two sums pay from about 8 per row
                                    : Walk::plain;
  auto rows = [&](int64_t r0, int64_t r1) {
    auto walk = [&](auto c) {
      constexpr bool C = decltype(c)::value;
      switch (w) {
        case Walk::pair: gather_rows<T, I, Walk::pair, C>(R, r0, r1, alpha, x, beta, y, f); break;
        case Walk::plain: gather_rows<T, I, Walk::plain, C>(R, r0, r1, alpha, x, beta, y, f); break;
        case Walk::permuted: gather_rows<T, I, Walk::permuted, C>(R, r0, r1, alpha, x, beta, y, f); break;
        case Walk::any: gather_rows<T, I, Walk::any, C>(R, r0, r1, alpha, x, beta, y, f); break;
      }
    };
    if (conj) walk(std::bool_constant<is_complex_v<T>>{});  // real values are never conjugated
    else walk(std::false_type{});
  };
  const int nt = std::min(threads, max_team);
  if (nt <= 1) {  // small products: no partition, no team (one part needs no worksharing)
    rows(0, R.n);
    return;
  }
  constexpr int parts_per_thread = 8;  // measured: 4 to 8 parts per thread balance best
  const bool streamed = double(R.nnz) * double(sizeof(T) + sizeof(I)) > cached_bytes;
  const int parts = streamed ? std::min(nt * parts_per_thread, max_team) : nt;
  int64_t split[max_team + 1];
  split_rows(R, parts, split);
  on_team(nt, [&](int t) {
    if (!streamed) {
      rows(split[t], split[t + 1]);
      return;
    }
#pragma omp for schedule(dynamic, 1) nowait
    for (int p = 0; p < parts; ++p) rows(split[p], split[p + 1]);
  });
}

// y = alpha * op(M) * x + beta * y for op 11/12 by scattering the rows of R (the matrix itself):
// each chunk of rows adds into its own buffer over the columns it touches, then the buffers are
// summed into y. `buf` holds plan.total elements.
template <class T, class I>
void scatter_product(const Rows<T, I>& R, const ScatterPlan& P, T* buf, T alpha, const T* x, T beta,
                     T* y, Filter f, bool conj, int threads) {
  const int nt = std::max(1, std::min(threads, P.chunks));
  const bool plain = f.tri == Tri::none && !R.perm && !conj;
  const int64_t m = R.ncols;  // length of y
  const bool unit = f.tri != Tri::none && f.unit;
#pragma omp parallel num_threads(nt)
  {
#pragma omp for schedule(dynamic, 1)
    for (int c = 0; c < P.chunks; ++c) {
      T* b = buf + P.off[c] - P.lo[c];  // b[j] for j in [lo, hi)
      std::fill(buf + P.off[c], buf + P.off[c + 1], T(0));
      for (int64_t i = P.split[c]; i < P.split[c + 1]; ++i) {
        const T xi = x[i];
        const int64_t kb = row_begin(R, i), ke = row_end(R, i);
        if (plain) {
          for (int64_t k = kb; k < ke; ++k) b[R.idx[k] - R.ibase] += R.val[k] * xi;
        } else {
          for (int64_t k = kb; k < ke; ++k) {
            const int64_t j = R.idx[k] - R.ibase;
            const T v = conj_if(R.val[R.perm ? int64_t(R.perm[k]) : k], conj);
            if (f.keep(i, j)) b[j] += v * xi;
          }
        }
      }
    }
    // implicit barrier: every buffer is complete
    constexpr int64_t block = 1024;
    T tmp[block];
#pragma omp for schedule(static)
    for (int64_t j0 = 0; j0 < m; j0 += block) {
      const int64_t j1 = std::min(m, j0 + block);
      std::fill(tmp, tmp + (j1 - j0), T(0));
      for (int c = 0; c < P.chunks; ++c) {
        const int64_t lo = std::max(j0, P.lo[c]), hi = std::min(j1, P.hi[c]);
        const T* b = buf + P.off[c] - P.lo[c];
        for (int64_t j = lo; j < hi; ++j) tmp[j - j0] += b[j];
      }
      if (unit)
        for (int64_t j = j0; j < std::min(j1, R.n); ++j) tmp[j - j0] += x[j];
      if (beta == T(0))
        for (int64_t j = j0; j < j1; ++j) y[j] = alpha * tmp[j - j0];
      else
        for (int64_t j = j0; j < j1; ++j) y[j] = alpha * tmp[j - j0] + beta * y[j];
    }
  }
}

// Sequential op 11/12 product straight into y: the fallback that needs no memory.
template <class T, class I>
void scatter_direct(const Rows<T, I>& R, T alpha, const T* x, T beta, T* y, Filter f, bool conj) {
  const int64_t m = R.ncols;
  scale(y, m, beta);
  for (int64_t i = 0; i < R.n; ++i) {
    const T axi = alpha * x[i];
    for (int64_t k = row_begin(R, i); k < row_end(R, i); ++k) {
      const int64_t j = R.idx[k] - R.ibase;
      const T v = conj_if(R.val[R.perm ? int64_t(R.perm[k]) : k], conj);
      if (f.keep(i, j)) y[j] += v * axi;
    }
  }
  if (f.tri != Tri::none && f.unit)
    for (int64_t j = 0; j < std::min(m, R.n); ++j) y[j] += alpha * x[j];
}

}  // namespace quor::cpu
