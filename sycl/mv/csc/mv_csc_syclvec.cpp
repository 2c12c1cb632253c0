// Vectorised CSC SpMV: one work-item per stored row, VEC entries at a time, work-groups of WG;
// real types, both memory models.
#include "mv/csc/mv_csc_kernels.hpp"
#include "mv/csc/mv_csc_launch.hpp"

namespace tessal::quor::sparse::gpu::csc::kernels {

namespace {

template <int WG, int VEC, class T, class I, memory_model M>
sycl::event syclvec_instance(QS_CSC_SPMV_ARGS(T, I, M)) {
  (void)data;  // read by the caller
  (void)ctype;  // the memory model M decides ordering and the host-y refusal
  (void)conj;  // real values: the conjugate transpose is the transpose
  scatter_shape shape;
  shape.global[0] = round_up_rows(nrows, WG);
  shape.local[0] = WG;
  shape.local[1] = 1;
  return launch<T, I, M>(queue, y, ncols, nrows, shape, beta, dependencies, [&](sycl::handler& cgh) {
    const auto args = make_scatter_args<T, I, M>(cgh, rowPtr, colInd, values, x, y, nrows, indexBase, alpha, false);
    const syclvec_scatter<VEC, decltype(args)> k{args};
    const auto global = static_cast<std::size_t>(shape.global[0]);
    cgh.parallel_for<gemv_syclvec_csc_kernel<T, I, M, WG, VEC>>(sycl::nd_range<1>(global, WG), k);
  });
}

template <int VEC, class T, class I, memory_model M>
sycl::event syclvec_by_wg(int wg, QS_CSC_SPMV_ARGS(T, I, M)) {
#define QS_CSC_SYCLVEC_ARGS \
  queue, data, rowPtr, colInd, values, x, y, indexBase, ncols, nrows, alpha, beta, ctype, conj, dependencies
  switch (wg) {
    case 4: return syclvec_instance<4, VEC, T, I, M>(QS_CSC_SYCLVEC_ARGS);
    case 64: return syclvec_instance<64, VEC, T, I, M>(QS_CSC_SYCLVEC_ARGS);
    case 256: return syclvec_instance<256, VEC, T, I, M>(QS_CSC_SYCLVEC_ARGS);
    default: refuse_parameters();
  }
}

}  // namespace

// kernelParam1 = WG in {4, 64, 256}; kernelParam2 = VEC, 8 or 16, any other value runs VEC = 4.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_syclvec(QS_CSC_SPMV_ARGS(T, I, M)) {
  int wg = 0, vec = 0;
  read_parameters(data, wg, vec);
  if (vec == 16) return syclvec_by_wg<16, T, I, M>(wg, QS_CSC_SYCLVEC_ARGS);
  if (vec == 8) return syclvec_by_wg<8, T, I, M>(wg, QS_CSC_SYCLVEC_ARGS);
  return syclvec_by_wg<4, T, I, M>(wg, QS_CSC_SYCLVEC_ARGS);
}
#undef QS_CSC_SYCLVEC_ARGS

#define QS_CSC_SYCLVEC(T, I, M) template sycl::event sparse_gemv_syclvec<T, I, M>(QS_CSC_SPMV_ARGS(T, I, M));
QS_SPMV_FOR_REAL(QS_CSC_SYCLVEC, memory_model::usm)
QS_SPMV_FOR_REAL(QS_CSC_SYCLVEC, memory_model::buffer)

}  // namespace tessal::quor::sparse::gpu::csc::kernels
