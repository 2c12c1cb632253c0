// Default CSR SpMV instances: complex value types, USM pointers and sycl::buffer data.
#include "mv/csr/kernels/mv_default_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {

#define QS_DEFAULT_CSR_INSTANCE(T, I, M) template sycl::event sparse_gemv_default<T, I, M>(QS_CSR_SPMV_ARGS(T, I, M));
QS_SPMV_FOR_COMPLEX(QS_DEFAULT_CSR_INSTANCE, memory_model::usm)
QS_SPMV_FOR_COMPLEX(QS_DEFAULT_CSR_INSTANCE, memory_model::buffer)
#undef QS_DEFAULT_CSR_INSTANCE

}  // namespace tessal::quor::sparse::gpu::csr::kernels
