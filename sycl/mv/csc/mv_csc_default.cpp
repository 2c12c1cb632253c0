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
    const auto args = make_scatter_args<T, I, M>(cgh, rowPtr, colInd, values, x, y, nrows, indexBase, alpha, conj);
    const default_scatter<decltype(args)> k{args};
    cgh.parallel_for<gemv_default_csc_kernel<T, I, M>>(sycl::range<1>(static_cast<std::size_t>(nrows)), k);
  });
}

#define QS_CSC_DEFAULT(T, I, M) template sycl::event sparse_gemv_default<T, I, M>(QS_CSC_SPMV_ARGS(T, I, M));
QS_SPMV_FOR_ALL(QS_CSC_DEFAULT, memory_model::usm)
QS_SPMV_FOR_ALL(QS_CSC_DEFAULT, memory_model::buffer)

}  // namespace tessal::quor::sparse::gpu::csc::kernels
