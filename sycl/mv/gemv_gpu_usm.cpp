// The GPU gemv path and its dispatchers on USM data.
#include "mv/gemv_gpu_path.hpp"

namespace tessal::quor::sparse::gpu {

QS_SPMV_FOR_ALL(QS_INSTANTIATE_GEMV_GPU_PATH, memory_model::usm)

}  // namespace tessal::quor::sparse::gpu
