// Vectorised-row CSR SpMV over sycl::buffer objects.
#include "mv/csr/kernels/mv_syclvec_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {

QS_SPMV_FOR_REAL(QS_SYCLVEC_INSTANTIATE, memory_model::buffer)

}  // namespace tessal::quor::sparse::gpu::csr::kernels
