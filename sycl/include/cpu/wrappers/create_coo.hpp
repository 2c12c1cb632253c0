#pragma once
// The CPU-library twin of a COO matrix (quor_sparse_?_create_coo_i?), for both memory models.
#include "cpu/wrappers/twin.hpp"

namespace tessal::quor::sparse {

// Creates the twin of the COO record `A` (with its non-zero count) in `slot` in a host task,
// waits for it and raises a failing status; `ev` is left a default-constructed event. Missing
// arrays are left to the CPU library, which reports them through its status.
template <class T, class I, memory_model M>
void quor_create_coo(sycl::queue& queue, sparseStructure* A, cpu::twin_slot slot,
                     const std::vector<sycl::event>& deps, sycl::event& ev) {
  if (A->format != matrix_format_coo) throw computation_error("sparse", "", "internal error");
  cpu::create_twin<T, I, M>(queue, A, slot, deps, ev);
}

}  // namespace tessal::quor::sparse
