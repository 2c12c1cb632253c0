// trsv: y = alpha * inv(op(T)) * x (levels.cpp).
#include "levels.hpp"

using namespace quor::cpu;

#define QS_TRSV(t, T, i, I)                                                                       \
  extern "C" sparse_status_t quor_sparse_##t##_trsv_##i(int op, T alpha, sparse_matrix* A,        \
                                                       cpu_matrix_descr descr, const T* x, T* y) { \
    QS_ENTER("quor_sparse_" #t "_trsv_" #i, op, A, descr, x, y);                                  \
    return guarded([&] {                                                                          \
      return solve_handle<T, I>(op, alpha, A, descr, layout_vector, x, 1, 1, y, 1);               \
    });                                                                                           \
  }
QS_FOR_ALL(QS_TRSV)
