#pragma once
// Matrix copy and transposition between handles.
#include <tessal/quor/sparse/types.hpp>

#include <sycl/sycl.hpp>

#include <vector>

namespace tessal::quor::sparse {

// B := op(A) for CSR or COO matrices of every value type, index type and memory model. B must
// already hold a matrix of A's format and types (set_csr_data / set_coo_data) whose dimensions
// are op(A)'s and whose arrays can hold op(A); writing B drops what the library derived from B's
// old data. With A == B and a transposition, the handle instead builds the transposed copy it
// keeps for later operations. For buffer data the call first waits for `dependencies`.
sycl::event omatcopy(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                     const std::vector<sycl::event>& dependencies = {});

}  // namespace tessal::quor::sparse
