// Matrix copy over buffers: the CSR and COO copy drivers and omatcopy's copy step.
#include "manipulation/copy_step.hpp"
#include "manipulation/type_lists.hpp"

namespace tessal::quor::sparse {

#define QS_COPY(T, I, M)                                                                                  \
  template sycl::event gpu::kernels::csr::omatcopy_kernel<T, I, M>(sycl::queue&, transpose, void*, void*, \
                                                                   const std::vector<sycl::event>&);      \
  template sycl::event gpu::kernels::coo::omatcopy_kernel<T, I, M>(sycl::queue&, transpose, void*, void*, \
                                                                   const std::vector<sycl::event>&);      \
  template sycl::event copy_csr<T, I, M>(sycl::queue&, transpose, matrix_handle*, matrix_handle*,         \
                                         const std::vector<sycl::event>&);                                \
  template sycl::event copy_coo<T, I, M>(sycl::queue&, transpose, matrix_handle*, matrix_handle*,         \
                                         const std::vector<sycl::event>&);
QS_MANIP_FOR_VALUE_INDEX(QS_COPY, memory_model::buffer)

}  // namespace tessal::quor::sparse
