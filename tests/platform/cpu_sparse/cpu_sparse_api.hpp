// Typed access to the C routines of the CPU sparse library for tests: Api<T, I>::mv(...) calls
// quor_sparse_?_mv_i? of that value type and index width.
#pragma once

#include <quor/cpu_sparse.h>

#include <complex>
#include <cstdint>

namespace qs::test {

template <class T, class I> struct Api;
template <class I> struct Untyped;

template <> struct Untyped<int32_t> {
  static sparse_status_t destroy(sparse_matrix* A) { return quor_sparse_destroy_i4(A); }
  static sparse_status_t optimize(sparse_matrix* A) { return quor_sparse_optimize_i4(A); }
  static sparse_status_t set_mv_hint(sparse_matrix* A, int op, cpu_matrix_descr d, int32_t calls) {
    return quor_sparse_set_mv_hint_i4(A, op, d, calls);
  }
  static sparse_status_t set_sv_hint(sparse_matrix* A, int op, cpu_matrix_descr d, int32_t calls) {
    return quor_sparse_set_sv_hint_i4(A, op, d, calls);
  }
  static sparse_status_t set_sm_hint(sparse_matrix* A, int op, cpu_matrix_descr d, int layout, int32_t columns,
                                     int32_t calls) {
    return quor_sparse_set_sm_hint_i4(A, op, d, layout, columns, calls);
  }
  static sparse_status_t sp2m(int opA, cpu_matrix_descr dA, sparse_matrix* A, int opB, cpu_matrix_descr dB,
                              sparse_matrix* B, int stage, sparse_matrix** C) {
    return quor_sparse_sp2m_i4(opA, dA, A, opB, dB, B, stage, C);
  }
};

template <> struct Api<float, int32_t> : Untyped<int32_t> {
  using T = float;
  using I = int32_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_s_create_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_s_create_coo_i4(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_s_do_order_i4(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_s_mv_i4(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_s_dotmv_i4(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_s_mm_i4(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_s_trsv_i4(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_s_trsm_i4(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_s_export_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
};

template <> struct Api<double, int32_t> : Untyped<int32_t> {
  using T = double;
  using I = int32_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_d_create_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_d_create_coo_i4(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_d_do_order_i4(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_d_mv_i4(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_d_dotmv_i4(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_d_mm_i4(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_d_trsv_i4(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_d_trsm_i4(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_d_export_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
};

template <> struct Api<std::complex<float>, int32_t> : Untyped<int32_t> {
  using T = std::complex<float>;
  using I = int32_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_c_create_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_c_create_coo_i4(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_c_do_order_i4(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_c_mv_i4(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_c_dotmv_i4(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_c_mm_i4(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_c_trsv_i4(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_c_trsm_i4(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_c_export_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
};

template <> struct Api<std::complex<double>, int32_t> : Untyped<int32_t> {
  using T = std::complex<double>;
  using I = int32_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_z_create_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_z_create_coo_i4(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_z_do_order_i4(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_z_mv_i4(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_z_dotmv_i4(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_z_mm_i4(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_z_trsv_i4(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_z_trsm_i4(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_z_export_csr_i4(A, base, rows, cols, rs, re, ci, v);
  }
};

template <> struct Untyped<int64_t> {
  static sparse_status_t destroy(sparse_matrix* A) { return quor_sparse_destroy_i8(A); }
  static sparse_status_t optimize(sparse_matrix* A) { return quor_sparse_optimize_i8(A); }
  static sparse_status_t set_mv_hint(sparse_matrix* A, int op, cpu_matrix_descr d, int64_t calls) {
    return quor_sparse_set_mv_hint_i8(A, op, d, calls);
  }
  static sparse_status_t set_sv_hint(sparse_matrix* A, int op, cpu_matrix_descr d, int64_t calls) {
    return quor_sparse_set_sv_hint_i8(A, op, d, calls);
  }
  static sparse_status_t set_sm_hint(sparse_matrix* A, int op, cpu_matrix_descr d, int layout, int64_t columns,
                                     int64_t calls) {
    return quor_sparse_set_sm_hint_i8(A, op, d, layout, columns, calls);
  }
  static sparse_status_t sp2m(int opA, cpu_matrix_descr dA, sparse_matrix* A, int opB, cpu_matrix_descr dB,
                              sparse_matrix* B, int stage, sparse_matrix** C) {
    return quor_sparse_sp2m_i8(opA, dA, A, opB, dB, B, stage, C);
  }
};

template <> struct Api<float, int64_t> : Untyped<int64_t> {
  using T = float;
  using I = int64_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_s_create_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_s_create_coo_i8(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_s_do_order_i8(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_s_mv_i8(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_s_dotmv_i8(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_s_mm_i8(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_s_trsv_i8(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_s_trsm_i8(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_s_export_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
};

template <> struct Api<double, int64_t> : Untyped<int64_t> {
  using T = double;
  using I = int64_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_d_create_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_d_create_coo_i8(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_d_do_order_i8(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_d_mv_i8(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_d_dotmv_i8(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_d_mm_i8(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_d_trsv_i8(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_d_trsm_i8(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_d_export_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
};

template <> struct Api<std::complex<float>, int64_t> : Untyped<int64_t> {
  using T = std::complex<float>;
  using I = int64_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_c_create_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_c_create_coo_i8(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_c_do_order_i8(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_c_mv_i8(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_c_dotmv_i8(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_c_mm_i8(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_c_trsv_i8(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_c_trsm_i8(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_c_export_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
};

template <> struct Api<std::complex<double>, int64_t> : Untyped<int64_t> {
  using T = std::complex<double>;
  using I = int64_t;
  static sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rs, I* re, I* ci, T* v) {
    return quor_sparse_z_create_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
  static sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* ri, I* ci, T* v) {
    return quor_sparse_z_create_coo_i8(A, base, rows, cols, nnz, ri, ci, v);
  }
  static sparse_status_t do_order(sparse_matrix* A) { return quor_sparse_z_do_order_i8(A); }
  static sparse_status_t mv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y) {
    return quor_sparse_z_mv_i8(op, alpha, A, d, x, beta, y);
  }
  static sparse_status_t dotmv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T beta, T* y,
                               T* dot) {
    return quor_sparse_z_dotmv_i8(op, alpha, A, d, x, beta, y, dot);
  }
  static sparse_status_t mm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B, I columns,
                            I ldb, T beta, T* C, I ldc) {
    return quor_sparse_z_mm_i8(op, alpha, A, d, layout, B, columns, ldb, beta, C, ldc);
  }
  static sparse_status_t trsv(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, const T* x, T* y) {
    return quor_sparse_z_trsv_i8(op, alpha, A, d, x, y);
  }
  static sparse_status_t trsm(int op, T alpha, sparse_matrix* A, cpu_matrix_descr d, int layout, const T* B,
                              I columns, I ldb, T* C, I ldc) {
    return quor_sparse_z_trsm_i8(op, alpha, A, d, layout, B, columns, ldb, C, ldc);
  }
  static sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rs, I** re, I** ci,
                                    T** v) {
    return quor_sparse_z_export_csr_i8(A, base, rows, cols, rs, re, ci, v);
  }
};

}  // namespace qs::test
