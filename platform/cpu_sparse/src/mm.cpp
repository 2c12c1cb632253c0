// mm: C = alpha * op(M) * B + beta * C for dense B and C in either layout.
#include "spmm.hpp"

namespace quor::cpu {
namespace {

// In order: handle, op, layout, columns, descriptor, arrays, leading dimensions.
template <class T, class I>
sparse_status_t check_mm(const sparse_matrix* A, int op, cpu_matrix_descr descr, int layout,
                         const T* B, int64_t columns, int64_t ldb, const T* C, int64_t ldc) {
  if (sparse_status_t s = check_handle<T, I>(A); s != ok) return s;
  if (!valid_op(op) || !valid_layout(layout) || columns < 0) return invalid_value;
  if (sparse_status_t s = check_descr(descr); s != ok) return s;
  const int64_t brows = op_cols(*A, op), crows = op_rows(*A, op);
  if ((!B && brows * columns > 0) || (!C && crows * columns > 0)) return not_initialized;
  if (!ld_ok(layout, brows, columns, ldb) || !ld_ok(layout, crows, columns, ldc))
    return invalid_value;
  return ok;
}

// The gather product. When the rows of the matrix reach far apart (not banded), consecutive entries
// read rows of B far apart: a column-major B of several columns is first packed row-major, so that
// each entry reads one contiguous row of B instead of one element from each of `ncol` columns, and
// the rows of a B larger than the caches are fetched ahead of the entries.
template <class T, class I>
void gather_mm_packed(sparse_matrix& A, const Rows<T, I>& R, T alpha, const Dense<const T>& B, int64_t brows,
                      int64_t ncol, T beta, const Dense<T>& C, Filter f, bool conj, int nt) {
  const bool large = brows * ncol * int64_t(sizeof(T)) > fetch_ahead_bytes;
  const ScatterPlan* P = ncol > 1 && (B.cs != 1 || large) ? scatter_plan_of<I>(A) : nullptr;
  const bool scattered = P && !P->narrow;
  if (scattered && B.cs != 1) {
    // the plan's kept scratch, within the budget: a fresh block per call costs a page fault per page
    const int64_t n = brows * ncol;
    ScatterScratch<T> packed(*P, n, double(n) * double(sizeof(T)) <= scratch_budget(A, sizeof(T)));
    if (T* p = packed.get()) {
      constexpr int64_t tile = 16;
      on_team(nt, [&](int) {
#pragma omp for schedule(static)
        for (int64_t r0 = 0; r0 < brows; r0 += tile)
          for (int64_t c = 0; c < ncol; ++c)
            for (int64_t r = r0; r < std::min(brows, r0 + tile); ++r) p[r * ncol + c] = B.at(r, c);
      });
      gather_mm(R, alpha, Dense<const T>{p, ncol, 1}, ncol, beta, C, f, conj, nt, large);
      return;
    }
  }
  gather_mm(R, alpha, B, ncol, beta, C, f, conj, nt, scattered && large);
}

template <class T, class I>
sparse_status_t mm(int op, T alpha, sparse_matrix& A, cpu_matrix_descr descr, int layout,
                   const T* Bp, int64_t ncol, int64_t ldb, T beta, T* Cp, int64_t ldc) {
  const Dense<const T> B = dense(Bp, layout, ldb);
  const Dense<T> C = dense(Cp, layout, ldc);
  const int64_t m = op_rows(A, op);
  if (ncol == 0 || m == 0) return ok;
  if (alpha == T(0) || A.rows == 0 || A.cols == 0) {
    for (int64_t c = 0; c < ncol; ++c)
      for (int64_t r = 0; r < m; ++r) C.at(r, c) = beta == T(0) ? T(0) : beta * C.at(r, c);
    return ok;
  }
  // a unit of work is one entry of mv; an entry times four contiguous columns costs about as much
  // (a small product runs on the caller's thread without joining the count of callers)
  const Team team((A.nnz + A.rows) * ((ncol + 3) / 4));
  const Filter f = filter_of(descr);
  const int nt = team.threads();
  Rows<T, I> R;
  if (sparse_status_t s = rows_of(A, R); s != ok) return s;
  if (op == cpu_op_non_transpose) {
    gather_mm_packed(A, R, alpha, B, A.cols, ncol, beta, C, f, false, nt);
    return ok;
  }
  const bool conj = conjugates<T>(op);
  {
    Rows<T, I> Tv;
    std::shared_lock<std::shared_mutex> hold;
    if (transposed_values_of(A, Tv, hold, nt) == ok) {
      gather_mm_packed(A, Tv, alpha, B, A.rows, ncol, beta, C, f.flipped(), conj, nt);
      return ok;
    }
  }
  if (nt > 1) {
    const ScatterPlan* P = scatter_plan_of<I>(A);
    if (P && scatter_fits(A, *P, sizeof(T), ncol)) {
      ScatterScratch<T> buf(*P, P->total * ncol);
      if (buf.get()) {
        scatter_mm(R, *P, buf.get(), alpha, B, ncol, beta, C, f, conj, nt);
        return ok;
      }
    }
    Rows<T, I> Tr;
    if (transposed_of(A, Tr) == ok) {
      gather_mm_packed(A, Tr, alpha, B, A.rows, ncol, beta, C, f.flipped(), conj, nt);
      return ok;
    }
  }
  scatter_mm_direct(R, alpha, B, ncol, beta, C, f, conj);
  return ok;
}

}  // namespace
}  // namespace quor::cpu

using namespace quor::cpu;

#define QS_MM(t, T, i, I)                                                                        \
  extern "C" sparse_status_t quor_sparse_##t##_mm_##i(int op, T alpha, sparse_matrix* A,         \
      cpu_matrix_descr descr, int layout, const T* B, I columns, I ldb, T beta, T* C, I ldc) {   \
    QS_ENTER("quor_sparse_" #t "_mm_" #i, op, A, descr, layout, B, columns, ldb, C, ldc);        \
    return guarded([&] {                                                                         \
      if (sparse_status_t s = check_mm<T, I>(A, op, descr, layout, B, columns, ldb, C, ldc);     \
          s != ok)                                                                               \
        return s;                                                                                \
      return mm<T, I>(op, alpha, *A, descr, layout, B, columns, ldb, beta, C, ldc);              \
    });                                                                                          \
  }
QS_FOR_ALL(QS_MM)
