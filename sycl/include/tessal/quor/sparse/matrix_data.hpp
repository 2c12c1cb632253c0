#pragma once
// Life of a matrix handle: creation, data, properties, release.
//
// The handle never owns the caller's arrays: USM pointers and sycl::buffer objects handed to
// set_csr_data / set_coo_data must stay alive (buffers at the same address) for as long as the
// handle uses them. Setting data again drops everything the library derived from the old data.
#include <tessal/quor/sparse/types.hpp>

#include <sycl/sycl.hpp>

#include <complex>
#include <cstdint>
#include <vector>

namespace tessal::quor::sparse {

void init_matrix_handle(matrix_handle** handle);

// Waits for `dependencies`, then frees the handle and everything the library hung on it.
void release_matrix_handle(matrix_handle** handle, const std::vector<sycl::event>& dependencies = {});
// USM data: frees inside a host task that runs after `dependencies` (and after the library's own
// pending work on the handle) and returns its event. Other data: as the form without a queue.
sycl::event release_matrix_handle(sycl::queue& queue, matrix_handle** handle,
                                  const std::vector<sycl::event>& dependencies = {});

void set_matrix_property(matrix_handle* handle, property p);

// Sorts the column indices of every row of the handle's CSR matrix into ascending order, values
// moving along; serves USM and buffer handles alike. On a GPU device the rows are sorted on the
// device and the matrix is flagged sorted (a sorted matrix costs nothing more); on a CPU device
// the CPU library orders the caller's arrays. For buffer data the call first waits for
// `dependencies`.
sycl::event sort_matrix(sycl::queue& queue, matrix_handle* hMatrix, const std::vector<sycl::event>& dependencies = {});

#define TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(V, I)                                                        \
  void set_csr_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, index_base index,         \
                    sycl::buffer<I, 1>& row_ptr, sycl::buffer<I, 1>& col_ind, sycl::buffer<V, 1>& val);    \
  sycl::event set_csr_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, index_base index,  \
                           I* row_ptr, I* col_ind, V* val,                                                 \
                           const std::vector<sycl::event>& dependencies = {});                             \
  void set_csr_data(matrix_handle* hMatrix, I nrows, I ncols, index_base index, sycl::buffer<I, 1>& row_ptr, \
                    sycl::buffer<I, 1>& col_ind, sycl::buffer<V, 1>& val);                                 \
  void set_csr_data(matrix_handle* hMatrix, I nrows, I ncols, index_base index, I* row_ptr, I* col_ind,     \
                    V* val);                                                                               \
  void set_coo_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, I nnz, index_base index,  \
                    sycl::buffer<I, 1>& row_ind, sycl::buffer<I, 1>& col_ind, sycl::buffer<V, 1>& val);    \
  sycl::event set_coo_data(sycl::queue& queue, matrix_handle* hMatrix, I nrows, I ncols, I nnz,             \
                           index_base index, I* row_ind, I* col_ind, V* val,                               \
                           const std::vector<sycl::event>& dependencies = {});

TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(float, std::int32_t)
TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(double, std::int32_t)
TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(std::complex<float>, std::int32_t)
TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(std::complex<double>, std::int32_t)
TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(float, std::int64_t)
TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(double, std::int64_t)
TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(std::complex<float>, std::int64_t)
TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS(std::complex<double>, std::int64_t)

#undef TESSAL_QUOR_SPARSE_DECLARE_DATA_SETTERS

}  // namespace tessal::quor::sparse
