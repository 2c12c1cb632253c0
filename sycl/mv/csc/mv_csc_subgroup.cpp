// Sub-group single-row CSC SpMV: one sub-group of SG lanes per stored row, B rows per
// work-group; every value type, both memory models.
#include "mv/csc/mv_csc_kernels.hpp"
#include "mv/csc/mv_csc_launch.hpp"

namespace tessal::quor::sparse::gpu::csc::kernels {

namespace {

template <int B, int SG, class T, class I, memory_model M>
sycl::event subgroup_instance(QS_CSC_SPMV_ARGS(T, I, M)) {
  (void)data;  // read by the caller
  (void)ctype;  // the memory model M decides ordering and the host-y refusal
  scatter_shape shape;
  shape.global[0] = round_up_rows(nrows, B);
  shape.global[1] = SG;
  shape.local[0] = B;
  shape.local[1] = SG;
  shape.sub_group = SG;
  return launch<T, I, M>(queue, y, ncols, nrows, shape, beta, dependencies, [&](sycl::handler& cgh) {
    const auto args = make_scatter_args<T, I, M>(cgh, rowPtr, colInd, values, x, y, nrows, indexBase, alpha, conj);
    const subgroup_scatter<SG, decltype(args)> k{args};
    const auto rows = static_cast<std::size_t>(shape.global[0]);
    cgh.parallel_for<gemv_subgroup_singleRow_csc_kernel<T, I, M, B, SG>>(
        sycl::nd_range<2>(sycl::range<2>(rows, SG), sycl::range<2>(B, SG)), k);
  });
}

}  // namespace

#define QS_CSC_SUBGROUP_ARGS \
  queue, data, rowPtr, colInd, values, x, y, indexBase, ncols, nrows, alpha, beta, ctype, conj, dependencies

// kernelParam1 = B in {4, 8} rows per work-group; kernelParam2 = SG in {16, 32}.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_subgroup_singleRow(QS_CSC_SPMV_ARGS(T, I, M)) {
  int b = 0, sg = 0;
  read_parameters(data, b, sg);
  if (sg == 16 && b == 4) return subgroup_instance<4, 16, T, I, M>(QS_CSC_SUBGROUP_ARGS);
  if (sg == 16 && b == 8) return subgroup_instance<8, 16, T, I, M>(QS_CSC_SUBGROUP_ARGS);
  if (sg == 32 && b == 4) return subgroup_instance<4, 32, T, I, M>(QS_CSC_SUBGROUP_ARGS);
  if (sg == 32 && b == 8) return subgroup_instance<8, 32, T, I, M>(QS_CSC_SUBGROUP_ARGS);
  refuse_parameters();
}
#undef QS_CSC_SUBGROUP_ARGS

#define QS_CSC_SUBGROUP(T, I, M) \
  template sycl::event sparse_gemv_subgroup_singleRow<T, I, M>(QS_CSC_SPMV_ARGS(T, I, M));
QS_SPMV_FOR_ALL(QS_CSC_SUBGROUP, memory_model::usm)
QS_SPMV_FOR_ALL(QS_CSC_SUBGROUP, memory_model::buffer)

}  // namespace tessal::quor::sparse::gpu::csc::kernels
