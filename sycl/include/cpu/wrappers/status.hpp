#pragma once
// Statuses of the CPU sparse library as the library's exceptions. The host tasks that call the
// CPU library only store its status; the calling thread maps it once the task has finished.
// Every exception names the domain and no function: the message tells the status, not the caller.
#include <tessal/quor/sparse/exceptions.hpp>

#include <quor/cpu_sparse.h>

#include <cstdint>

namespace tessal::quor::sparse {

namespace cpu_status_detail {

[[noreturn]] inline void raise(sparse_status_t status) {
  switch (status) {
    case SPARSE_STATUS_NOT_INITIALIZED:
      throw uninitialized("sparse", "", "SPARSE_STATUS_NOT_INITIALIZED");
    case SPARSE_STATUS_ALLOC_FAILED:
      throw host_bad_alloc("sparse", "");
    case SPARSE_STATUS_INVALID_VALUE:
      throw invalid_argument("sparse", "", "SPARSE_STATUS_INVALID_VALUE");
    case SPARSE_STATUS_EXECUTION_FAILED:
      throw computation_error("sparse", "", "SPARSE_STATUS_EXECUTION_FAILED");
    case SPARSE_STATUS_INTERNAL_ERROR:
      throw computation_error("sparse", "", "SPARSE_STATUS_INTERNAL_ERROR");
    default:
      throw unimplemented("sparse", "", "SPARSE_STATUS_NOT_SUPPORTED");
  }
}

}  // namespace cpu_status_detail

// After creating a twin and after an operation: statuses 1 to 6 raise; 0 and every other value
// (negative ones included) pass.
inline void sparse_status_to_exception(sparse_status_t status) {
  if (static_cast<std::uint32_t>(status) - 1u > 5u) return;
  cpu_status_detail::raise(status);
}

// After hints and optimize: as above, but not supported (6) passes, so that a CPU library that
// cannot use a hint does not make the analysis fail.
inline void sparse_optimize_status_to_exception(sparse_status_t status) {
  if (static_cast<std::uint32_t>(status) - 1u > 4u) return;
  cpu_status_detail::raise(status);
}

}  // namespace tessal::quor::sparse
