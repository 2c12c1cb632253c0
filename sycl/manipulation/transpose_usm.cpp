// The COO transpose over USM pointers: the driver and transpose_coo.
#include "manipulation/transpose_coo.hpp"
#include "manipulation/type_lists.hpp"

namespace tessal::quor::sparse {

#define QS_TRANSPOSE(T, I, M)                                                                             \
  template sycl::event gpu::kernels::coo::transposeKernel<T, I, M>(sycl::queue&, transpose, void*, void*, \
                                                                   const std::vector<sycl::event>&);      \
  template sycl::event transpose_coo<T, I, M>(sycl::queue&, transpose, matrix_handle*, matrix_handle*,    \
                                              const std::vector<sycl::event>&);
QS_MANIP_FOR_VALUE_INDEX(QS_TRANSPOSE, memory_model::usm)

}  // namespace tessal::quor::sparse
