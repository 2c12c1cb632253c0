#pragma once
// How a CPU path reaches the CPU library: it requires the handle's matrix, makes sure the handle
// owns its twin, then runs its CPU-library call on the twin in a host task and maps the status.
// Every step waits for its host task, so a CPU path is complete when it returns.
#include "cpu/wrappers/create_coo.hpp"
#include "cpu/wrappers/create_csr.hpp"

#include <string>

namespace tessal::quor::sparse::cpu {

// The handle's matrix record, or `uninitialized` ("sparse", function, "Matrix is not
// initialized") when there is none or when its CSR row pointers are missing (the twin's row ends
// are formed from them).
inline sparseStructure* require_matrix(const matrix_handle* handle, const std::string& function) {
  sparseStructure* rec = handle->mainData;
  if (rec == nullptr || (rec->format == matrix_format_csr && rec->rowArray == nullptr))
    throw uninitialized("sparse", function, "Matrix is not initialized");
  return rec;
}

// Makes sure `handle` owns its twin and returns the dependency list of the path's next step:
// `deps` when the twin exists already, else the creation's (complete) event alone. A format
// other than CSR and COO raises unimplemented ("sparse", function, "Unsupported matrix format")
// before anything is submitted.
template <class T, class I, memory_model M>
std::vector<sycl::event> ensure_cpu_twin(sycl::queue& queue, matrix_handle* handle, const std::string& function,
                                         const std::vector<sycl::event>& deps) {
  if (handle->cpuHandle != nullptr) return deps;
  sparseStructure* rec = handle->mainData;
  sycl::event created;
  if (rec->format == matrix_format_coo)
    quor_create_coo<T, I, M>(queue, rec, twin_slot_of(handle), deps, created);
  else if (rec->format == matrix_format_csr)
    quor_create_csr<T, I, M>(queue, rec, twin_slot_of(handle), deps, created);
  else
    throw unimplemented("sparse", function, "Unsupported matrix format");
  return {created};
}

// Submits one host task that runs a CPU-library call on the handle's twin and stores its status
// in `status`. `bind(cgh)` takes what the call needs of the operands in the command group and
// returns the call: sparse_matrix* -> sparse_status_t. The task runs after `deps` (USM) or after
// the earlier users of the matrix's and the operands' buffers (buffer data). The caller reads the
// status, which waits for the task.
template <class T, class I, memory_model M, class Bind>
sycl::event submit_on_twin(sycl::queue& queue, matrix_handle* handle, const std::vector<sycl::event>& deps,
                           status_cell<M>& status, Bind bind) {
  return queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, deps);
    auto out = status.bind(cgh);
    const twin_source<T, I, M> source(cgh, handle->mainData);
    const twin_slot slot = twin_slot_of(handle);
    auto call = bind(cgh);
    cgh.host_task([=] {
      sparse_status_t result;
      sparse_matrix* twin = source.current(slot, result);
      if (result == SPARSE_STATUS_SUCCESS) result = call(twin);
      host_address(out)[0] = result;
    });
  });
}

}  // namespace tessal::quor::sparse::cpu
