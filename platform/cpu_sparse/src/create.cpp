// Creation, destruction and export of handles over the caller's CSR and COO arrays.
#include "handle.hpp"

namespace quor::cpu {
namespace {

// A new handle of one format, value type and index width; the caller sets its arrays.
template <class T, class I>
sparse_matrix* new_handle_of(Format format, int base, I rows, I cols, int64_t nnz) {
  sparse_matrix* h = new_handle();
  if (!h) return nullptr;
  h->format = format;
  h->width = index_width_of<I>;
  h->vtype = value_type_of<T>;
  h->base = base;
  h->rows = rows;
  h->cols = cols;
  h->nnz = nnz;
  return h;
}

template <class T, class I>
sparse_status_t create_csr(sparse_matrix** A, int base, I rows, I cols, I* rows_start, I* rows_end,
                           I* col_indx, T* values) {
  if (!A || !rows_start || !rows_end) return not_initialized;
  if (rows < 0 || cols < 0 || !valid_base(base)) return invalid_value;
  const int64_t nnz = rows > 0 ? int64_t(rows_end[rows - 1]) - int64_t(rows_start[0]) : 0;
  if ((!col_indx || !values) && nnz > 0) return not_initialized;  // no entries: may be null
  sparse_matrix* h = new_handle_of<T, I>(Format::csr, base, rows, cols, nnz);
  if (!h) return alloc_failed;
  h->rows_start = rows_start;
  h->rows_end = rows_end;
  h->col_indx = col_indx;
  h->values = values;
  *A = h;
  return ok;
}

template <class T, class I>
sparse_status_t create_coo(sparse_matrix** A, int base, I rows, I cols, I nnz, I* row_indx,
                           I* col_indx, T* values) {
  if (!A) return not_initialized;
  if (rows < 0 || cols < 0 || nnz < 0 || !valid_base(base)) return invalid_value;
  if ((!row_indx || !col_indx || !values) && nnz > 0) return not_initialized;
  sparse_matrix* h = new_handle_of<T, I>(Format::coo, base, rows, cols, nnz);
  if (!h) return alloc_failed;
  h->row_indx = row_indx;
  h->col_indx = col_indx;
  h->values = values;
  *A = h;
  return ok;
}

template <class I>
sparse_status_t destroy(sparse_matrix* A) {
  delete_handle(A);
  return ok;
}

// Reads a CSR handle. Every output pointer is needed; a COO handle is not supported.
template <class T, class I>
sparse_status_t export_csr(const sparse_matrix* A, int* base, I* rows, I* cols, I** rows_start,
                           I** rows_end, I** col_indx, T** values) {
  if (!A) return not_initialized;
  if (!base || !rows || !cols || !rows_start || !rows_end || !col_indx || !values)
    return not_initialized;
  if (A->width != index_width_of<I>) return invalid_value;
  if (A->vtype != value_type_of<T> && A->vtype != ValueType::none) return invalid_value;
  if (A->format != Format::csr) return not_supported;
  if (!A->rows_start) return not_initialized;  // a product whose count stage has not run
  *base = A->base;
  *rows = I(A->rows);
  *cols = I(A->cols);
  *rows_start = A->start<I>();
  *rows_end = A->end<I>();
  *col_indx = A->coli<I>();
  *values = A->vals<T>();
  return ok;
}

}  // namespace
}  // namespace quor::cpu

using namespace quor::cpu;

#define QS_CREATE(t, T, i, I)                                                                     \
  extern "C" sparse_status_t quor_sparse_##t##_create_csr_##i(sparse_matrix** A, int base, I rows, \
      I cols, I* rows_start, I* rows_end, I* col_indx, T* values) {                               \
    QS_ENTER("quor_sparse_" #t "_create_csr_" #i, A, base, rows, cols, rows_start, rows_end,      \
             col_indx, values);                                                                   \
    return guarded([&] { return create_csr<T, I>(A, base, rows, cols, rows_start, rows_end,       \
                                                 col_indx, values); });                           \
  }                                                                                               \
  extern "C" sparse_status_t quor_sparse_##t##_create_coo_##i(sparse_matrix** A, int base, I rows, \
      I cols, I nnz, I* row_indx, I* col_indx, T* values) {                                       \
    QS_ENTER("quor_sparse_" #t "_create_coo_" #i, A, base, rows, cols, nnz, row_indx, col_indx,   \
             values);                                                                             \
    return guarded([&] { return create_coo<T, I>(A, base, rows, cols, nnz, row_indx, col_indx,    \
                                                 values); });                                     \
  }                                                                                               \
  extern "C" sparse_status_t quor_sparse_##t##_export_csr_##i(const sparse_matrix* A, int* base,  \
      I* rows, I* cols, I** rows_start, I** rows_end, I** col_indx, T** values) {                 \
    QS_ENTER("quor_sparse_" #t "_export_csr_" #i, A, base, rows, cols, rows_start, rows_end,      \
             col_indx, values);                                                                   \
    return export_csr<T, I>(A, base, rows, cols, rows_start, rows_end, col_indx, values);         \
  }
QS_FOR_ALL(QS_CREATE)

extern "C" sparse_status_t quor_sparse_destroy_i4(sparse_matrix* A) {
  QS_ENTER("quor_sparse_destroy_i4", A);
  return destroy<int32_t>(A);
}
extern "C" sparse_status_t quor_sparse_destroy_i8(sparse_matrix* A) {
  QS_ENTER("quor_sparse_destroy_i8", A);
  return destroy<int64_t>(A);
}
