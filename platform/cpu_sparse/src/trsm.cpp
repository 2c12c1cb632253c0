// trsm: C = alpha * inv(op(T)) * B for `columns` right-hand sides (levels.cpp).
#include "levels.hpp"

using namespace quor::cpu;

#define QS_TRSM(t, T, i, I)                                                                       \
  extern "C" sparse_status_t quor_sparse_##t##_trsm_##i(int op, T alpha, sparse_matrix* A,        \
      cpu_matrix_descr descr, int layout, const T* B, I columns, I ldb, T* C, I ldc) {            \
    QS_ENTER("quor_sparse_" #t "_trsm_" #i, op, A, descr, layout, B, columns, ldb, C, ldc);       \
    return guarded([&] {                                                                          \
      return solve_handle<T, I>(op, alpha, A, descr, layout, B, columns, ldb, C, ldc);            \
    });                                                                                           \
  }
QS_FOR_ALL(QS_TRSM)
