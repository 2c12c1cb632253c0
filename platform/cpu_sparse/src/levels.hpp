// Level-set (wavefront) analysis of a sparse triangle for the triangular solves.
//
// A plan holds the strict part of the effective triangle op(T) (T itself for op 10, its transpose
// for op 11/12) as a compact CSR in row order, each row's latest dependency last, and the rows in
// level order: rows of one level depend only on rows of earlier levels, so a level is solved in
// parallel (from a copy of the rows stored in level order) and levels follow each other behind a
// barrier; a sequential solve walks the rows in order. The plan keeps positions into the caller's
// value array, never values, so that later value changes are seen. Consecutive narrow levels form
// one serial stage run by one thread; when the parallel schedule would not beat a sequential solve
// the plan says so.
#pragma once

#include "rows.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace quor::cpu {

struct plan_stage {
  int64_t begin, end;  // level-order row range
  bool parallel;
};

// The plan of one triangle and direction (a handle's solve slot).
template <class I> struct tri_plan : Derived {
  int64_t n = 0, levels = 0;
  bool lower = true;            // op(T) is lower: solved in increasing row order
  bool dup_diag = false;        // a row holds its diagonal twice: the plan is not used
  bool worth_parallel = false;  // the staged schedule beats a sequential solve
  bool contiguous = false;      // each row's entries sit at consecutive value positions, in order
  owned<I> ptr;                 // n + 1: strict entries of each row
  owned<I> col;                 // zero-based column of each strict entry
  owned<I> pos;                 // its position in the caller's value array (not contiguous)
  owned<I> vbase;               // contiguous: entry k of row i has the value val[vbase[i] + k]
  owned<I> dpos;                // position of each row's diagonal, -1 when absent
  owned<I> row;                 // level order -> row
  // The same rows stored in level order (row q of them is row[q]): a thread's share of a level
  // then streams through them instead of jumping over the whole matrix. lptr is always built (the
  // work of the stages); the others only when the staged schedule is kept.
  owned<I> lptr, lcol, lpos, lvbase, ldpos;
  std::vector<plan_stage> stages;
  // Measured seconds per right-hand side of a solve by the team (level schedule, or blocks of
  // columns) and by one thread, for one vector [0] and for blocks [1]; 0 until measured.
  // Concurrent solves update them unordered.
  mutable std::atomic<double> t_team[2] = {0.0, 0.0}, t_alone[2] = {0.0, 0.0};
  mutable std::atomic<int64_t> calls{0};

  // Work of level-order rows [0, q): their strict entries and one per row.
  int64_t work(int64_t q) const { return int64_t(lptr[q]) + q; }
};

// A plan's rows in one storage order: row k has the strict entries [ptr[k], ptr[k + 1]).
template <class I> struct tri_rows {
  const I *ptr, *col, *pos, *vbase, *dpos;
};
template <class I> tri_rows<I> natural_rows(const tri_plan<I>& P) {
  return {P.ptr.get(), P.col.get(), P.pos.get(), P.vbase.get(), P.dpos.get()};
}
template <class I> tri_rows<I> level_rows(const tri_plan<I>& P) {
  return {P.lptr.get(), P.lcol.get(), P.lpos.get(), P.lvbase.get(), P.ldpos.get()};
}

// Whether a solve runs on the team: the faster as measured on this machine and load, the other
// way now and then (the more rarely the slower it was) to follow changes.
template <class I> bool choose_team(const tri_plan<I>& P, int slot) {
  const double tt = P.t_team[slot].load(std::memory_order_relaxed);
  const double ta = P.t_alone[slot].load(std::memory_order_relaxed);
  if (tt == 0) return true;
  if (ta == 0) return false;
  const int64_t c = P.calls.fetch_add(1, std::memory_order_relaxed);
  const bool team_faster = tt <= ta;
  const double ratio = team_faster ? ta / tt : tt / ta;
  const int64_t period = std::clamp<int64_t>(int64_t(16 * ratio), 16, 4096);
  return team_faster != (c % period == period - 1);
}

inline void record_time(std::atomic<double>& t, double seconds) {
  const double old = t.load(std::memory_order_relaxed);
  t.store(old == 0 ? seconds : 0.5 * (old + seconds), std::memory_order_relaxed);
}

// Tuning of the stage schedule, in units of "one strict entry or one row".
struct plan_tuning {
  int64_t barrier_cost = 3000;  // one barrier of the whole team
  int64_t min_level_work = 6000;
  double min_gain = 1.15;       // the parallel schedule must be this much faster
};

// Builds the plan of op(T) where T is the lower (lower == true) or upper triangle of the matrix
// of R (square); transpose selects op 11/12. O(nnz + n), sequential. nt: the team size to plan
// for. Null when memory runs out.
template <class T, class I>
serv_ptr<tri_plan<I>> build_plan(const Rows<T, I>& R, bool lower, bool transpose, int nt,
                                 const plan_tuning& tune = {}) {
  auto P = serv_new<tri_plan<I>>();
  if (!P) return nullptr;
  const int64_t n = std::min(R.n, R.ncols);
  P->n = n;
  // op(T) is lower exactly when T is lower and not transposed or upper and transposed. An entry
  // (r, c) of T is (c, r) of T^T.
  const bool eff_lower = lower != transpose;
  P->lower = eff_lower;
  auto keep = [&](int64_t r, int64_t c) { return c >= 0 && c < n && (lower ? c < r : c > r); };
  auto each = [&](auto&& f) {
    for (int64_t r = 0; r < n; ++r)
      for (int64_t k = row_begin(R, r), e = row_end(R, r); k < e; ++k)
        f(r, int64_t(R.idx[k]) - R.ibase, R.perm ? int64_t(R.perm[k]) : k);
  };
  P->ptr = alloc_array<I>(n + 1);
  P->dpos = alloc_array<I>(n);
  if (!P->ptr || !P->dpos) return nullptr;
  I* ptr = P->ptr.get();
  I* dpos = P->dpos.get();
  std::fill(ptr, ptr + n + 1, I(0));
  std::fill(dpos, dpos + n, I(-1));
  each([&](int64_t r, int64_t c, int64_t p) {
    if (r == c) {
      if (dpos[r] >= 0) P->dup_diag = true;
      dpos[r] = I(p);
    } else if (keep(r, c)) {
      ++ptr[(transpose ? c : r) + 1];
    }
  });
  if (P->dup_diag) return P;
  for (int64_t i = 0; i < n; ++i) ptr[i + 1] += ptr[i];
  const int64_t m = ptr[n];
  P->col = alloc_array<I>(m);
  P->pos = alloc_array<I>(m);
  P->row = alloc_array<I>(n);
  P->lptr = alloc_array<I>(n + 1);
  if (!P->col || !P->pos || !P->row || !P->lptr) return nullptr;
  I* col = P->col.get();
  I* pos = P->pos.get();
  {
    // Each row's latest dependency in solve order (largest column of a lower row, smallest of an
    // upper one) goes last: a sequential solve sums the others while that one is computed.
    std::vector<I> fill(ptr, ptr + n);
    each([&](int64_t r, int64_t c, int64_t p) {
      if (r == c || !keep(r, c)) return;
      const int64_t er = transpose ? c : r;
      const I k = fill[er]++;
      col[k] = I(transpose ? r : c);
      pos[k] = I(p);
      if (k > ptr[er] && (eff_lower ? col[k - 1] > col[k] : col[k - 1] < col[k])) {
        std::swap(col[k - 1], col[k]);
        std::swap(pos[k - 1], pos[k]);
      }
    });
  }
  // Rows stored in order (sorted op-10 rows): a solve reads the values straight, with one offset
  // per row instead of a position per entry.
  P->contiguous = true;
  for (int64_t i = 0; i < n && P->contiguous; ++i)
    for (I k = ptr[i] + 1; k < ptr[i + 1]; ++k)
      if (pos[k] != pos[k - 1] + 1) {
        P->contiguous = false;
        break;
      }
  if (P->contiguous) {
    P->vbase = alloc_array<I>(n);
    if (!P->vbase) return nullptr;
    for (int64_t i = 0; i < n; ++i) P->vbase[i] = ptr[i] < ptr[i + 1] ? I(pos[ptr[i]] - ptr[i]) : I(0);
  }
  // Levels: a row's level is one more than the deepest row it reads.
  std::vector<I> lev(static_cast<size_t>(n), I(0));
  int64_t depth = 0;
  auto level_of = [&](int64_t i) {
    I l = 0;
    for (I k = ptr[i]; k < ptr[i + 1]; ++k) l = std::max<I>(l, lev[col[k]] + 1);
    lev[i] = l;
    depth = std::max<int64_t>(depth, l + 1);
  };
  if (eff_lower)
    for (int64_t i = 0; i < n; ++i) level_of(i);
  else
    for (int64_t i = n; i-- > 0;) level_of(i);
  P->levels = depth;
  std::vector<int64_t> lptr(size_t(depth) + 1, 0);
  for (int64_t i = 0; i < n; ++i) ++lptr[lev[i] + 1];
  for (int64_t l = 0; l < depth; ++l) lptr[l + 1] += lptr[l];
  {
    // Within a level keep the order of the solve direction (locality).
    std::vector<int64_t> at(lptr.begin(), lptr.end() - 1);
    if (eff_lower)
      for (int64_t i = 0; i < n; ++i) P->row[at[lev[i]]++] = I(i);
    else
      for (int64_t i = n; i-- > 0;) P->row[at[lev[i]]++] = I(i);
  }
  I* qptr = P->lptr.get();
  qptr[0] = 0;
  for (int64_t q = 0; q < n; ++q) {
    const I i = P->row[q];
    qptr[q + 1] = qptr[q] + (ptr[i + 1] - ptr[i]);
  }
  // Stages: a level with enough work to share runs in parallel; runs of narrow levels run on one
  // thread. The schedule is kept only when its estimated time clearly beats the sequential one.
  const int64_t total = P->work(n);
  int64_t est = 0;
  for (int64_t l = 0; l < depth; ++l) {
    const int64_t b = lptr[l], e = lptr[l + 1];
    const int64_t w = P->work(e) - P->work(b);
    const bool par = nt > 1 && w >= tune.min_level_work && (e - b) >= 2 * nt;
    if (!par && !P->stages.empty() && !P->stages.back().parallel) {
      P->stages.back().end = e;
      est += w;
      continue;
    }
    P->stages.push_back({b, e, par});
    est += (par ? w / nt : w) + tune.barrier_cost;
  }
  P->worth_parallel = nt > 1 && double(est) * tune.min_gain < double(total);
  if (P->worth_parallel) {
    P->lcol = alloc_array<I>(m);
    P->ldpos = alloc_array<I>(n);
    if (P->contiguous) P->lvbase = alloc_array<I>(n);
    else P->lpos = alloc_array<I>(m);
    if (!P->lcol || !P->ldpos || !(P->contiguous ? P->lvbase : P->lpos)) return nullptr;
    for (int64_t q = 0; q < n; ++q) {
      const I i = P->row[q];
      std::copy(col + ptr[i], col + ptr[i + 1], P->lcol.get() + qptr[q]);
      if (P->contiguous) P->lvbase[q] = ptr[i] < ptr[i + 1] ? I(int64_t(P->vbase[i]) + ptr[i] - qptr[q]) : I(0);
      else std::copy(pos + ptr[i], pos + ptr[i + 1], P->lpos.get() + qptr[q]);
      P->ldpos[q] = dpos[i];
    }
  }
  if (P->contiguous) P->pos.reset();
  return P;
}

// Splits the level-order rows [b, e) into nt parts of about equal work; part t is returned.
template <class I>
inline void split_by_work(const tri_plan<I>& P, int64_t b, int64_t e, int nt, int t, int64_t& pb,
                          int64_t& pe) {
  const int64_t w0 = P.work(b), w = P.work(e) - w0;
  auto find = [&](int part) -> int64_t {
    if (part <= 0) return b;
    if (part >= nt) return e;
    const int64_t target = w0 + w * part / nt;
    int64_t lo = b, hi = e;  // first p with work(p) >= target
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (P.work(mid) < target) lo = mid + 1; else hi = mid;
    }
    return lo;
  };
  pb = find(t);
  pe = find(t + 1);
}

// Index of a handle's solve slot for a triangle and an operation.
inline int solve_slot(bool lower, int op) { return (lower ? 0 : 2) + (op == cpu_op_non_transpose ? 0 : 1); }

// Builds (once) the plan that optimize prepares for a solve hint (set_sv_hint, set_sm_hint); ok
// also when the solves will stay sequential. Defined in levels.cpp; called by optimize.
sparse_status_t prepare_solve(sparse_matrix& A, const Hint& h);

// C = alpha * inv(op(T)) * B, with all argument checks: layout 0 is one vector (trsv; columns,
// ldb and ldc are not read), else cpu_layout_*. Defined in levels.cpp for every T and I.
inline constexpr int layout_vector = 0;
template <class T, class I>
sparse_status_t solve_handle(int op, T alpha, sparse_matrix* A, cpu_matrix_descr descr, int layout,
                             const T* B, int64_t columns, int64_t ldb, T* C, int64_t ldc);

}  // namespace quor::cpu
