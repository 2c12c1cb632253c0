#pragma once
// The GPU gemv and optimize_gemv below the per-type dispatchers: which matrix data an operation
// runs on (the handle's own arrays or a cached transposed copy), the tuning record of that data,
// and the dispatchers that launch the kernel family the record names.
#include "decls/gemv.hpp"
#include "frame/records.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <vector>

namespace tessal::quor::sparse::gpu {

// Builds the copy that `op` needs into the handle's cache when it is missing (its event then
// becomes `newDeps`; otherwise `newDeps` gets the caller's events); computation_error for an op
// other than nontrans, trans and conjtrans.
void build_transposed_data(sycl::queue& queue, transpose op, matrix_handle* A,
                           const std::vector<sycl::event>& dependencies, std::vector<sycl::event>& newDeps);
// build_transposed_data, then the selection of get_structure_for_op (0 own data, 1 transposed
// copy, 2 conjugate-transposed copy) stored in *out. A symmetric matrix, whose transposed copy is
// its own data, serves conjtrans from that copy (the kernels conjugate).
std::int32_t build_and_select_op_data(sycl::queue& queue, transpose op, matrix_handle* A, sparseStructure** out,
                                      const std::vector<sycl::event>& dependencies,
                                      std::vector<sycl::event>& newDeps);

// The record of `data`, created and initialised when missing. A record described for another
// device is released (after the work that uses the handle) and made again for the queue's.
gemvInternalData* prepare_gemv_record(sycl::queue& queue, matrix_handle* A, sparseStructure* data);

// Dispatchers of one product on the data chosen by the path; each creates and initialises the
// data's record on first use and returns the launcher's event.
template <class T, class I, memory_model M>
sycl::event gemv_csr_dispatch(sycl::queue& queue, transpose op, bool conj, T alpha, sparseStructure* A,
                              dense_in<T, M> x, T beta, dense_out<T, M> y,
                              const std::vector<sycl::event>& dependencies);
template <class T, class I, memory_model M>
sycl::event gemv_csc_dispatch(sycl::queue& queue, transpose op, bool conj, T alpha, sparseStructure* A,
                              dense_in<T, M> x, T beta, dense_out<T, M> y,
                              const std::vector<sycl::event>& dependencies);
template <class T, class I, memory_model M>
sycl::event gemv_coo_dispatch(sycl::queue& queue, transpose op, T alpha, sparseStructure* A, dense_in<T, M> x,
                              T beta, dense_out<T, M> y, const std::vector<sycl::event>& dependencies);

}  // namespace tessal::quor::sparse::gpu
