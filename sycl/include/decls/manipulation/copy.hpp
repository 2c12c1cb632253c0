#pragma once
// Matrix copy (omatcopy without transposition) and the COO transpose, for every value type, index
// type and memory model. Errors are the library's exceptions with domain "sparse"; a refused call
// has submitted nothing and changed no record.
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"

#include <sycl/sycl.hpp>

#include <vector>

namespace tessal::quor::sparse {

namespace gpu::kernels {

// Copy drivers: the CSR (csr::) or COO (coo::) record `in` into the arrays of the record `out`
// (void* to sparseStructure), indices moved to the output's base, values copied when both records
// have them. `op` is not read. The CSR driver gives the output the input's count; the COO driver
// changes no field of the output. USM: after `dependencies`, the event joins the work; buffers:
// ordered by accessors, the event is complete.
namespace csr {
template <class T, class I, memory_model M>
sycl::event omatcopy_kernel(sycl::queue& queue, transpose op, void* in, void* out,
                            const std::vector<sycl::event>& dependencies);
}  // namespace csr
namespace coo {
template <class T, class I, memory_model M>
sycl::event omatcopy_kernel(sycl::queue& queue, transpose op, void* in, void* out,
                            const std::vector<sycl::event>& dependencies);

// COO transpose driver: out gets the transpose of in (conjugated for transpose::conjtrans), the
// entries in the input's order; out is flagged unsorted.
template <class T, class I, memory_model M>
sycl::event transposeKernel(sycl::queue& queue, transpose op, void* in, void* out,
                            const std::vector<sycl::event>& dependencies);
}  // namespace coo

}  // namespace gpu::kernels

// omatcopy with transpose::nontrans on two CSR (copy_csr) or COO (copy_coo) handles: A's matrix
// into the arrays B holds. B's dimensions must be A's; for COO B's count must cover A's; buffer
// arrays must hold what is read and written. Once every check has passed, B's derived records are
// released and B takes A's flags (and, for COO, A's count).
template <class T, class I, memory_model M>
sycl::event copy_csr(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                     const std::vector<sycl::event>& dependencies);
template <class T, class I, memory_model M>
sycl::event copy_coo(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                     const std::vector<sycl::event>& dependencies);

// op(A) of a COO handle for op trans or conjtrans. A and B different handles: op(A) into B's
// arrays (copied from A's cached transposed copy when A holds one), B then set as copy_coo sets
// it. A and B the same handle: builds (first call) or recomputes A's cached transposedData or
// conjTransposedData, a COO record owned by A, whole before it is hung in A; for a matrix flagged
// symmetric transposedData is the main record itself.
template <class T, class I, memory_model M>
sycl::event transpose_coo(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                          const std::vector<sycl::event>& dependencies);

}  // namespace tessal::quor::sparse
