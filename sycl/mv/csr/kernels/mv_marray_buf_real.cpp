// Multi-array CSR SpMV instances: real value types, sycl::buffer data.
#include "mv/csr/kernels/mv_marray_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {

#define QS_MARRAY_INSTANCE(T, I, M) template sycl::event sparse_gemv_marray<T, I, M>(QS_CSR_SPMV_ARGS(T, I, M));
QS_SPMV_FOR_REAL(QS_MARRAY_INSTANCE, memory_model::buffer)
#undef QS_MARRAY_INSTANCE

}  // namespace tessal::quor::sparse::gpu::csr::kernels
