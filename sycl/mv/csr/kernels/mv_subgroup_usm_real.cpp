// Sub-group SpMV launchers, real value types over USM pointers.
#include "mv/csr/kernels/mv_subgroup_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {
QS_SPMV_FOR_REAL(QS_SG_INSTANTIATE, memory_model::usm)
}  // namespace tessal::quor::sparse::gpu::csr::kernels
