// The GPU gemv path and its dispatchers on buffer data.
#include "mv/gemv_gpu_path.hpp"

namespace tessal::quor::sparse::gpu {

QS_SPMV_FOR_ALL(QS_INSTANTIATE_GEMV_GPU_PATH, memory_model::buffer)

}  // namespace tessal::quor::sparse::gpu
