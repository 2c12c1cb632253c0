// The triangular solves on a handle: argument checks, the plan slots that optimize fills, and the
// choice of schedule (levels_solve.hpp).
#include "levels_solve.hpp"

namespace quor::cpu {

sparse_status_t prepare_solve(sparse_matrix& A, const Hint& h) {
  const int op = h.op;
  const cpu_matrix_descr descr = h.descr;
  if (!valid_op(op)) return invalid_value;
  if (sparse_status_t s = check_tri_descr(descr); s != ok) return s;
  if (A.rows != A.cols) return invalid_value;
  const bool lower = descr.mode == cpu_fill_lower;
  const bool transpose = op != cpu_op_non_transpose;
  auto build = [&]<class I>() -> sparse_status_t {
    Rows<float, I> R;  // structure only: the value type plays no part
    if (sparse_status_t s = rows_of(A, R); s != ok) return s;
    const int nt = Team().threads();
    auto* P = lazy<tri_plan<I>>(A, A.solve[solve_slot(lower, op)],
                                [&] { return build_plan(R, lower, transpose, nt); });
    return P ? ok : alloc_failed;
  };
  return A.width == IndexWidth::i4 ? build.template operator()<int32_t>()
                                   : build.template operator()<int64_t>();
}

template <class T, class I>
sparse_status_t solve_handle(int op, T alpha, sparse_matrix* A, cpu_matrix_descr descr, int layout,
                             const T* B, int64_t columns, int64_t ldb, T* C, int64_t ldc) {
  if (sparse_status_t s = check_handle<T, I>(A); s != ok) return s;
  if (!valid_op(op)) return invalid_value;
  if (sparse_status_t s = check_tri_descr(descr); s != ok) return s;
  const int64_t n = A->rows;
  if (layout != layout_vector) {
    if (!valid_layout(layout) || columns < 0) return invalid_value;
    if (!ld_ok(layout, n, columns, ldb) || !ld_ok(layout, n, columns, ldc)) return invalid_value;
  } else {
    columns = 1;
  }
  if ((!B || !C) && n > 0 && columns > 0) return not_initialized;
  if (A->rows != A->cols) return invalid_value;

  solve_request<T, I> r;
  if (sparse_status_t s = rows_of(*A, r.rows); s != ok) return s;
  r.op = op;
  r.lower = descr.mode == cpu_fill_lower;
  r.unit = descr.diag == cpu_diag_unit;
  r.alpha = alpha;
  r.layout = layout == layout_vector         ? dlayout::vec
             : layout == cpu_layout_row_major ? dlayout::row
                                              : dlayout::col;
  r.rhs = {B, C, ldb, ldc, columns};
  r.plan = static_cast<const tri_plan<I>*>(A->solve[solve_slot(r.lower, op)].get());
  Team team;
  r.nt = team.threads();
  r.nt_columns = team.threads_for((n + A->nnz) * columns);
  return tri_solve(r) ? ok : invalid_value;
}

#define QS_SOLVE_INST(t, T, i, I)                                                              \
  template sparse_status_t solve_handle<T, I>(int, T, sparse_matrix*, cpu_matrix_descr, int,   \
                                              const T*, int64_t, int64_t, T*, int64_t);
QS_FOR_ALL(QS_SOLVE_INST)

}  // namespace quor::cpu
