// Vectorised-row CSR SpMV over USM pointers.
#include "mv/csr/kernels/mv_syclvec_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {

QS_SPMV_FOR_REAL(QS_SYCLVEC_INSTANTIATE, memory_model::usm)

}  // namespace tessal::quor::sparse::gpu::csr::kernels
