// Row sorting over USM pointers: launchers, in-place sort, sorted copy, the handle's sorted data.
#include "manipulation/sort_copy.hpp"
#include "manipulation/type_lists.hpp"

namespace tessal::quor::sparse {

#define QS_SORT_INDEX(I, M)                                                                                     \
  template sycl::event gpu::kernels::sort_indices<I, M>(sycl::queue&, I, I, containerType, container_ptr<I, M>, \
                                                        container_ptr<I, M>, const std::vector<sycl::event>&);
#define QS_SORT_VALUE_INDEX(T, I, M)                                                                                \
  template sycl::event gpu::kernels::sort_indices_values<T, I, M>(                                                  \
      sycl::queue&, I, I, I, containerType, container_ptr<I, M>, container_ptr<I, M>, container_ptr<T, M>,          \
      const std::vector<sycl::event>&);                                                                             \
  template sycl::event gpu::kernels::copy_and_sort_csr<T, I, M>(sycl::queue&, void*, void*,                         \
                                                                const std::vector<sycl::event>&);                   \
  template sycl::event sort_csr_in_place<T, I, M>(sycl::queue&, sparseStructure*, const std::vector<sycl::event>&); \
  template sparseStructure* sorted_csr_data<T, I, M>(sycl::queue&, matrix_handle*, const std::vector<sycl::event>&);

QS_MANIP_FOR_INDEX(QS_SORT_INDEX, memory_model::usm)
QS_MANIP_FOR_VALUE_INDEX(QS_SORT_VALUE_INDEX, memory_model::usm)

}  // namespace tessal::quor::sparse
