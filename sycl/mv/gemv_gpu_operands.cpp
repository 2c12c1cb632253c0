// The data a GPU product or analysis runs on, and the tuning record of that data.
#include "decls/merge_path_analysis.hpp"
#include "manipulation/omatcopy_dispatch.hpp"
#include "mv/gemv_gpu.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

namespace tessal::quor::sparse::gpu {

void build_transposed_data(sycl::queue& queue, transpose op, matrix_handle* A,
                           const std::vector<sycl::event>& dependencies, std::vector<sycl::event>& newDeps) {
  sparseStructure* cached = nullptr;
  switch (op) {
    case transpose::nontrans: newDeps.insert(newDeps.end(), dependencies.begin(), dependencies.end()); return;
    case transpose::trans: cached = A->transposedData; break;
    case transpose::conjtrans: cached = A->conjTransposedData; break;
    default: throw computation_error("sparse", "", "internal error");
  }
  // A symmetric matrix is its own transpose: its transposed slot, once set, serves conjtrans too.
  const bool symmetric_alias = A->mainData != nullptr && A->transposedData == A->mainData;
  if (cached != nullptr || symmetric_alias) {
    newDeps.insert(newDeps.end(), dependencies.begin(), dependencies.end());
    return;
  }
  newDeps.push_back(transpose_dispatch(queue, op, A, A, dependencies));
}

std::int32_t build_and_select_op_data(sycl::queue& queue, transpose op, matrix_handle* A, sparseStructure** out,
                                      const std::vector<sycl::event>& dependencies,
                                      std::vector<sycl::event>& newDeps) {
  build_transposed_data(queue, op, A, dependencies, newDeps);
  const std::int32_t which = get_structure_for_op(queue, op, A, out);
  if (which == 0 && op == transpose::conjtrans && A->mainData != nullptr && A->transposedData == A->mainData) {
    *out = A->transposedData;
    return 1;
  }
  return which;
}

gemvInternalData* prepare_gemv_record(sycl::queue& queue, matrix_handle* A, sparseStructure* data) {
  gemvInternalData*& rec = data->gemvData;
  if (rec != nullptr && rec->devInfo != nullptr && rec->devInfo->isFilled && rec->devInfo->device != nullptr &&
      *rec->devInfo->device != queue.get_device()) {
    // Described for another device: kind and parameters were chosen for it.
    for (sycl::event& e : A->uses.pending()) e.wait();
    sycl::context context = A->cachedContext != nullptr ? *A->cachedContext : queue.get_context();
    release_gemv_internal_data(&rec, &context, data->containerType);
  }
  if (rec == nullptr) create_gemv_internal_data(&rec);
  return rec;
}

}  // namespace tessal::quor::sparse::gpu
