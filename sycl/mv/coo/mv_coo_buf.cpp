// COO SpMV over sycl::buffer objects.
#include "mv/coo/mv_coo_kernels.hpp"

namespace tessal::quor::sparse::gpu::coo::kernels {

QS_SPMV_FOR_ALL(QS_COO_INSTANTIATE, memory_model::buffer)

}  // namespace tessal::quor::sparse::gpu::coo::kernels
