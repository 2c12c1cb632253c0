#pragma once
// Row sorting of CSR data: per-row sort launchers over bare arrays, the in-place sort of a record,
// the sorted copy of a record and the sorted data of a handle, and the paths of sort_matrix.
// Every template exists for float, double, std::complex<float>, std::complex<double>, 32-bit and
// 64-bit indices, and both memory models (container_ptr: T* or sycl::buffer<T, 1>*).
//
// Launchers declare `dependencies` only when `container` is 1 (USM); buffer work is ordered by
// its accessors. They refuse a null array with uninitialized ("internal error") and a `variant`
// other than 1 with unimplemented ("internal error"), submitting nothing, and return the event of
// one kernel that sorts each of the `nrows` rows (row i at row_ptr[i] - base) in place.
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"

#include <sycl/sycl.hpp>

#include <vector>

namespace tessal::quor::sparse {

namespace gpu::kernels {

template <class I, memory_model M>
sycl::event sort_indices(sycl::queue& queue, I nrows, I base, containerType container, container_ptr<I, M> row_ptr,
                         container_ptr<I, M> col_ind, const std::vector<sycl::event>& dependencies);

template <class T, class I, memory_model M>
sycl::event sort_indices_values(sycl::queue& queue, I nrows, I base, I variant, containerType container,
                                container_ptr<I, M> row_ptr, container_ptr<I, M> col_ind, container_ptr<T, M> values,
                                const std::vector<sycl::event>& dependencies);

// A sorted copy of the CSR record `source` in the empty record `destination` (arrays it already
// holds are reused and become its own). Waits for `dependencies` and the source's non-zero count,
// then returns the event of the sort, which covers the copies. On success the destination is a
// CSR record of the source's shape, flagged sorted, owning its arrays, its count unknown; a
// structure-only source gives a structure-only copy. On any failure the destination is left as it
// was and what the call allocated is freed. Errors: a source not CSR, unimplemented ("currently
// only supports CSR matrix format"); source == destination, computation_error ("internal error");
// a failed allocation, device_bad_alloc.
template <class T, class I, memory_model M>
sycl::event copy_and_sort_csr(sycl::queue& queue, void* source, void* destination,
                              const std::vector<sycl::event>& dependencies);

}  // namespace gpu::kernels

// Sorts the rows of a CSR record in place and flags it sorted; a record already flagged sorted
// only has its dependencies joined (USM). A record not CSR: unimplemented ("currently only
// supports the CSR matrix format"). Values move along when the record has them.
template <class T, class I, memory_model M>
sycl::event sort_csr_in_place(sycl::queue& queue, sparseStructure* structure,
                              const std::vector<sycl::event>& dependencies);

// The handle's CSR data with sorted rows: mainData when it is flagged sorted, else the handle's
// sorted copy (sortedData), built whole on first use after `dependencies`. Users depend on the
// returned record's `ready` event (USM) or reach its buffers through accessors.
template <class T, class I, memory_model M>
sparseStructure* sorted_csr_data(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies);

// The arms of sort_matrix: the device sort of mainData, and the CPU library's ordering of the
// caller's arrays through the handle's CPU-library twin.
template <class T, class I, memory_model M>
sycl::event sort_matrix_gpu_path(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies);
template <class T, class I, memory_model M>
sycl::event sort_matrix_cpu_path(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies);

// Checks the handle's index and value types and calls the arm of its types, memory model and
// device kind with the list unchanged.
sycl::event sort_matrix_dispatch(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies);

}  // namespace tessal::quor::sparse
