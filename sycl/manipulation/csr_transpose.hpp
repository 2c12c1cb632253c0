#pragma once
// transpose_csr: op(A) of a CSR handle written into another handle (output mode), or built as
// the handle's own zero-based cached copy (cache mode, A == B). One source for every value type,
// index type and memory model; csr_transpose_usm.cpp and csr_transpose_buf.cpp instantiate it.
#include "manipulation/csr_transpose_job.hpp"
#include "manipulation/transpose_coo.hpp"

namespace tessal::quor::sparse {

namespace manip {

// Cache mode: a new zero-based CSR record of op(A) in `slot`, hung there only once its work is
// submitted; A's count is settled (after `dependencies`) before the arrays are sized.
template <class T, class I, memory_model M>
sycl::event build_csr_transpose(sycl::queue& queue, transpose op, matrix_handle* A, sparseStructure** slot,
                                const std::vector<sycl::event>& dependencies) {
  sparseStructure* main = A->mainData;
  sycl::event counted = (sizeof(I) == 8 ? set_nnz_value_i8 : set_nnz_value_i4)(queue, main, dependencies);
  counted.wait();
  constexpr containerType type = container_type_of<M>;
  const I nrows = static_cast<I>(main->nrows), ncols = static_cast<I>(main->ncols);
  const I nnz = static_cast<I>(main->nnz.load());
  const bool values = present<T, M>(main->valArray, nnz);
  void* rows = allocate_device_container<I>(std::size_t(std::int64_t(ncols) + 1), queue, type);
  void* cols = allocate_device_container<I>(std::size_t(nnz), queue, type);
  void* vals = values ? allocate_device_container<T>(std::size_t(nnz), queue, type) : nullptr;
  if (rows == nullptr || cols == nullptr || (values && vals == nullptr)) {
    for (void* array : {rows, cols, vals}) deallocate_container(array, queue, type);
    throw device_bad_alloc("sparse", "", queue.get_device());
  }
  sparseStructure* fresh = nullptr;
  try {
    alloc_sparse_structure(&fresh);
  } catch (...) {
    for (void* array : {rows, cols, vals}) deallocate_container(array, queue, type);
    throw;
  }
  set_csr_structure(fresh, ncols, nrows, index_base::zero, fp_type_code<T>, int_type_code<I>, type, rows, cols,
                    vals, true);
  sycl::context context = release_context(A, queue);
  pending_record record(fresh, [&context](sparseStructure** r) { release_sparse_structure(r, &context); });
  const std::vector<sycl::event> after{counted};  // the job keeps a reference
  gpu::kernels::csr::transpose_job<T, I, M> job(queue, op, *main, *record.get(), after);
  return record.install(slot, job.run())->ready;
}

}  // namespace manip

template <class T, class I, memory_model M>
sycl::event transpose_csr(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                          const std::vector<sycl::event>& dependencies) {
  if (op != transpose::trans && op != transpose::conjtrans) throw invalid_argument("sparse", "", "internal error");
  sparseStructure* main = A->mainData;
  if (main == nullptr || main->format != matrix_format_csr) throw computation_error("sparse", "", "internal error");
  if (main->fpType == fp_type_unset)
    throw unimplemented("sparse", "",
                        "Only supports transpose on fully initialized matrix handles. Please call set_xxx_data routine");
  if (A != B)
    return manip::transpose_into_handle<gpu::kernels::csr::copy_job, gpu::kernels::csr::transpose_job, T, I, M>(
        queue, op, A, B, dependencies, matrix_format_csr);

  if (main->isSymmetric != 0) {
    // The matrix is its own transpose: a record built before the flag was set goes.
    if (A->transposedData != nullptr && A->transposedData != main) {
      manip::wait_for_readers(A);
      sycl::context context = manip::release_context(A, queue);
      release_sparse_structure(&A->transposedData, &context);
    }
    A->transposedData = main;
    return coalesce_events(queue, main->containerType, dependencies, false);
  }
  // A copy already held (or an unfinished one) is built again from the current data, sized to
  // it: the old record goes once its readers are done.
  sparseStructure** slot = op == transpose::trans ? &A->transposedData : &A->conjTransposedData;
  if (*slot != nullptr && *slot != main) {
    manip::wait_for_readers(A);
    sycl::context context = manip::release_context(A, queue);
    release_sparse_structure(slot, &context);
  }
  *slot = nullptr;
  sycl::event built = manip::build_csr_transpose<T, I, M>(queue, op, A, slot, dependencies);
  track_handle_use(A, built);
  return built;
}

}  // namespace tessal::quor::sparse
