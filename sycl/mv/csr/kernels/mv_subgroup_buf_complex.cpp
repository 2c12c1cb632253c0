// Sub-group SpMV launchers, complex value types over sycl::buffer objects.
#include "mv/csr/kernels/mv_subgroup_kernels.hpp"

namespace tessal::quor::sparse::gpu::csr::kernels {
QS_SPMV_FOR_COMPLEX(QS_SG_INSTANTIATE, memory_model::buffer)
}  // namespace tessal::quor::sparse::gpu::csr::kernels
