// Sparse times sparse product C = A * B over row views: a two-pass Gustavson product.
// The first pass counts the entries of each row of C, the second writes columns (ascending) and,
// unless only the structure is wanted, values. Rows are dealt to threads in chunks of about equal
// work (the multiply-adds a row needs); each thread accumulates a row either in a small hash table
// (rows with little work against the width of C) or in a dense array as wide as C. The operand
// views carry no permutation (values in view order); their values may be null (structure only).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rows.hpp"

#include <omp.h>

namespace quor::cpu {

// Rows of C dealt to threads: prefix of (work + 1) per row and chunk boundaries.
struct row_chunks {
  std::vector<int64_t> work;   // rows + 1 prefix
  std::vector<int64_t> bounds; // chunk boundaries in rows
  int threads = 1;             // the team the work is worth
};

// Work per row and chunks for the team that `team` allows for this much work.
template <class T, class I>
void plan_rows(const Rows<T, I>& A, const Rows<T, I>& B, const Team& team, row_chunks& rc) {
  const int64_t m = A.n;
  rc.work.assign(size_t(m) + 1, 0);
  int64_t* w = rc.work.data();
  on_team(team.threads_for(m * 8), [&](int) {
#pragma omp for schedule(static)
    for (int64_t i = 0; i < m; ++i) {
      int64_t f = 1;
      for (int64_t p = row_begin(A, i), e = row_end(A, i); p < e; ++p) {
        const int64_t k = A.idx[p] - A.ibase;
        f += row_end(B, k) - row_begin(B, k);
      }
      w[i + 1] = f;
    }
  });
  for (int64_t i = 0; i < m; ++i) w[i + 1] += w[i];
  // Each thread added to a product costs about as much as 64k terms (its wake-up, and its share of
  // faulting in C's arrays and of freeing them, which interrupts every core that touched them);
  // work / t + t * cost is least at t = sqrt(work / cost). Measured on banded and small files.
  const int sqrt_team = int(std::min<double>(max_team, std::sqrt(double(w[m]) / 65536.0)));
  rc.threads = std::min(team.threads_for(w[m]), std::max(1, sqrt_team));
  const int64_t chunks = std::max<int64_t>(1, std::min<int64_t>(m, rc.threads > 1 ? int64_t(rc.threads) * 16 : 1));
  rc.bounds.resize(size_t(chunks) + 1);
  for (int64_t c = 0; c <= chunks; ++c) {
    const int64_t target = w[m] * c / chunks;
    rc.bounds[c] = std::lower_bound(rc.work.begin(), rc.work.end(), target) - rc.work.begin();
  }
  rc.bounds[0] = 0;
  rc.bounds[chunks] = m;
}

// Per-thread accumulator of one row of C.
template <class T, class I, bool Vals> struct row_accum {
  I width;
  std::vector<I> mark;      // dense: row that last touched a column
  std::vector<T> dval;      // dense values
  std::vector<I> hkey;      // hash keys, -1 empty
  std::vector<T> hval;
  std::vector<I> list;      // columns of the current row: the first len (room for a row's work)
  size_t len = 0;
  int hbits = 0;

  explicit row_accum(I w) : width(w) {}

  // The dense array when it is small enough to stay in the caches of a core, or when the row has
  // so much work that a hash table would be about as large; else the hash table.
  static constexpr int64_t dense_bytes = int64_t(4) << 20;
  bool dense_row(int64_t flops) const {
    return int64_t(width) * int64_t(sizeof(I) + (Vals ? sizeof(T) : 0)) <= dense_bytes || flops * 16 > int64_t(width);
  }

  void ensure_dense() {
    if (mark.empty()) {
      mark.assign(size_t(width), I(-1));
      if constexpr (Vals) dval.resize(size_t(width));
    }
  }
  void reset_hash(int64_t flops) {
    const int bits = std::max(4, int(std::bit_width(std::uint64_t(flops) * 2 - 1)));
    const size_t size = size_t(1) << bits;
    hbits = bits;
    if (hkey.size() < size) {
      hkey.resize(size);
      if constexpr (Vals) hval.resize(size);
    }
    std::fill_n(hkey.data(), size, I(-1));
  }
  size_t slot(I j) const {
    return size_t((std::uint64_t(j) * 0x9E3779B97F4A7C15ull) >> (64 - hbits));
  }

  // Calls f(j, a * b) for every product term of row i of A * B (b unread without values).
  template <class F>
  static void terms(const Rows<T, I>& A, const Rows<T, I>& B, int64_t i, F&& f) {
    const int64_t ai = A.ibase, bi = B.ibase;
    for (int64_t p = row_begin(A, i), e = row_end(A, i); p < e; ++p) {
      const int64_t k = A.idx[p] - ai;
      [[maybe_unused]] T a{};
      if constexpr (Vals) a = A.val[p];
      const I* bj = B.idx;
      for (int64_t q = row_begin(B, k), g = row_end(B, k); q < g; ++q) {
        if constexpr (Vals) f(I(bj[q] - bi), a * B.val[q]);
        else f(I(bj[q] - bi), T{});
      }
    }
  }

  // Accumulates row i of A * B into the list (and values); returns the number of columns.
  int64_t gather(const Rows<T, I>& A, const Rows<T, I>& B, I i, int64_t flops) {
    len = 0;
    if (flops == 0) return 0;
    if (list.size() < size_t(flops) + 1) list.resize(size_t(flops) + 1);
    I* out = list.data();
    size_t n = 0;
    if (dense_row(flops)) {
      ensure_dense();
      I* mk = mark.data();
      T* dv = dval.data();
      terms(A, B, i, [&](I j, [[maybe_unused]] T v) {
        if (mk[j] != i) {
          mk[j] = i;
          out[n++] = j;
          if constexpr (Vals) dv[j] = v;
        } else if constexpr (Vals) {
          dv[j] += v;
        }
      });
    } else {
      reset_hash(flops);
      const size_t mask = (size_t(1) << hbits) - 1;
      I* hk = hkey.data();
      T* hv = hval.data();
      terms(A, B, i, [&](I j, [[maybe_unused]] T v) {
        size_t s = slot(j);
        while (hk[s] != j && hk[s] != I(-1)) s = (s + 1) & mask;
        if (hk[s] != j) {
          hk[s] = j;
          out[n++] = j;
          if constexpr (Vals) hv[s] = v;
        } else if constexpr (Vals) {
          hv[s] += v;
        }
      });
    }
    len = n;
    return int64_t(n);
  }

  // Writes the gathered row in ascending column order with the given base.
  void emit(I i, int64_t flops, I base, I* col, T* val) {
    const size_t cnt = len;
    if (cnt == 0) return;
    const bool dense = dense_row(flops);
    I lo = list[0], hi = list[0];
    for (size_t k = 1; k < cnt; ++k) lo = std::min(lo, list[k]), hi = std::max(hi, list[k]);
    if (dense && int64_t(cnt) * 8 > int64_t(hi - lo)) {
      // Many columns in a narrow range: a scan of the range is cheaper than a sort.
      // Branch-free: the slot is written every time and kept when the column is in the row (the
      // list has room for one more: cnt <= work).
      size_t k = 0;
      const I* mk = mark.data();
      I* out = list.data();
      for (I j = lo; j <= hi; ++j) {
        out[k] = j;
        k += mk[j] == i;
      }
    } else {
      std::sort(list.begin(), list.begin() + ptrdiff_t(cnt));
    }
    for (size_t k = 0; k < cnt; ++k) col[k] = list[k] + base;
    if constexpr (Vals) {
      if (dense) {
        for (size_t k = 0; k < cnt; ++k) val[k] = dval[list[k]];
      } else {
        const size_t mask = (size_t(1) << hbits) - 1;
        for (size_t k = 0; k < cnt; ++k) {
          size_t s = slot(list[k]);
          while (hkey[s] != list[k]) s = (s + 1) & mask;
          val[k] = hval[s];
        }
      }
    }
  }
};

// First pass: the number of entries of each row of C into cnt[0..rows).
template <class T, class I>
void product_count(const Rows<T, I>& A, const Rows<T, I>& B, const row_chunks& rc, int64_t* cnt) {
  const int nt = rc.threads;
  const int64_t chunks = int64_t(rc.bounds.size()) - 1;
  on_team(chunks > 1 ? nt : 1, [&](int) {
    row_accum<T, I, false> acc(I(B.ncols));
#pragma omp for schedule(dynamic, 1)
    for (int64_t c = 0; c < chunks; ++c)
      for (int64_t i = rc.bounds[c]; i < rc.bounds[c + 1]; ++i)
        cnt[i] = acc.gather(A, B, I(i), rc.work[i + 1] - rc.work[i] - 1);
  });
}

// Both passes in one on a single thread, for small products: row pointers into cptr (m + 1,
// base cbase), columns and values into col and val, which have room for all the product terms.
// Returns the number of entries.
template <class T, class I>
int64_t product_once(const Rows<T, I>& A, const Rows<T, I>& B, const row_chunks& rc, I cbase,
                     I* cptr, I* col, T* val) {
  row_accum<T, I, true> acc(I(B.ncols));
  int64_t most = 0;  // the list sized once for the longest row, not grown row after row
  for (int64_t i = 0; i < A.n; ++i) most = std::max(most, rc.work[i + 1] - rc.work[i] - 1);
  acc.list.resize(size_t(most) + 1);
  int64_t n = 0;
  cptr[0] = cbase;
  for (int64_t i = 0; i < A.n; ++i) {
    const int64_t f = rc.work[i + 1] - rc.work[i] - 1;
    const int64_t c = acc.gather(A, B, I(i), f);
    acc.emit(I(i), f, cbase, col + n, val + n);
    n += c;
    cptr[i + 1] = I(n + cbase);
  }
  return n;
}

// Second pass: columns (and values when val is not null) of each row at the offsets of C's row
// pointer cptr (with base cbase). Returns false when a row's size differs from cptr (the operands
// changed since the count); such rows are left unwritten.
template <class T, class I>
bool product_fill(const Rows<T, I>& A, const Rows<T, I>& B, const row_chunks& rc, const I* cptr,
                  I cbase, I* ccol, T* cval) {
  const int nt = rc.threads;
  const int64_t chunks = int64_t(rc.bounds.size()) - 1;
  int bad = 0;
  auto run = [&](auto& acc) {
#pragma omp for schedule(dynamic, 1)
    for (int64_t c = 0; c < chunks; ++c)
      for (int64_t i = rc.bounds[c]; i < rc.bounds[c + 1]; ++i) {
        const int64_t f = rc.work[i + 1] - rc.work[i] - 1;
        const int64_t n = acc.gather(A, B, I(i), f);
        const I off = cptr[i] - cbase;
        if (n != int64_t(cptr[i + 1] - cptr[i])) {
#pragma omp atomic write
          bad = 1;
          continue;
        }
        acc.emit(I(i), f, cbase, ccol + off, cval ? cval + off : nullptr);
      }
  };
  on_team(chunks > 1 ? nt : 1, [&](int) {
    if (cval) {
      row_accum<T, I, true> acc(I(B.ncols));
      run(acc);
    } else {
      row_accum<T, I, false> acc(I(B.ncols));
      run(acc);
    }
  });
  return !bad;
}

}  // namespace quor::cpu
