#include "manipulation/output_checks.hpp"

#include "spblas_sycl_usm.hpp"

namespace tessal::quor::sparse::manip {

void check_output_shape(const sparseStructure& in, const sparseStructure& out, bool transposed) {
  const std::int64_t rows = transposed ? in.ncols : in.nrows;
  const std::int64_t cols = transposed ? in.nrows : in.ncols;
  if (out.nrows != rows || out.ncols != cols)
    throw invalid_argument("sparse", "", "Output matrix dimensions must equal those of op(A)");
}

void check_output_nnz(const sparseStructure& in, const sparseStructure& out) {
  if (out.nnz.load() < in.nnz.load())
    throw invalid_argument(
        "sparse", "", "Output matrix appears to have fewer nnz values than input values set through set_coo_data()");
}

void apply_output_state(matrix_handle* B, const sparseStructure& source, bool transposed) {
  release_derived_data(B);
  sparseStructure* out = B->mainData;
  out->containerType = source.containerType;
  out->isSymmetric = source.isSymmetric;
  out->isSorted = transposed ? 0 : source.isSorted;
  if (out->format == matrix_format_coo) store_known_nnz(out, source.nnz.load());
}

sycl::event submitted_steps::finish(sycl::queue& queue, containerType type) {
  sycl::event joined = coalesce_events(queue, type, events_, false);
  done_ = true;
  return joined;
}

}  // namespace tessal::quor::sparse::manip
