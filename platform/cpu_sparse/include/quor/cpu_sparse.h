/* The CPU sparse library: sparse BLAS on CSR and COO matrices for four value types and two index
 * widths, multithreaded with OpenMP, and the service allocator, lock and exit of the platform.
 *
 * A handle refers to the caller's arrays without copying them: later changes of the values are seen
 * by later operations, and do_order sorts the caller's arrays in place. Handles own only what the
 * library derives from them (product arrays, transposed structures, level sets).
 *
 * Routines that only read a handle (mv, dotmv, mm, trsv, trsm, export_csr) may run at once on one
 * handle; every other routine needs the handle to itself. */
#ifndef QUOR_CPU_SPARSE_H
#define QUOR_CPU_SPARSE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <complex>
typedef std::complex<float> quor_complex8_t;
typedef std::complex<double> quor_complex16_t;
extern "C" {
#else
typedef float _Complex quor_complex8_t;   /* same layout as std::complex<float> */
typedef double _Complex quor_complex16_t; /* same layout as std::complex<double> */
#endif

/* Status of every routine: 32 bits, and only these values. */
typedef int32_t sparse_status_t;
enum {
  SPARSE_STATUS_SUCCESS = 0,
  SPARSE_STATUS_NOT_INITIALIZED = 1,
  SPARSE_STATUS_ALLOC_FAILED = 2,
  SPARSE_STATUS_INVALID_VALUE = 3,
  SPARSE_STATUS_EXECUTION_FAILED = 4,
  SPARSE_STATUS_INTERNAL_ERROR = 5,
  SPARSE_STATUS_NOT_SUPPORTED = 6,
  /* other names of 0 and 2 */
  SPARSE_STATUS_OK = SPARSE_STATUS_SUCCESS,
  SPARSE_STATUS_NO_MEMORY = SPARSE_STATUS_ALLOC_FAILED
};

/* Operations on the sparse matrix. */
enum { cpu_op_non_transpose = 10, cpu_op_transpose = 11, cpu_op_conjugate_transpose = 12 };

/* Matrix descriptor, passed by value. With cpu_matrix_general, mode and diag are not read. Only
 * general and triangular matrices are served; the other types give SPARSE_STATUS_NOT_SUPPORTED. */
typedef struct cpu_matrix_descr {
  int type;
  int mode;
  int diag;
} cpu_matrix_descr;
enum {
  cpu_matrix_general = 20,
  cpu_matrix_symmetric = 21,
  cpu_matrix_hermitian = 22,
  cpu_matrix_triangular = 23,
  cpu_matrix_diagonal = 24,
  cpu_matrix_block_triangular = 25,
  cpu_matrix_block_diagonal = 26
};
enum { cpu_fill_lower = 40, cpu_fill_upper = 41, cpu_fill_full = 42 };
enum { cpu_diag_non_unit = 50, cpu_diag_unit = 51 };

/* Dense layouts: row-major B[i * ldb + j], column-major B[i + j * ldb]. */
enum { cpu_layout_row_major = 101, cpu_layout_column_major = 102 };

enum { cpu_index_base_zero = 0, cpu_index_base_one = 1 };

/* Stages of the sparse times sparse product (quor_sparse_sp2m_i?). */
enum {
  cpu_stage_full_product = 90,       /* structure and values in one call */
  cpu_stage_count = 91,              /* new product handle in *C, row pointers and non-zero count */
  cpu_stage_finalize = 92,           /* column indices and values */
  cpu_stage_finalize_structure = 94  /* column indices only */
};

/* Opaque matrix handle. */
typedef struct sparse_matrix sparse_matrix;

/* Frees everything the handle owns (never the caller's arrays); null is accepted. */
sparse_status_t quor_sparse_destroy_i4(sparse_matrix* A);
sparse_status_t quor_sparse_destroy_i8(sparse_matrix* A);

/* Creation over the caller's arrays (not copied). */
sparse_status_t quor_sparse_s_create_csr_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t* rows_start, int32_t* rows_end, int32_t* col_indx, float* values);
sparse_status_t quor_sparse_d_create_csr_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t* rows_start, int32_t* rows_end, int32_t* col_indx, double* values);
sparse_status_t quor_sparse_c_create_csr_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t* rows_start, int32_t* rows_end, int32_t* col_indx, quor_complex8_t* values);
sparse_status_t quor_sparse_z_create_csr_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t* rows_start, int32_t* rows_end, int32_t* col_indx, quor_complex16_t* values);
sparse_status_t quor_sparse_s_create_csr_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t* rows_start, int64_t* rows_end, int64_t* col_indx, float* values);
sparse_status_t quor_sparse_d_create_csr_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t* rows_start, int64_t* rows_end, int64_t* col_indx, double* values);
sparse_status_t quor_sparse_c_create_csr_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t* rows_start, int64_t* rows_end, int64_t* col_indx, quor_complex8_t* values);
sparse_status_t quor_sparse_z_create_csr_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t* rows_start, int64_t* rows_end, int64_t* col_indx, quor_complex16_t* values);

/* COO creation: nnz entries in any order, no duplicates. */
sparse_status_t quor_sparse_s_create_coo_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t nnz, int32_t* row_indx, int32_t* col_indx, float* values);
sparse_status_t quor_sparse_d_create_coo_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t nnz, int32_t* row_indx, int32_t* col_indx, double* values);
sparse_status_t quor_sparse_c_create_coo_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t nnz, int32_t* row_indx, int32_t* col_indx, quor_complex8_t* values);
sparse_status_t quor_sparse_z_create_coo_i4(sparse_matrix** A, int base, int32_t rows, int32_t cols,
    int32_t nnz, int32_t* row_indx, int32_t* col_indx, quor_complex16_t* values);
sparse_status_t quor_sparse_s_create_coo_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t nnz, int64_t* row_indx, int64_t* col_indx, float* values);
sparse_status_t quor_sparse_d_create_coo_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t nnz, int64_t* row_indx, int64_t* col_indx, double* values);
sparse_status_t quor_sparse_c_create_coo_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t nnz, int64_t* row_indx, int64_t* col_indx, quor_complex8_t* values);
sparse_status_t quor_sparse_z_create_coo_i8(sparse_matrix** A, int base, int64_t rows, int64_t cols,
    int64_t nnz, int64_t* row_indx, int64_t* col_indx, quor_complex16_t* values);

/* Sorts each row of the caller's arrays by column index, moving the values along. */
sparse_status_t quor_sparse_s_do_order_i4(sparse_matrix* A);
sparse_status_t quor_sparse_d_do_order_i4(sparse_matrix* A);
sparse_status_t quor_sparse_c_do_order_i4(sparse_matrix* A);
sparse_status_t quor_sparse_z_do_order_i4(sparse_matrix* A);
sparse_status_t quor_sparse_s_do_order_i8(sparse_matrix* A);
sparse_status_t quor_sparse_d_do_order_i8(sparse_matrix* A);
sparse_status_t quor_sparse_c_do_order_i8(sparse_matrix* A);
sparse_status_t quor_sparse_z_do_order_i8(sparse_matrix* A);

/* y = alpha * op(M) * x + beta * y. */
sparse_status_t quor_sparse_s_mv_i4(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const float* x, float beta, float* y);
sparse_status_t quor_sparse_d_mv_i4(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const double* x, double beta, double* y);
sparse_status_t quor_sparse_c_mv_i4(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex8_t* x, quor_complex8_t beta, quor_complex8_t* y);
sparse_status_t quor_sparse_z_mv_i4(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex16_t* x, quor_complex16_t beta, quor_complex16_t* y);
sparse_status_t quor_sparse_s_mv_i8(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const float* x, float beta, float* y);
sparse_status_t quor_sparse_d_mv_i8(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const double* x, double beta, double* y);
sparse_status_t quor_sparse_c_mv_i8(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex8_t* x, quor_complex8_t beta, quor_complex8_t* y);
sparse_status_t quor_sparse_z_mv_i8(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex16_t* x, quor_complex16_t beta, quor_complex16_t* y);

/* As mv, and *d = sum of x[i] * y[i] over the new y (no conjugation). */
sparse_status_t quor_sparse_s_dotmv_i4(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const float* x, float beta, float* y, float* d);
sparse_status_t quor_sparse_d_dotmv_i4(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const double* x, double beta, double* y, double* d);
sparse_status_t quor_sparse_c_dotmv_i4(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex8_t* x, quor_complex8_t beta, quor_complex8_t* y, quor_complex8_t* d);
sparse_status_t quor_sparse_z_dotmv_i4(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex16_t* x, quor_complex16_t beta, quor_complex16_t* y, quor_complex16_t* d);
sparse_status_t quor_sparse_s_dotmv_i8(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const float* x, float beta, float* y, float* d);
sparse_status_t quor_sparse_d_dotmv_i8(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const double* x, double beta, double* y, double* d);
sparse_status_t quor_sparse_c_dotmv_i8(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex8_t* x, quor_complex8_t beta, quor_complex8_t* y, quor_complex8_t* d);
sparse_status_t quor_sparse_z_dotmv_i8(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex16_t* x, quor_complex16_t beta, quor_complex16_t* y, quor_complex16_t* d);

/* C = alpha * op(M) * B + beta * C, dense B and C with `columns` columns. */
sparse_status_t quor_sparse_s_mm_i4(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const float* B, int32_t columns, int32_t ldb, float beta, float* C, int32_t ldc);
sparse_status_t quor_sparse_d_mm_i4(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const double* B, int32_t columns, int32_t ldb, double beta, double* C, int32_t ldc);
sparse_status_t quor_sparse_c_mm_i4(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex8_t* B, int32_t columns, int32_t ldb, quor_complex8_t beta, quor_complex8_t* C, int32_t ldc);
sparse_status_t quor_sparse_z_mm_i4(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex16_t* B, int32_t columns, int32_t ldb, quor_complex16_t beta, quor_complex16_t* C, int32_t ldc);
sparse_status_t quor_sparse_s_mm_i8(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const float* B, int64_t columns, int64_t ldb, float beta, float* C, int64_t ldc);
sparse_status_t quor_sparse_d_mm_i8(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const double* B, int64_t columns, int64_t ldb, double beta, double* C, int64_t ldc);
sparse_status_t quor_sparse_c_mm_i8(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex8_t* B, int64_t columns, int64_t ldb, quor_complex8_t beta, quor_complex8_t* C, int64_t ldc);
sparse_status_t quor_sparse_z_mm_i8(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex16_t* B, int64_t columns, int64_t ldb, quor_complex16_t beta, quor_complex16_t* C, int64_t ldc);

/* y = alpha * inv(op(T)) * x, T the triangle named by descr (type 23). */
sparse_status_t quor_sparse_s_trsv_i4(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const float* x, float* y);
sparse_status_t quor_sparse_d_trsv_i4(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const double* x, double* y);
sparse_status_t quor_sparse_c_trsv_i4(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex8_t* x, quor_complex8_t* y);
sparse_status_t quor_sparse_z_trsv_i4(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex16_t* x, quor_complex16_t* y);
sparse_status_t quor_sparse_s_trsv_i8(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const float* x, float* y);
sparse_status_t quor_sparse_d_trsv_i8(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const double* x, double* y);
sparse_status_t quor_sparse_c_trsv_i8(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex8_t* x, quor_complex8_t* y);
sparse_status_t quor_sparse_z_trsv_i8(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    const quor_complex16_t* x, quor_complex16_t* y);

/* C = alpha * inv(op(T)) * B for `columns` right-hand sides. */
sparse_status_t quor_sparse_s_trsm_i4(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const float* B, int32_t columns, int32_t ldb, float* C, int32_t ldc);
sparse_status_t quor_sparse_d_trsm_i4(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const double* B, int32_t columns, int32_t ldb, double* C, int32_t ldc);
sparse_status_t quor_sparse_c_trsm_i4(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex8_t* B, int32_t columns, int32_t ldb, quor_complex8_t* C, int32_t ldc);
sparse_status_t quor_sparse_z_trsm_i4(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex16_t* B, int32_t columns, int32_t ldb, quor_complex16_t* C, int32_t ldc);
sparse_status_t quor_sparse_s_trsm_i8(int op, float alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const float* B, int64_t columns, int64_t ldb, float* C, int64_t ldc);
sparse_status_t quor_sparse_d_trsm_i8(int op, double alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const double* B, int64_t columns, int64_t ldb, double* C, int64_t ldc);
sparse_status_t quor_sparse_c_trsm_i8(int op, quor_complex8_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex8_t* B, int64_t columns, int64_t ldb, quor_complex8_t* C, int64_t ldc);
sparse_status_t quor_sparse_z_trsm_i8(int op, quor_complex16_t alpha, sparse_matrix* A, cpu_matrix_descr descr,
    int layout, const quor_complex16_t* B, int64_t columns, int64_t ldb, quor_complex16_t* C, int64_t ldc);

/* Reads a CSR handle; *values is null for a structure-only matrix. The arrays stay the handle's
   (or the caller's, for a handle made over them). */
sparse_status_t quor_sparse_s_export_csr_i4(const sparse_matrix* A, int* base, int32_t* rows,
    int32_t* cols, int32_t** rows_start, int32_t** rows_end, int32_t** col_indx, float** values);
sparse_status_t quor_sparse_d_export_csr_i4(const sparse_matrix* A, int* base, int32_t* rows,
    int32_t* cols, int32_t** rows_start, int32_t** rows_end, int32_t** col_indx, double** values);
sparse_status_t quor_sparse_c_export_csr_i4(const sparse_matrix* A, int* base, int32_t* rows,
    int32_t* cols, int32_t** rows_start, int32_t** rows_end, int32_t** col_indx, quor_complex8_t** values);
sparse_status_t quor_sparse_z_export_csr_i4(const sparse_matrix* A, int* base, int32_t* rows,
    int32_t* cols, int32_t** rows_start, int32_t** rows_end, int32_t** col_indx, quor_complex16_t** values);
sparse_status_t quor_sparse_s_export_csr_i8(const sparse_matrix* A, int* base, int64_t* rows,
    int64_t* cols, int64_t** rows_start, int64_t** rows_end, int64_t** col_indx, float** values);
sparse_status_t quor_sparse_d_export_csr_i8(const sparse_matrix* A, int* base, int64_t* rows,
    int64_t* cols, int64_t** rows_start, int64_t** rows_end, int64_t** col_indx, double** values);
sparse_status_t quor_sparse_c_export_csr_i8(const sparse_matrix* A, int* base, int64_t* rows,
    int64_t* cols, int64_t** rows_start, int64_t** rows_end, int64_t** col_indx, quor_complex8_t** values);
sparse_status_t quor_sparse_z_export_csr_i8(const sparse_matrix* A, int* base, int64_t* rows,
    int64_t* cols, int64_t** rows_start, int64_t** rows_end, int64_t** col_indx, quor_complex16_t** values);

/* C = op(A) * op(B), staged (cpu_stage_*). Stage 91 frees any product already in *C and makes a new
 * handle there; 92 and 94 need that handle. C's indices are one-based exactly when A's and B's are;
 * C owns its arrays. A structure-only product (stage 94 alone) has no values. */
sparse_status_t quor_sparse_sp2m_i4(int opA, cpu_matrix_descr descrA, sparse_matrix* A, int opB,
    cpu_matrix_descr descrB, sparse_matrix* B, int stage, sparse_matrix** C);
sparse_status_t quor_sparse_sp2m_i8(int opA, cpu_matrix_descr descrA, sparse_matrix* A, int opB,
    cpu_matrix_descr descrB, sparse_matrix* B, int stage, sparse_matrix** C);

/* Hints for optimize: the operations expected on the handle and how often. */
sparse_status_t quor_sparse_set_mv_hint_i4(sparse_matrix* A, int op, cpu_matrix_descr descr,
    int32_t expected_calls);
sparse_status_t quor_sparse_set_mv_hint_i8(sparse_matrix* A, int op, cpu_matrix_descr descr,
    int64_t expected_calls);
sparse_status_t quor_sparse_set_sv_hint_i4(sparse_matrix* A, int op, cpu_matrix_descr descr,
    int32_t expected_calls);
sparse_status_t quor_sparse_set_sv_hint_i8(sparse_matrix* A, int op, cpu_matrix_descr descr,
    int64_t expected_calls);
sparse_status_t quor_sparse_set_sm_hint_i4(sparse_matrix* A, int op, cpu_matrix_descr descr,
    int layout, int32_t columns, int32_t expected_calls);
sparse_status_t quor_sparse_set_sm_hint_i8(sparse_matrix* A, int op, cpu_matrix_descr descr,
    int layout, int64_t columns, int64_t expected_calls);

/* Prepares what the hints ask for (transposed structures, level sets). Whatever it returns, the
 * handle stays usable and later changes of the caller's values are seen. */
sparse_status_t quor_sparse_optimize_i4(sparse_matrix* A);
sparse_status_t quor_sparse_optimize_i8(sparse_matrix* A);

/* Services. */
void* quor_serv_malloc(size_t bytes, int alignment); /* null on failure; alignment <= 0: 64 */
void quor_serv_free(void* p);                        /* null is accepted */
void quor_serv_lock(int* word);                      /* spin lock on *word, 0 when free */
void quor_serv_unlock(int* word);
void quor_serv_print(int level, int kind, int flags, const char* text); /* text to stderr */
void quor_serv_exit(int status);                     /* ends the process at once (_exit) */

#ifdef __cplusplus
}
#endif
#endif
