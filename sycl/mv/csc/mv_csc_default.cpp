// Default CSC SpMV: one work-item per stored row of A, every value type, both memory models.
#include "mv/csc/mv_csc_kernels.hpp"
#include "mv/csc/mv_csc_launch.hpp"

namespace tessal::quor::sparse::gpu::csc::kernels {

template <class T, class I, memory_model M>
sycl::event sparse_gemv_default(QS_CSC_SPMV_ARGS(T, I, M)) {
  (void)data;  // no tuning parameters
  (void)ctype;  // the memory model M decides ordering and the host-y refusal
  scatter_shape shape;
  shape.global[0] = static_cast<std::int64_t>(nrows);
  return launch<T, I, M>(queue, y, ncols, nrows, shape, beta, dependencies, [&](sycl::handler& cgh) {
    auto rp = device_access<sycl::access_mode::read>(cgh, rowPtr);
    auto ci = device_access<sycl::access_mode::read>(cgh, colInd);
    auto v = device_access<sycl::access_mode::read>(cgh, values);
    auto xa = device_access<sycl::access_mode::read>(cgh, x);
    auto ya = device_access<sycl::access_mode::read_write>(cgh, y);
    default_scatter<T, I, decltype(rp), decltype(ci), decltype(v), decltype(xa), decltype(ya)> k{
        nrows, rp, ci, v, xa, ya, indexBase, alpha, conj};
    cgh.parallel_for<gemv_default_csc_kernel<T, I, M>>(sycl::range<1>(static_cast<std::size_t>(nrows)), k);
  });
}

#define QS_CSC_DEFAULT(T, I, M) template sycl::event sparse_gemv_default<T, I, M>(QS_CSC_SPMV_ARGS(T, I, M));
QS_SPMV_FOR_ALL(QS_CSC_DEFAULT, memory_model::usm)
QS_SPMV_FOR_ALL(QS_CSC_DEFAULT, memory_model::buffer)

}  // namespace tessal::quor::sparse::gpu::csc::kernels
