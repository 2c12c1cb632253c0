#pragma once
// The data setters of every value type, index type and memory model, from one template.
#include "decls/set_nnz_value.hpp"
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"
#include "spblas_sycl_usm.hpp"
#include "spblas_sycl_utils.hpp"

#include <string>

namespace tessal::quor::sparse::api {

enum class matrix_format { csr, coo };

template <class I, memory_model M>
std::size_t element_count(container_ptr<I, M> array) {
  if constexpr (M == memory_model::buffer)
    return array->size();
  else
    return 0;
}

template <class I>
void check_size(I value, const char* function, const char* name) {
  if (value < 0) throw invalid_argument("sparse", function, name);
}

// Both formats, both memory models; `queue` is null in the forms without a queue. The first
// array is row_ptr (CSR) or row_ind (COO). `nnz` is read for COO only.
template <class V, class I, memory_model M, matrix_format F>
sycl::event set_data(sycl::queue* queue, matrix_handle* hMatrix, I nrows, I ncols, I nnz, index_base index,
                     container_ptr<I, M> rows, container_ptr<I, M> cols, container_ptr<V, M> vals,
                     const std::vector<sycl::event>& dependencies) {
  constexpr bool csr = F == matrix_format::csr;
  constexpr bool usm = M == memory_model::usm;
  const char* function = csr ? "set_csr_data" : "set_coo_data";
  if (queue != nullptr && is_double_precision(fp_type_code<V>)) check_fp64_support(*queue, function);
  if (hMatrix == nullptr) {
    if (!usm && csr) throw uninitialized("sparse", function, "hMatrix");
    throw uninitialized("sparse", function,
                        csr ? "one or more of hMatrix, row_ptr or col_ind or a_buffer is not initialized"
                            : "one or more of hMatrix, row_ind or col_ind or a_buffer is not initialized");
  }
  check_size(nrows, function, "nrows");
  check_size(ncols, function, "ncols");
  if constexpr (!csr) check_size(nnz, function, "nnz");
  if constexpr (!usm) {
    // The frame reads row_ptr[nrows] (CSR), the operations every index of a COO matrix.
    if (csr && element_count<I, M>(rows) < static_cast<std::size_t>(nrows) + 1)
      throw invalid_argument("sparse", function, "row_ptr");
    if (!csr && element_count<I, M>(rows) < static_cast<std::size_t>(nnz))
      throw invalid_argument("sparse", function, "row_ind");
    if (!csr && element_count<I, M>(cols) < static_cast<std::size_t>(nnz))
      throw invalid_argument("sparse", function, "col_ind");
  }

  sparseStructure* rec = hMatrix->mainData;
  if (rec != nullptr) {
    // New data: what was derived from the old data goes, and no old array stays behind.
    release_derived_data(hMatrix);
    rec->rowArray = rec->colArray = rec->valArray = nullptr;
  } else {
    rec = alloc_sparse_structure(&hMatrix->mainData);
    if (queue != nullptr && hMatrix->cachedContext == nullptr)
      hMatrix->cachedContext = new sycl::context(queue->get_context());
  }
  constexpr containerType type = container_type_of<M>;
  if constexpr (csr)
    set_csr_structure(rec, nrows, ncols, index, fp_type_code<V>, int_type_code<I>, type, rows, cols, vals, false);
  else
    set_coo_structure(rec, nrows, ncols, nnz, index, fp_type_code<V>, int_type_code<I>, type, rows, cols, vals,
                      false);
  hMatrix->intType = int_type_code<I>;
  hMatrix->fpType = fp_type_code<V>;
  hMatrix->containerType = type;
  if (queue == nullptr) return {};

  const auto count = [&](const std::vector<sycl::event>& deps) {
    return sizeof(I) == 8 ? set_nnz_value_i8(*queue, rec, deps) : set_nnz_value_i4(*queue, rec, deps);
  };
  if constexpr (usm) {
    if (csr && rows != nullptr && cols != nullptr) {
      sycl::event e = count(dependencies);
      track_handle_use(hMatrix, e);
      return e;
    }
    return coalesce_events(*queue, container_usm, dependencies, false);
  } else {
    if (csr && element_count<I, M>(cols) != 0) count({});
    return {};
  }
}

}  // namespace tessal::quor::sparse::api

// The exported overloads of one (value type, index type).
#define QS_DEFINE_DATA_SETTERS(V, I)                                                                               \
  namespace tessal::quor::sparse {                                                                                 \
  using api::matrix_format;                                                                                        \
  void set_csr_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, index_base index,               \
                    sycl::buffer<I, 1>& row_ptr, sycl::buffer<I, 1>& col_ind, sycl::buffer<V, 1>& val) {          \
    api::set_data<V, I, memory_model::buffer, matrix_format::csr>(&queue, hMatrix, nrows, ncols, I(0), index,     \
                                                                   &row_ptr, &col_ind, &val, {});                 \
  }                                                                                                                \
  sycl::event set_csr_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, index_base index,        \
                           I* row_ptr, I* col_ind, V* val, const std::vector<sycl::event>& dependencies) {        \
    return api::set_data<V, I, memory_model::usm, matrix_format::csr>(&queue, hMatrix, nrows, ncols, I(0), index, \
                                                                       row_ptr, col_ind, val, dependencies);      \
  }                                                                                                                \
  void set_csr_data(matrix_handle* hMatrix, I nrows, I ncols, index_base index, sycl::buffer<I, 1>& row_ptr,       \
                    sycl::buffer<I, 1>& col_ind, sycl::buffer<V, 1>& val) {                                        \
    api::set_data<V, I, memory_model::buffer, matrix_format::csr>(nullptr, hMatrix, nrows, ncols, I(0), index,    \
                                                                   &row_ptr, &col_ind, &val, {});                 \
  }                                                                                                                \
  void set_csr_data(matrix_handle* hMatrix, I nrows, I ncols, index_base index, I* row_ptr, I* col_ind, V* val) { \
    api::set_data<V, I, memory_model::usm, matrix_format::csr>(nullptr, hMatrix, nrows, ncols, I(0), index,       \
                                                                row_ptr, col_ind, val, {});                       \
  }                                                                                                                \
  void set_coo_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, I nnz, index_base index,        \
                    sycl::buffer<I, 1>& row_ind, sycl::buffer<I, 1>& col_ind, sycl::buffer<V, 1>& val) {          \
    api::set_data<V, I, memory_model::buffer, matrix_format::coo>(&queue, hMatrix, nrows, ncols, nnz, index,      \
                                                                   &row_ind, &col_ind, &val, {});                 \
  }                                                                                                                \
  sycl::event set_coo_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, I nnz, index_base index, \
                           I* row_ind, I* col_ind, V* val, const std::vector<sycl::event>& dependencies) {        \
    return api::set_data<V, I, memory_model::usm, matrix_format::coo>(&queue, hMatrix, nrows, ncols, nnz, index,  \
                                                                       row_ind, col_ind, val, dependencies);      \
  }                                                                                                                \
  }
