// COO SpMV over USM pointers.
#include "mv/coo/mv_coo_kernels.hpp"

namespace tessal::quor::sparse::gpu::coo::kernels {

QS_SPMV_FOR_ALL(QS_COO_INSTANTIATE, memory_model::usm)

}  // namespace tessal::quor::sparse::gpu::coo::kernels
