// do_order: sorts the caller's arrays in place, each row by column index, values moved along.
#include "rows.hpp"

#include <algorithm>
#include <numeric>
#include <omp.h>
#include <vector>

namespace quor::cpu {
namespace {

// Sorts the n entries (idx[k], val[k]) by idx; val may be null (structure only).
template <class T, class I>
void sort_row(I* idx, T* val, int64_t n, std::vector<int64_t>& order, std::vector<I>& ti,
              std::vector<T>& tv) {
  if (std::is_sorted(idx, idx + n)) return;
  if (n <= 32) {  // insertion sort
    for (int64_t a = 1; a < n; ++a) {
      const I key = idx[a];
      const T v = val ? val[a] : T{};
      int64_t b = a;
      for (; b > 0 && idx[b - 1] > key; --b) {
        idx[b] = idx[b - 1];
        if (val) val[b] = val[b - 1];
      }
      idx[b] = key;
      if (val) val[b] = v;
    }
    return;
  }
  order.resize(size_t(n));
  std::iota(order.begin(), order.end(), int64_t(0));
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return idx[a] < idx[b]; });
  ti.assign(idx, idx + n);
  for (int64_t k = 0; k < n; ++k) idx[k] = ti[size_t(order[size_t(k)])];
  if (val) {
    tv.assign(val, val + n);
    for (int64_t k = 0; k < n; ++k) val[k] = tv[size_t(order[size_t(k)])];
  }
}

template <class T, class I>
sparse_status_t order_csr(sparse_matrix& A) {
  const I* start = A.start<I>();
  const I* end = A.end<I>();
  I* idx = A.coli<I>();
  T* val = A.vals<T>();
  const int b = A.base;
  Team team;
  const int nt = team.threads_for(A.nnz * 4);
#pragma omp parallel num_threads(nt)
  {
    std::vector<int64_t> order;
    std::vector<I> ti;
    std::vector<T> tv;
#pragma omp for schedule(dynamic, 256)
    for (int64_t i = 0; i < A.rows; ++i) {
      const int64_t k = int64_t(start[i]) - b;
      sort_row(idx + k, val ? val + k : nullptr, int64_t(end[i]) - b - k, order, ti, tv);
    }
  }
  return ok;
}

// COO: entries ordered by row, then column; a stable counting sort by row, then rows by column.
template <class T, class I>
sparse_status_t order_coo(sparse_matrix& A) {
  const int64_t n = A.rows, nnz = A.nnz;
  I* r = A.rowi<I>();
  I* c = A.coli<I>();
  T* v = A.vals<T>();
  const int b = A.base;
  auto ptr = alloc_array<int64_t>(n + 1);
  auto tr = alloc_array<I>(nnz);
  auto tc = alloc_array<I>(nnz);
  owned<T> tv = v ? alloc_array<T>(nnz) : nullptr;
  if (!ptr || !tr || !tc || (v && !tv)) return alloc_failed;
  std::fill(ptr.get(), ptr.get() + n + 1, int64_t(0));
  for (int64_t k = 0; k < nnz; ++k) ++ptr[r[k] - b + 1];
  for (int64_t i = 0; i < n; ++i) ptr[i + 1] += ptr[i];
  for (int64_t k = 0; k < nnz; ++k) {
    const int64_t pos = ptr[r[k] - b]++;
    tr[pos] = r[k];
    tc[pos] = c[k];
    if (v) tv[pos] = v[k];
  }
  std::copy(tr.get(), tr.get() + nnz, r);
  std::copy(tc.get(), tc.get() + nnz, c);
  if (v) std::copy(tv.get(), tv.get() + nnz, v);
  // ptr[i] is now the end of row i
  std::vector<int64_t> order;
  std::vector<I> ti;
  std::vector<T> tvv;
  for (int64_t i = 0, k = 0; i < n; k = ptr[i], ++i)
    sort_row(c + k, v ? v + k : nullptr, ptr[i] - k, order, ti, tvv);
  return ok;
}

template <class T, class I>
sparse_status_t do_order(sparse_matrix* A) {
  if (!A) return not_initialized;
  if (A->width != index_width_of<I>) return invalid_value;
  if (A->vtype != value_type_of<T> && A->vtype != ValueType::none) return invalid_value;
  if (!A->col_indx) return not_initialized;  // a product whose structure is not there yet
  std::lock_guard<std::mutex> g(A->lock);   // the handle is the caller's alone; guards the slots
  const sparse_status_t s = A->format == Format::csr ? order_csr<T, I>(*A) : order_coo<T, I>(*A);
  if (s == ok) A->invalidate();  // positions moved: every derived structure is stale
  return s;
}

}  // namespace
}  // namespace quor::cpu

using namespace quor::cpu;

#define QS_ORDER(t, T, i, I)                                                           \
  extern "C" sparse_status_t quor_sparse_##t##_do_order_##i(sparse_matrix* A) {        \
    QS_ENTER("quor_sparse_" #t "_do_order_" #i, A);                                    \
    return guarded([&] { return do_order<T, I>(A); });                                 \
  }
QS_FOR_ALL(QS_ORDER)
