// optimize_gemv on GPU devices, for every value type, index type and memory model.
#include "decls/spmv_launchers.hpp"
#include "mv/optimize_gemv_gpu.hpp"

namespace tessal::quor::sparse::gpu {

#define QS_OPTIMIZE_BOTH_MODELS(T, I, M)                       \
  QS_INSTANTIATE_OPTIMIZE_GEMV_GPU(T, I, memory_model::usm) \
  QS_INSTANTIATE_OPTIMIZE_GEMV_GPU(T, I, memory_model::buffer)
QS_SPMV_FOR_ALL(QS_OPTIMIZE_BOTH_MODELS, )

}  // namespace tessal::quor::sparse::gpu
