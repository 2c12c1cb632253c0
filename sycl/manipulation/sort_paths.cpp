// The arms of sort_matrix: on GPU devices the in-place device sort of mainData, on CPU devices
// the CPU library's ordering (cpu/wrappers/sort_matrix.hpp).
#include "cpu/wrappers/sort_matrix.hpp"
#include "decls/manipulation/sort.hpp"
#include "manipulation/type_lists.hpp"

namespace tessal::quor::sparse {

template <class T, class I, memory_model M>
sycl::event sort_matrix_gpu_path(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies) {
  if (handle->mainData == nullptr) throw uninitialized("sparse", "sort_matrix", "Matrix is not initialized");
  sycl::event sorted = sort_csr_in_place<T, I, M>(queue, handle->mainData, dependencies);
  track_handle_use(handle, sorted);
  return sorted;
}

#define QS_SORT_ARMS(T, I, M)                                                                                  \
  template sycl::event sort_matrix_gpu_path<T, I, M>(sycl::queue&, matrix_handle*, const std::vector<sycl::event>&); \
  template sycl::event sort_matrix_cpu_path<T, I, M>(sycl::queue&, matrix_handle*, const std::vector<sycl::event>&);
QS_MANIP_FOR_VALUE_INDEX(QS_SORT_ARMS, memory_model::usm)
QS_MANIP_FOR_VALUE_INDEX(QS_SORT_ARMS, memory_model::buffer)

}  // namespace tessal::quor::sparse
