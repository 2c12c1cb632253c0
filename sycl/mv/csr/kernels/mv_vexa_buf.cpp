// Explicit-SIMD CSR SpMV launchers over sycl::buffer objects.
#include "mv/csr/kernels/mv_vexa_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {

#define QS_VEXA_INSTANCE(T, I, M) template sycl::event sparse_gemv_vexa<T, I, M>(QS_CSR_SPMV_ARGS(T, I, M));
QS_SPMV_FOR_REAL(QS_VEXA_INSTANCE, memory_model::buffer)
#undef QS_VEXA_INSTANCE

}  // namespace tessal::quor::sparse::gpu::csr::kernels
