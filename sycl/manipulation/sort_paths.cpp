// The arms of sort_matrix: on GPU devices the in-place device sort of mainData, on CPU devices
// the CPU library's ordering (cpu/wrappers/sort_matrix.hpp).
#include "cpu/wrappers/sort_matrix.hpp"
#include "decls/manipulation/sort.hpp"
#include "manipulation/type_lists.hpp"

#include <algorithm>
#include <iterator>

namespace tessal::quor::sparse {

namespace {

// Entries that move make stale what the CPU library derived over their old positions: the twin
// goes, after the work that uses it, and is built again when a CPU path next needs it.
template <class I>
void drop_cpu_twin(matrix_handle* handle) {
  for (auto& e : handle->uses.pending()) e.wait();
  cpu::index_routines<I>::destroy(handle->cpuHandle);
  handle->cpuHandle = nullptr;
  std::fill(std::begin(handle->cpuHandleArrays), std::end(handle->cpuHandleArrays), nullptr);
}

}  // namespace

template <class T, class I, memory_model M>
sycl::event sort_matrix_gpu_path(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies) {
  const sparseStructure* main = handle->mainData;
  if (main == nullptr) throw uninitialized("sparse", "sort_matrix", "Matrix is not initialized");
  if (main->format == matrix_format_csr && main->isSorted != 1 && handle->cpuHandle != nullptr)
    drop_cpu_twin<I>(handle);
  sycl::event sorted = sort_csr_in_place<T, I, M>(queue, handle->mainData, dependencies);
  track_handle_use(handle, sorted);
  return sorted;
}

#define QS_SORT_ARMS(T, I, M)                                                                                        \
  template sycl::event sort_matrix_gpu_path<T, I, M>(sycl::queue&, matrix_handle*, const std::vector<sycl::event>&); \
  template sycl::event sort_matrix_cpu_path<T, I, M>(sycl::queue&, matrix_handle*, const std::vector<sycl::event>&);
QS_MANIP_FOR_VALUE_INDEX(QS_SORT_ARMS, memory_model::usm)
QS_MANIP_FOR_VALUE_INDEX(QS_SORT_ARMS, memory_model::buffer)

}  // namespace tessal::quor::sparse
