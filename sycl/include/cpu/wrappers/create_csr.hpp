#pragma once
// The CPU-library twin of a CSR matrix (quor_sparse_?_create_csr_i?), for both memory models.
#include "cpu/wrappers/twin.hpp"

namespace tessal::quor::sparse {

// Creates the twin of the CSR record `A` in `slot` in a host task, waits for it and raises a
// failing status; `ev` is left a default-constructed event. The row pointer array must not be
// null (the CPU paths refuse such a matrix before they come here).
template <class T, class I, memory_model M>
void quor_create_csr(sycl::queue& queue, sparseStructure* A, cpu::twin_slot slot,
                     const std::vector<sycl::event>& deps, sycl::event& ev) {
  if (A->format != matrix_format_csr || A->rowArray == nullptr)
    throw computation_error("sparse", "", "internal error");
  cpu::create_twin<T, I, M>(queue, A, slot, deps, ev);
}

}  // namespace tessal::quor::sparse
