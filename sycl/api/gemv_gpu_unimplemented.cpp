// The GPU arm of gemv and optimize_gemv, until the GPU module provides it: every GPU call is
// refused before anything is submitted.
#include "decls/gemv.hpp"

#include <tessal/quor/sparse.hpp>

namespace tessal::quor::sparse::gpu {

template <class T, class I, memory_model M>
sycl::event gemv_gpu_path(sycl::queue&, transpose, T, matrix_handle*, dense_in<T, M>, T, dense_out<T, M>,
                          const std::vector<sycl::event>&) {
  throw unimplemented("sparse", "gemv");
}

template <class T, class I, memory_model M>
sycl::event optimize_gemv_gpu_path(sycl::queue&, transpose, matrix_handle*, const std::vector<sycl::event>&) {
  throw unimplemented("sparse", "optimize_gemv");
}

#define QS_GPU_PENDING(T, I, M)                                                                                 \
  template sycl::event gemv_gpu_path<T, I, M>(sycl::queue&, transpose, T, matrix_handle*, dense_in<T, M>, T,    \
                                              dense_out<T, M>, const std::vector<sycl::event>&);                \
  template sycl::event optimize_gemv_gpu_path<T, I, M>(sycl::queue&, transpose, matrix_handle*,                 \
                                                       const std::vector<sycl::event>&);
#define QS_GPU_PENDING_TYPE(T)                            \
  QS_GPU_PENDING(T, std::int32_t, memory_model::usm)      \
  QS_GPU_PENDING(T, std::int64_t, memory_model::usm)      \
  QS_GPU_PENDING(T, std::int32_t, memory_model::buffer)   \
  QS_GPU_PENDING(T, std::int64_t, memory_model::buffer)
QS_GPU_PENDING_TYPE(float)
QS_GPU_PENDING_TYPE(double)
QS_GPU_PENDING_TYPE(std::complex<float>)
QS_GPU_PENDING_TYPE(std::complex<double>)

}  // namespace tessal::quor::sparse::gpu
