// Hints and optimize: what the caller expects to run, and the structures prepared for it.
#include "rows.hpp"

namespace quor::cpu {

// Stand-in until the solves provide their preparation.
__attribute__((weak)) sparse_status_t prepare_solve(sparse_matrix&, const Hint&) { return ok; }

namespace {

template <class I>
sparse_status_t add_hint(sparse_matrix* A, Hint h) {
  if (sparse_status_t s = check_handle<void, I>(A); s != ok) return s;
  if (!valid_op(h.op) || h.calls < 0) return invalid_value;
  if (h.kind == Hint::sm && (!valid_layout(h.layout) || h.columns < 0)) return invalid_value;
  const sparse_status_t d = h.kind == Hint::mv ? check_descr(h.descr) : check_tri_descr(h.descr);
  if (d != ok) return d;
  auto same = [&](const Hint& o) {
    return o.kind == h.kind && o.op == h.op && o.descr.type == h.descr.type &&
           (h.descr.type == cpu_matrix_general ||
            (o.descr.mode == h.descr.mode && o.descr.diag == h.descr.diag)) &&
           o.layout == h.layout && o.columns == h.columns;
  };
  for (int i = 0; i < A->nhints; ++i)
    if (same(A->hints[i])) {
      A->hints[i].calls += h.calls;
      return ok;
    }
  if (A->nhints == sparse_matrix::max_hints) return ok;  // enough to go on: the rest are dropped
  A->hints[A->nhints++] = h;
  return ok;
}

// Products with op 11/12: the scatter plan; a gather over the transposed structure when the
// caller's values it reads stay in cache; else, when scattering would touch too much memory, the
// transposed structure with its own copy of the values.
template <class I>
sparse_status_t prepare_product(sparse_matrix& A, const Hint& h) {
  Rows<unsigned char, I> R;
  if (sparse_status_t s = rows_of(A, R); s != ok) return s;  // COO: its row view
  if (h.op == cpu_op_non_transpose) return ok;
  const ScatterPlan* P = scatter_plan_of<I>(A);
  if (!P) return alloc_failed;
  if (!P->narrow) return make_transposed_values<I>(A);
  // One chunk runs on one thread. Complex values scatter straight into y there: the multiplies, not
  // the adds into y that wait on each other, bound the time, and it reads the least. Real values
  // gather faster (measured).
  const bool complex = A.vtype == ValueType::c || A.vtype == ValueType::z;
  if (A.vtype == ValueType::none || (P->chunks == 1 && complex)) return ok;
  return prefer_transposed<I>(A);
}

template <class I>
sparse_status_t optimize(sparse_matrix* A) {
  if (sparse_status_t s = check_handle<void, I>(A); s != ok) return s;
  if (!A->col_indx) return not_initialized;
  sparse_status_t result = ok;
  for (int i = 0; i < A->nhints; ++i) {
    const Hint& h = A->hints[i];
    const sparse_status_t s = h.kind == Hint::mv ? prepare_product<I>(*A, h) : prepare_solve(*A, h);
    if (s != ok && result == ok) result = s;  // the handle stays usable either way
  }
  return result;
}

}  // namespace
}  // namespace quor::cpu

using namespace quor::cpu;

#define QS_HINTS(i, I)                                                                           \
  extern "C" sparse_status_t quor_sparse_set_mv_hint_##i(sparse_matrix* A, int op,               \
      cpu_matrix_descr descr, I expected_calls) {                                                \
    QS_ENTER("quor_sparse_set_mv_hint_" #i, A, op, descr, expected_calls);                       \
    return guarded([&] { return add_hint<I>(A, {Hint::mv, op, descr, 0, 1, expected_calls}); }); \
  }                                                                                              \
  extern "C" sparse_status_t quor_sparse_set_sv_hint_##i(sparse_matrix* A, int op,               \
      cpu_matrix_descr descr, I expected_calls) {                                                \
    QS_ENTER("quor_sparse_set_sv_hint_" #i, A, op, descr, expected_calls);                       \
    return guarded([&] { return add_hint<I>(A, {Hint::sv, op, descr, 0, 1, expected_calls}); }); \
  }                                                                                              \
  extern "C" sparse_status_t quor_sparse_set_sm_hint_##i(sparse_matrix* A, int op,               \
      cpu_matrix_descr descr, int layout, I columns, I expected_calls) {                         \
    QS_ENTER("quor_sparse_set_sm_hint_" #i, A, op, descr, layout, columns, expected_calls);      \
    return guarded([&] {                                                                         \
      return add_hint<I>(A, {Hint::sm, op, descr, layout, columns, expected_calls});             \
    });                                                                                          \
  }                                                                                              \
  extern "C" sparse_status_t quor_sparse_optimize_##i(sparse_matrix* A) {                        \
    QS_ENTER("quor_sparse_optimize_" #i, A);                                                     \
    return guarded([&] { return optimize<I>(A); });                                              \
  }
QS_HINTS(i4, int32_t)
QS_HINTS(i8, int64_t)
