#pragma once
// The routes of omatcopy and of the cached transposed copies: the CSR transpose step and driver,
// and the two dispatchers. Every template exists for float, double, std::complex<float>,
// std::complex<double>, 32-bit and 64-bit indices, and both memory models.
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"

#include <sycl/sycl.hpp>

#include <vector>

namespace tessal::quor::sparse {

namespace gpu::kernels::csr {
// CSR transpose driver: op(A) of the CSR record `in` into the arrays of the CSR record `out` (void*
// to sparseStructure), in out's index base, conjugated for transpose::conjtrans, rows sorted; sets
// out's count to in's. Returns once the count and the row starts are known; the event covers the
// rest. Refuses (invalid_argument, "omatcopy") missing arrays, values on one side only, an output
// shape other than op(A)'s, buffers too short, and a USM output row pointer outside the queue's
// context.
template <class T, class I, memory_model M>
sycl::event transposeKernel(sycl::queue& queue, transpose op, void* in, void* out,
                            const std::vector<sycl::event>& dependencies);
}  // namespace gpu::kernels::csr

// op(A) of a CSR handle for op trans or conjtrans. A and B different handles: op(A) into B's
// arrays (copied from A's cached copy when A holds one); B's derived records are released and its
// flags set from op(A). A and B the same handle: builds A's cached transposedData or
// conjTransposedData (zero-based, owned by A, installed whole before the call returns; a copy held
// before is freed after its readers and built again); for a matrix flagged symmetric
// transposedData becomes the main record itself.
template <class T, class I, memory_model M>
sycl::event transpose_csr(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                          const std::vector<sycl::event>& dependencies);

// omatcopy after its handle checks: the types of A and B must match; copies and transposes go to
// the step of A's value type, index type, memory model and format.
sycl::event omatcopy_dispatch(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                              const std::vector<sycl::event>& dependencies);

// The transposition route, chosen from A alone. With A == B (op trans or conjtrans) it builds the
// handle's cached copy, whose slot is set when the call returns and whose arrays are complete when
// the returned event completes.
sycl::event transpose_dispatch(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                               const std::vector<sycl::event>& dependencies);

}  // namespace tessal::quor::sparse
