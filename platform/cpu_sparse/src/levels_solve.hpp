// Triangular solves Y = alpha * inv(op(T)) * B over a row view, for one vector (trsv) or a dense
// block of right-hand sides in either layout (trsm).
//
// Schedules: the level-set plan run by a thread team (levels.hpp); sequential solves, on the plan's
// rows in solve order or straight on the handle's rows (forward or backward for op 10, a
// column-oriented scatter for op 11/12); and, for many right-hand sides without a parallel plan,
// those sequential solves on disjoint blocks of columns, one block per thread.
#pragma once

#include "levels.hpp"

#include <algorithm>
#include <omp.h>

namespace quor::cpu {

// vec: one vector (ld unused); row: element (i, c) at i * ld + c; col: at c * ld + i.
enum class dlayout { vec, row, col };

template <class T> struct dense_rhs {
  const T* b;
  T* y;
  int64_t ldb, ldy, ncols;
};

template <dlayout L> inline int64_t at(int64_t i, int64_t c, int64_t ld) {
  if constexpr (L == dlayout::vec) return i;
  else if constexpr (L == dlayout::row) return i * ld + c;
  else return c * ld + i;
}

inline constexpr int64_t col_block = 32;  // right-hand sides of one row kept in registers/L1

// 1 / d, noting a zero (or missing) diagonal in bad.
template <class T> inline T diag_inv(T d, bool& bad) {
  bad |= d == T(0);
  return T(1) / d;
}

// Row q of the plan's rows V, which is row i of the solve, columns [c0, c1). Contig: the plan is
// contiguous, so entry k of row q has its value at val[vbase[q] + k]. Always inlined: a call per
// row costs as much as a short row.
template <bool Conj, bool Unit, dlayout L, bool Contig = false, class T, class I>
[[gnu::always_inline]] inline void plan_row(const tri_rows<I>& V, const T* val, int64_t q, int64_t i,
                                            T alpha, const dense_rhs<T>& D, int64_t c0, int64_t c1,
                                            bool& bad) {
  T dinv(1);
  if constexpr (!Unit) {
    const I dp = V.dpos[q];
    dinv = diag_inv(dp >= 0 ? conj_if(val[dp], Conj) : T(0), bad);
  }
  const I kb = V.ptr[q], ke = V.ptr[q + 1];
  const I* col = V.col;
  const I* pos = V.pos;
  const T* vrow = Contig ? val + int64_t(V.vbase[q]) : val;
  auto v = [&](I k) { return conj_if(Contig ? vrow[k] : val[pos[k]], Conj); };
  if constexpr (L == dlayout::vec) {
    // Two partial sums; the row's latest dependency (stored last) joins at the end, so that a
    // sequential solve waits on one multiply-add per row, not on the whole row.
    T s0 = alpha * D.b[i], s1(0);
    const I last = ke - 1;
    I k = kb;
    for (; k + 1 < last; k += 2) {
      s0 -= v(k) * D.y[col[k]];
      s1 -= v(k + 1) * D.y[col[k + 1]];
    }
    if (k < last) s0 -= v(k) * D.y[col[k]];
    s0 += s1;
    if (kb < ke) s0 -= v(last) * D.y[col[last]];
    if constexpr (!Unit) s0 *= dinv;
    D.y[i] = s0;
  } else {
    // Each entry once for a block of right-hand sides (contiguous in a row-major block, strided
    // in a column-major one).
    for (int64_t cb = c0; cb < c1; cb += col_block) {
      const int64_t w = std::min(col_block, c1 - cb);
      T acc[col_block];
      for (int64_t c = 0; c < w; ++c) acc[c] = alpha * D.b[at<L>(i, cb + c, D.ldb)];
      for (I k = kb; k < ke; ++k) {
        const T a = v(k);
        const T* yj = D.y + at<L>(col[k], cb, D.ldy);
        const int64_t stride = L == dlayout::row ? 1 : D.ldy;
        for (int64_t c = 0; c < w; ++c) acc[c] -= a * yj[c * stride];
      }
      T* yi = D.y + at<L>(i, cb, D.ldy);
      const int64_t stride = L == dlayout::row ? 1 : D.ldy;
      for (int64_t c = 0; c < w; ++c) yi[c * stride] = Unit ? acc[c] : acc[c] * dinv;
    }
  }
}

// The plan on a team: parallel stages split by work, serial stages on thread 0. Returns false when
// a diagonal entry is missing or zero.
template <bool Conj, bool Unit, dlayout L, class T, class I>
bool run_plan(const tri_plan<I>& P, const T* val, T alpha, const dense_rhs<T>& D, int nt) {
  int bad = 0;
  const tri_rows<I> V = level_rows(P);
  const I* row = P.row.get();
  auto rows = [&]<bool Contig>(int64_t b, int64_t e, bool& bd) {
    for (int64_t q = b; q < e; ++q) plan_row<Conj, Unit, L, Contig>(V, val, q, row[q], alpha, D, 0, D.ncols, bd);
  };
#pragma omp parallel num_threads(nt) reduction(| : bad)
  {
    const int t = omp_get_thread_num(), team = omp_get_num_threads();
    bool b = false;
    for (const plan_stage& s : P.stages) {
      int64_t pb = s.begin, pe = t == 0 ? s.end : s.begin;
      if (s.parallel) split_by_work(P, s.begin, s.end, team, t, pb, pe);
      if (P.contiguous) rows.template operator()<true>(pb, pe, b);
      else rows.template operator()<false>(pb, pe, b);
#pragma omp barrier
    }
    bad |= int(b);
  }
  return !bad;
}

// Value of the entry at view position k.
template <class T, class I> inline T at_pos(const Rows<T, I>& R, int64_t k) {
  return R.val[R.perm ? int64_t(R.perm[k]) : k];
}

// Sequential op-10 solve, columns [c0, c1). Rows run forward for a lower triangle and backward
// for an upper one; entries of the other triangle are skipped, repeated diagonal entries summed.
template <bool Unit, dlayout L, class T, class I>
void direct_rows(const Rows<T, I>& R, bool lower, T alpha, const dense_rhs<T>& D, int64_t c0,
                 int64_t c1, bool& bad) {
  const int64_t n = R.n;
  const I* ci = R.idx;
  const int64_t ib = R.ibase;
  for (int64_t s = 0; s < n; ++s) {
    const int64_t i = lower ? s : n - 1 - s;
    const int64_t pb = row_begin(R, i), pe = row_end(R, i);
    if constexpr (L == dlayout::vec) {
      T acc = alpha * D.b[i], d(0);
      for (int64_t p = pb; p < pe; ++p) {
        const int64_t j = ci[p] - ib;
        if (lower ? j < i : j > i) acc -= at_pos(R, p) * D.y[j];
        else if (!Unit && j == i) d += at_pos(R, p);
      }
      if constexpr (!Unit) acc *= diag_inv(d, bad);
      D.y[i] = acc;
    } else {
      const int64_t stride = L == dlayout::row ? 1 : D.ldy;
      for (int64_t cb = c0; cb < c1; cb += col_block) {
        const int64_t w = std::min(col_block, c1 - cb);
        T acc[col_block], d(0);
        for (int64_t c = 0; c < w; ++c) acc[c] = alpha * D.b[at<L>(i, cb + c, D.ldb)];
        for (int64_t p = pb; p < pe; ++p) {
          const int64_t j = ci[p] - ib;
          if (lower ? j < i : j > i) {
            const T a = at_pos(R, p);
            const T* yj = D.y + at<L>(j, cb, D.ldy);
            for (int64_t c = 0; c < w; ++c) acc[c] -= a * yj[c * stride];
          } else if (!Unit && j == i) {
            d += at_pos(R, p);
          }
        }
        const T dinv = Unit ? T(1) : diag_inv(d, bad);
        T* yi = D.y + at<L>(i, cb, D.ldy);
        for (int64_t c = 0; c < w; ++c) yi[c * stride] = Unit ? acc[c] : acc[c] * dinv;
      }
    }
  }
}

// Sequential op-11/12 solve, columns [c0, c1): row i of T is column i of op(T), so once y_i is
// known it is scattered into the rows it feeds. Y starts as alpha * B.
template <bool Conj, bool Unit, dlayout L, class T, class I>
void direct_scatter(const Rows<T, I>& R, bool lower, T alpha, const dense_rhs<T>& D, int64_t c0,
                    int64_t c1, bool& bad) {
  const int64_t n = R.n;
  const I* ci = R.idx;
  const int64_t ib = R.ibase;
  for (int64_t i = 0; i < n; ++i)
    for (int64_t c = c0; c < c1; ++c) D.y[at<L>(i, c, D.ldy)] = alpha * D.b[at<L>(i, c, D.ldb)];
  for (int64_t s = 0; s < n; ++s) {
    // op(T) is upper for a lower T: solve backward; forward for an upper T.
    const int64_t i = lower ? n - 1 - s : s;
    const int64_t pb = row_begin(R, i), pe = row_end(R, i);
    if constexpr (!Unit) {
      T d(0);
      for (int64_t p = pb; p < pe; ++p)
        if (ci[p] - ib == i) d += conj_if(at_pos(R, p), Conj);
      const T dinv = diag_inv(d, bad);
      for (int64_t c = c0; c < c1; ++c) D.y[at<L>(i, c, D.ldy)] *= dinv;
    }
    for (int64_t p = pb; p < pe; ++p) {
      const int64_t j = ci[p] - ib;
      if (lower ? j < i : j > i) {
        const T a = conj_if(at_pos(R, p), Conj);
        if constexpr (L == dlayout::row) {
          const T* yi = D.y + i * D.ldy;
          T* yj = D.y + j * D.ldy;
          for (int64_t c = c0; c < c1; ++c) yj[c] -= a * yi[c];
        } else {
          for (int64_t c = c0; c < c1; ++c) D.y[at<L>(j, c, D.ldy)] -= a * D.y[at<L>(i, c, D.ldy)];
        }
      }
    }
  }
}

// Everything a solve needs.
template <class T, class I> struct solve_request {
  Rows<T, I> rows;                    // the handle's rows (square: n x n)
  int op = cpu_op_non_transpose;
  bool lower = true, unit = false;
  T alpha = T(1);
  dlayout layout = dlayout::vec;
  dense_rhs<T> rhs{};
  const tri_plan<I>* plan = nullptr;  // the matching plan from optimize, if any
  int nt = 1;                         // threads this call may use
  int nt_columns = 1;                 // threads worth sharing the columns out to
};

// The columns shared out over a team, seq(c0, c1, bad) for each block.
template <dlayout L, class Seq> bool column_parallel_t(int64_t nc, int nt, Seq&& seq) {
  int bad = 0;
#pragma omp parallel num_threads(nt) reduction(| : bad)
  {
    const int t = omp_get_thread_num(), team = omp_get_num_threads();
    // Whole col_block groups per thread keep the row-major inner loops full.
    const int64_t groups = (nc + col_block - 1) / col_block;
    const bool by_group = L == dlayout::row && groups >= team;
    const int64_t units = by_group ? groups : nc, unit = by_group ? col_block : 1;
    const int64_t c0 = std::min(nc, units * t / team * unit);
    const int64_t c1 = std::min(nc, units * (t + 1) / team * unit);
    bool b = false;
    if (c0 < c1) seq(c0, c1, b);
    bad |= int(b);
  }
  return !bad;
}

template <bool Conj, bool Unit, dlayout L, class T, class I>
bool tri_solve_t(const solve_request<T, I>& r) {
  const dense_rhs<T>& D = r.rhs;
  const bool transpose = r.op != cpu_op_non_transpose;
  const tri_plan<I>* P = r.plan && !r.plan->dup_diag ? r.plan : nullptr;

  // Sequentially, with a plan (only the triangle, latest dependency last): one contiguous vector
  // at a time (trsv, and each column of a column-major block), or the rows for op 11/12 (a gather
  // instead of a scatter). A row-major block of op 10 walks the handle's rows, every entry feeding
  // all its columns at once.
  auto plan_rows = [&]<dlayout M>(const dense_rhs<T>& V, int64_t c0, int64_t c1, bool& bad) {
    const int64_t n = P->n;
    const T* val = r.rows.val;
    const tri_rows<I> W = natural_rows(*P);
    auto walk = [&]<bool Contig>() {
      if (P->lower)
        for (int64_t i = 0; i < n; ++i) plan_row<Conj, Unit, M, Contig>(W, val, i, i, r.alpha, V, c0, c1, bad);
      else
        for (int64_t i = n; i-- > 0;) plan_row<Conj, Unit, M, Contig>(W, val, i, i, r.alpha, V, c0, c1, bad);
    };
    if (P->contiguous) walk.template operator()<true>();
    else walk.template operator()<false>();
  };
  auto seq = [&](int64_t c0, int64_t c1, bool& bad) {
    if (P && L == dlayout::col) {
      for (int64_t c = c0; c < c1; ++c)
        plan_rows.template operator()<dlayout::vec>({D.b + c * D.ldb, D.y + c * D.ldy, 0, 0, 1}, 0, 1, bad);
    } else if (P && (L == dlayout::vec || transpose)) {
      plan_rows.template operator()<L>(D, c0, c1, bad);
    } else if (!transpose) {
      direct_rows<Unit, L>(r.rows, r.lower, r.alpha, D, c0, c1, bad);
    } else {
      direct_scatter<Conj, Unit, L>(r.rows, r.lower, r.alpha, D, c0, c1, bad);
    }
  };
  const int64_t nc = D.ncols;
  const int nt = int(std::min<int64_t>(r.nt_columns, nc));
  // The columns of a column-major block lie far apart (reading all of them for each entry, in
  // level order, was measured slow), so they are solved one by one: shared out over the team, or
  // each by the level schedule when there are too few of them to go round.
  const bool levels = P && r.nt > 1 && P->worth_parallel && (L != dlayout::col || 2 * nc <= r.nt);
  const bool columns = L != dlayout::vec && nt > 1;
  auto alone = [&] {
    bool bad = false;
    seq(0, nc, bad);
    return !bad;
  };
  auto team = [&] {
    if (!levels) return column_parallel_t<L>(nc, nt, seq);
    if constexpr (L != dlayout::col) {
      return run_plan<Conj, Unit, L>(*P, r.rows.val, r.alpha, D, r.nt);
    } else {
      bool ok = true;
      for (int64_t c = 0; c < nc; ++c)
        ok &= run_plan<Conj, Unit, dlayout::vec>(*P, r.rows.val, r.alpha, {D.b + c * D.ldb, D.y + c * D.ldy, 0, 0, 1}, r.nt);
      return ok;
    }
  };
  if (!levels && !columns) return alone();
  if (!P) return team();
  // A team pays when it really runs together; on a loaded machine its barriers and joins wait for
  // descheduled threads. With a plan to keep them in, both ways are timed and the faster is run.
  const int slot = L == dlayout::vec ? 0 : 1;
  const bool use_team = choose_team(*P, slot);
  const double t0 = omp_get_wtime();
  const bool ok = use_team ? team() : alone();
  record_time(use_team ? P->t_team[slot] : P->t_alone[slot], (omp_get_wtime() - t0) / double(nc));
  return ok;
}

// Y = alpha * inv(op(T)) * B. Returns false when a non-unit diagonal entry is missing or zero
// (Y then holds infinities or NaNs in the rows that depend on it).
template <class T, class I> bool tri_solve(const solve_request<T, I>& r) {
  if (r.rows.n == 0 || r.rhs.ncols == 0) return true;
  auto by_layout = [&]<bool C, bool U>() {
    switch (r.layout) {
      case dlayout::vec: return tri_solve_t<C, U, dlayout::vec>(r);
      case dlayout::row: return tri_solve_t<C, U, dlayout::row>(r);
      default: return tri_solve_t<C, U, dlayout::col>(r);
    }
  };
  if (conjugates<T>(r.op))
    return r.unit ? by_layout.template operator()<true, true>() : by_layout.template operator()<true, false>();
  return r.unit ? by_layout.template operator()<false, true>() : by_layout.template operator()<false, false>();
}

}  // namespace quor::cpu
