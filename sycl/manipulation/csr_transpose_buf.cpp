// The CSR transpose over buffers: the driver and transpose_csr.
#include "manipulation/csr_transpose.hpp"
#include "manipulation/omatcopy_dispatch.hpp"
#include "manipulation/type_lists.hpp"

namespace tessal::quor::sparse {

#define QS_CSR_TRANSPOSE(T, I, M)                                                                            \
  template sycl::event gpu::kernels::csr::transposeKernel<T, I, M>(sycl::queue&, transpose, void*, void*,    \
                                                                   const std::vector<sycl::event>&);         \
  template sycl::event transpose_csr<T, I, M>(sycl::queue&, transpose, matrix_handle*, matrix_handle*,       \
                                              const std::vector<sycl::event>&);
QS_MANIP_FOR_VALUE_INDEX(QS_CSR_TRANSPOSE, memory_model::buffer)

}  // namespace tessal::quor::sparse
