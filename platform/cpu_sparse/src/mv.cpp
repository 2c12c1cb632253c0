// mv and dotmv: y = alpha * op(M) * x + beta * y (and the dot product of x with the new y).
#include "spmv.hpp"

namespace quor::cpu {
namespace {

// Checks shared by mv and dotmv, in order: handle, op, arrays, descriptor.
template <class T, class I>
sparse_status_t check_mv(const sparse_matrix* A, int op, cpu_matrix_descr descr, const T* x,
                         const T* y) {
  if (sparse_status_t s = check_handle<T, I>(A); s != ok) return s;
  if (!valid_op(op)) return invalid_value;
  // arrays of zero length may be null
  if ((!x && op_cols(*A, op) > 0) || (!y && op_rows(*A, op) > 0)) return not_initialized;
  return check_descr(descr);
}

template <class T, class I>
sparse_status_t mv(int op, T alpha, sparse_matrix& A, cpu_matrix_descr descr, const T* x, T beta,
                   T* y) {
  const int64_t m = op_rows(A, op);
  if (alpha == T(0) || A.rows == 0 || A.cols == 0) {
    scale(y, m, beta);
    return ok;
  }
  const Team team(A.nnz + A.rows);
  const Filter f = filter_of(descr);
  const int nt = team.threads();
  if (op == cpu_op_non_transpose) {
    Rows<T, I> R;
    if (sparse_status_t s = rows_of(A, R); s != ok) return s;
    gather_product(R, alpha, x, beta, y, f, false, nt);
    return ok;
  }
  const bool conj = conjugates<T>(op);
  if (Rows<T, I> Tp; preferred_transposed_of(A, Tp) == ok) {
    gather_product(Tp, alpha, x, beta, y, f.flipped(), conj, nt);
    return ok;
  }
  {
    Rows<T, I> Tv;
    std::shared_lock<std::shared_mutex> hold;
    if (transposed_values_of(A, Tv, hold, nt) == ok) {
      gather_product(Tv, alpha, x, beta, y, f.flipped(), conj, nt);
      return ok;
    }
  }
  Rows<T, I> R;
  if (sparse_status_t s = rows_of(A, R); s != ok) return s;
  if (nt > 1) {
    const ScatterPlan* P = scatter_plan_of<I>(A);
    if (P && scatter_fits(A, *P, sizeof(T), 1)) {
      ScatterScratch<T> buf(*P, P->total);
      if (buf.get()) {
        scatter_product(R, *P, buf.get(), alpha, x, beta, y, f, conj, nt);
        return ok;
      }
    }
    Rows<T, I> Tr;
    if (transposed_of(A, Tr) == ok) {
      gather_product(Tr, alpha, x, beta, y, f.flipped(), conj, nt);
      return ok;
    }
  }
  scatter_direct(R, alpha, x, beta, y, f, conj);
  return ok;
}

// sum of x[i] * y[i] over n elements, without conjugation
template <class T>
T dot(const T* x, const T* y, int64_t n, int threads) {
  if (threads <= 1) {
    T s{};
    for (int64_t i = 0; i < n; ++i) s += x[i] * y[i];
    return s;
  }
  T part[max_team] = {};
  const int nt = std::min(threads, max_team);
#pragma omp parallel num_threads(nt)
  {
    const int t = omp_get_thread_num(), p = omp_get_num_threads();
    T s{};
    for (int64_t i = n * t / p; i < n * (t + 1) / p; ++i) s += x[i] * y[i];
    part[t] = s;
  }
  T s{};
  for (int t = 0; t < nt; ++t) s += part[t];
  return s;
}

template <class T, class I>
sparse_status_t dotmv(int op, T alpha, sparse_matrix& A, cpu_matrix_descr descr, const T* x,
                      T beta, T* y, T* d) {
  if (sparse_status_t s = mv<T, I>(op, alpha, A, descr, x, beta, y); s != ok) return s;
  // x and y have the lengths of op(M)'s columns and rows; the sum runs over the shorter.
  const int64_t n = std::min(op_rows(A, op), op_cols(A, op));
  const Team team(n / 8);
  *d = dot(x, y, n, team.threads());
  return ok;
}

}  // namespace
}  // namespace quor::cpu

using namespace quor::cpu;

#define QS_MV(t, T, i, I)                                                                        \
  extern "C" sparse_status_t quor_sparse_##t##_mv_##i(int op, T alpha, sparse_matrix* A,         \
      cpu_matrix_descr descr, const T* x, T beta, T* y) {                                        \
    QS_ENTER("quor_sparse_" #t "_mv_" #i, op, A, descr, x, y);                                   \
    return guarded([&] {                                                                         \
      if (sparse_status_t s = check_mv<T, I>(A, op, descr, x, y); s != ok) return s;             \
      return mv<T, I>(op, alpha, *A, descr, x, beta, y);                                         \
    });                                                                                          \
  }                                                                                              \
  extern "C" sparse_status_t quor_sparse_##t##_dotmv_##i(int op, T alpha, sparse_matrix* A,      \
      cpu_matrix_descr descr, const T* x, T beta, T* y, T* d) {                                  \
    QS_ENTER("quor_sparse_" #t "_dotmv_" #i, op, A, descr, x, y, d);                             \
    return guarded([&] {                                                                         \
      if (sparse_status_t s = check_mv<T, I>(A, op, descr, x, y); s != ok) return s;             \
      if (!d) return sparse_status_t(not_initialized);                                           \
      return dotmv<T, I>(op, alpha, *A, descr, x, beta, y, d);                                   \
    });                                                                                          \
  }
QS_FOR_ALL(QS_MV)
