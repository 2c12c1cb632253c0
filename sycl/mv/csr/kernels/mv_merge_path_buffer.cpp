// Merge-path CSR SpMV on sycl::buffer data, every value and index type.
#include "mv/csr/kernels/mv_merge_path_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {
QS_SPMV_FOR_ALL(QS_MERGE_PATH_SPMV, memory_model::buffer)
}  // namespace tessal::quor::sparse::gpu::csr::kernels
