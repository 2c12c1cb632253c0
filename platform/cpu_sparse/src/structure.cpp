// Structures derived from a handle for the products: COO row views, the transposed structure, the
// nnz-balanced row partition and the scatter plan.
#include "rows.hpp"

#include <algorithm>
#include <omp.h>

namespace quor::cpu {
namespace {

// Rows of COO entries: a counting sort by row, stable, so that entries of one row keep their order.
template <class I>
serv_ptr<RowView<I>> build_row_view(const sparse_matrix& A) {
  auto v = serv_new<RowView<I>>();
  if (!v) return nullptr;
  const int64_t n = A.rows, nnz = A.nnz;
  const I* r = A.rowi<I>();
  const I* c = A.coli<I>();
  const int b = A.base;
  v->n = n;
  v->ptr = alloc_array<I>(n + 1);
  if (!v->ptr) return nullptr;
  I* ptr = v->ptr.get();
  std::fill(ptr, ptr + n + 1, I(0));
  bool in_order = true;
  for (int64_t k = 0; k < nnz; ++k) {
    ++ptr[r[k] - b + 1];
    if (k > 0 && r[k] < r[k - 1]) in_order = false;
  }
  for (int64_t i = 0; i < n; ++i) ptr[i + 1] += ptr[i];
  if (in_order) return v;
  v->idx = alloc_array<I>(nnz);
  v->perm = alloc_array<I>(nnz);
  auto fill = alloc_array<I>(n);
  if (!v->idx || !v->perm || !fill) return nullptr;
  std::copy(ptr, ptr + n, fill.get());
  for (int64_t k = 0; k < nnz; ++k) {
    I pos = fill[r[k] - b]++;
    v->idx[pos] = c[k];
    v->perm[pos] = I(k);
  }
  return v;
}

// The transposed structure of a row view: a counting sort by column.
template <class T, class I>
serv_ptr<Transposed<I>> build_transposed(const Rows<T, I>& R) {
  auto t = serv_new<Transposed<I>>();
  if (!t) return nullptr;
  const int64_t m = R.ncols;
  t->ptr = alloc_array<I>(m + 1);
  t->idx = alloc_array<I>(R.nnz);
  t->perm = alloc_array<I>(R.nnz);
  auto fill = alloc_array<I>(m);
  if (!t->ptr || !t->idx || !t->perm || !fill) return nullptr;
  I* ptr = t->ptr.get();
  std::fill(ptr, ptr + m + 1, I(0));
  for (int64_t i = 0; i < R.n; ++i)
    for (int64_t k = row_begin(R, i); k < row_end(R, i); ++k) ++ptr[R.idx[k] - R.ibase + 1];
  for (int64_t j = 0; j < m; ++j) ptr[j + 1] += ptr[j];
  std::copy(ptr, ptr + m, fill.get());
  for (int64_t i = 0; i < R.n; ++i)
    for (int64_t k = row_begin(R, i); k < row_end(R, i); ++k) {
      I pos = fill[R.idx[k] - R.ibase]++;
      t->idx[pos] = I(i);
      t->perm[pos] = R.perm ? R.perm[k] : I(k);
    }
  return t;
}

template <class T, class I>
serv_ptr<ScatterPlan> build_scatter_plan(const Rows<T, I>& R) {
  auto p = serv_new<ScatterPlan>();
  if (!p) return nullptr;
  // fixed by the machine, not by the caller's current team, so that the plan serves every call
  int chunks = int(std::clamp<int64_t>(R.nnz / 16384, 1, std::min(omp_get_num_procs(), max_team)));
  p->chunks = chunks;
  p->split = alloc_array<int64_t>(chunks + 1);
  p->lo = alloc_array<int64_t>(chunks);
  p->hi = alloc_array<int64_t>(chunks);
  p->off = alloc_array<int64_t>(chunks + 1);
  if (!p->split || !p->lo || !p->hi || !p->off) return nullptr;
  split_rows(R, chunks, p->split.get());
  Team team;
  const int nt = std::min(chunks, team.threads_for(R.nnz));
  on_team(nt, [&](int) {
#pragma omp for schedule(static, 1)
    for (int c = 0; c < chunks; ++c) {
      int64_t lo = R.ncols, hi = 0;
      for (int64_t i = p->split[c]; i < p->split[c + 1]; ++i)
        for (int64_t k = row_begin(R, i); k < row_end(R, i); ++k) {
          int64_t j = R.idx[k] - R.ibase;
          lo = j < lo ? j : lo;
          hi = j + 1 > hi ? j + 1 : hi;
        }
      if (hi <= lo) lo = hi = 0;
      p->lo[c] = lo;
      p->hi[c] = hi;
    }
  });
  p->off[0] = 0;
  for (int c = 0; c < chunks; ++c) p->off[c + 1] = p->off[c] + (p->hi[c] - p->lo[c]);
  p->total = p->off[chunks];
  p->narrow = p->total <= 2 * R.ncols;  // one chunk is always narrow
  return p;
}

}  // namespace

template <class T, class I>
void split_rows(const Rows<T, I>& R, int parts, int64_t* split) {
  split[0] = 0;
  split[parts] = R.n;
  if (R.n == 0) {
    for (int p = 1; p < parts; ++p) split[p] = 0;
    return;
  }
  const int64_t first = R.start[0], total = int64_t(R.end[R.n - 1]) - first;
  for (int p = 1; p < parts; ++p) {
    int64_t target = first + total * p / parts;
    // first row that starts at or after the target
    const I* s = std::lower_bound(R.start, R.start + R.n, I(target));
    int64_t r = s - R.start;
    split[p] = std::clamp(r, split[p - 1], R.n);
  }
}

template <class T, class I>
sparse_status_t coo_rows_of(sparse_matrix& A, Rows<T, I>& R) {
  R.n = A.rows;
  R.ncols = A.cols;
  R.val = A.vals<T>();
  R.nnz = A.nnz;
  auto* v = lazy<RowView<I>>(A, A.row_view, [&] { return build_row_view<I>(A); });
  if (!v) return alloc_failed;
  R.start = v->ptr.get();
  R.end = v->ptr.get() + 1;
  R.pbase = 0;
  R.idx = v->idx ? v->idx.get() : A.coli<I>();
  R.ibase = A.base;
  R.perm = v->perm.get();
  return ok;
}

template <class T, class I>
sparse_status_t transposed_of(sparse_matrix& A, Rows<T, I>& out) {
  Rows<T, I> R;
  if (sparse_status_t s = rows_of(A, R); s != ok) return s;
  auto* t = lazy<Transposed<I>>(A, A.transposed, [&] { return build_transposed(R); });
  if (!t) return alloc_failed;
  out.n = A.cols;
  out.ncols = A.rows;
  out.start = t->ptr.get();
  out.end = t->ptr.get() + 1;
  out.pbase = 0;
  out.idx = t->idx.get();
  out.ibase = 0;
  out.val = A.vals<T>();
  out.perm = t->perm.get();
  out.nnz = A.nnz;
  return ok;
}

template <class T, class I>
sparse_status_t preferred_transposed_of(sparse_matrix& A, Rows<T, I>& out) {
  {
    std::lock_guard g(A.lock);
    auto* t = static_cast<Transposed<I>*>(A.transposed.get());
    if (!t || !t->preferred.load(std::memory_order_relaxed)) return not_supported;
  }
  return transposed_of(A, out);
}

template <class I>
sparse_status_t prefer_transposed(sparse_matrix& A) {
  Rows<unsigned char, I> R;  // structure only
  if (sparse_status_t s = rows_of(A, R); s != ok) return s;
  // Long rows scatter at little cost per row; beyond the team's own caches the gather's reads
  // through perm then cost more than the scatter's buffers (measured; short rows gather better).
  const bool long_rows = R.nnz >= 8 * R.n;
  if (long_rows && double(R.nnz) * double(value_size(A.vtype) + sizeof(I)) > cached_bytes / 4) return ok;
  // the mean span of each column's positions in the caller's arrays: the values that one row of
  // the transposed gather touches
  owned<int64_t> lo = alloc_array<int64_t>(R.ncols), hi = alloc_array<int64_t>(R.ncols);
  if (!lo || !hi) return alloc_failed;
  std::fill(lo.get(), lo.get() + R.ncols, R.nnz);
  std::fill(hi.get(), hi.get() + R.ncols, int64_t(-1));
  for (int64_t i = 0; i < R.n; ++i)
    for (int64_t k = row_begin(R, i); k < row_end(R, i); ++k) {
      const int64_t j = R.idx[k] - R.ibase, pos = R.perm ? int64_t(R.perm[k]) : k;
      lo[j] = std::min(lo[j], pos);
      hi[j] = std::max(hi[j], pos);
    }
  double span = 0;
  for (int64_t j = 0; j < R.ncols; ++j) span += hi[j] >= lo[j] ? double(hi[j] - lo[j] + 1) : 0.0;
  // bytes: a quarter of a core's own cache, which also holds the structure and x (measured: at
  // 700 KiB a stencil's gather runs below its scatter)
  constexpr double window = 256.0 * 1024;
  if (R.ncols == 0 || span / double(R.ncols) * double(value_size(A.vtype)) > window) return ok;
  Rows<unsigned char, I> Tr;
  if (sparse_status_t s = transposed_of(A, Tr); s != ok) return s;
  std::lock_guard g(A.lock);
  static_cast<Transposed<I>*>(A.transposed.get())->preferred.store(true, std::memory_order_relaxed);
  return ok;
}

template <class I>
const ScatterPlan* scatter_plan_of(sparse_matrix& A) {
  Rows<unsigned char, I> R;  // structure only
  if (rows_of(A, R) != ok) return nullptr;
  return lazy<ScatterPlan>(A, A.scatter_plan, [&] { return build_scatter_plan(R); });
}

#define QS_STRUCT_INST(t, T, i, I)                                              \
  template sparse_status_t coo_rows_of<T, I>(sparse_matrix&, Rows<T, I>&);      \
  template sparse_status_t transposed_of<T, I>(sparse_matrix&, Rows<T, I>&);    \
  template sparse_status_t preferred_transposed_of<T, I>(sparse_matrix&, Rows<T, I>&); \
  template void split_rows<T, I>(const Rows<T, I>&, int, int64_t*);
QS_FOR_ALL(QS_STRUCT_INST)
QS_STRUCT_INST(b, unsigned char, i4, int32_t)  // structure only: hints and optimize
QS_STRUCT_INST(b, unsigned char, i8, int64_t)
template const ScatterPlan* scatter_plan_of<int32_t>(sparse_matrix&);
template sparse_status_t prefer_transposed<int32_t>(sparse_matrix&);
template sparse_status_t prefer_transposed<int64_t>(sparse_matrix&);
template const ScatterPlan* scatter_plan_of<int64_t>(sparse_matrix&);

}  // namespace quor::cpu
