#pragma once
// transpose_coo: op(A) of a COO handle written into another handle (copy mode), or built and kept
// in the handle itself (cache mode). One source for every value type, index type and memory
// model; transpose_usm.cpp and transpose_buf.cpp instantiate it.
#include "manipulation/copy_step.hpp"
#include "manipulation/transpose_kernel.hpp"
#include "spblas_sycl_utils.hpp"

namespace tessal::quor::sparse {

namespace manip {

// A cached record is freed or rewritten only once the work that reads the handle's records is done.
inline void wait_for_readers(matrix_handle* h) {
  for (auto& e : h->uses.pending()) e.wait();
}

inline sycl::context release_context(matrix_handle* h, sycl::queue& queue) {
  return h->cachedContext != nullptr ? *h->cachedContext : queue.get_context();
}

// Output mode of a transpose, for either format: A's cached copy of op(A) when it holds one in
// that format, else the transpose of A's data, into B. B takes A's symmetric flag either way.
template <template <class, class, memory_model> class CopyJob,
          template <class, class, memory_model> class TransposeJob, class T, class I, memory_model M>
sycl::event transpose_into_handle(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                                  const std::vector<sycl::event>& dependencies, std::int32_t format) {
  sparseStructure* main = A->mainData;
  sparseStructure* out = B->mainData;
  if (out == nullptr || out->format != format) throw computation_error("sparse", "", "internal error");
  if (out == main) throw unimplemented("sparse", "", "In-place copy operation is not supported");
  sparseStructure* cached = op == transpose::conjtrans ? A->conjTransposedData : A->transposedData;
  sycl::event done;
  if (cached != nullptr && cached->format == format) {
    std::vector<sycl::event> after = dependencies;
    after.push_back(cached->ready);
    CopyJob<T, I, M> job(queue, *cached, *out, after);
    apply_output_state(B, *cached, false);
    out->isSymmetric = main->isSymmetric;
    done = job.run();
  } else {
    TransposeJob<T, I, M> job(queue, op, *main, *out, dependencies);
    apply_output_state(B, *main, true);
    done = job.run();
  }
  track_handle_use(A, done);
  track_handle_use(B, done);
  return done;
}

// Cache mode: a new COO record of op(A) in `slot`, hung there only once its work is submitted.
template <class T, class I, memory_model M>
sycl::event build_transpose(sycl::queue& queue, transpose op, matrix_handle* A, sparseStructure** slot,
                            const std::vector<sycl::event>& dependencies) {
  sparseStructure* main = A->mainData;
  constexpr containerType type = container_type_of<M>;
  const I nnz = static_cast<I>(main->nnz.load());
  const bool values = present<T, M>(main->valArray, nnz);
  void* rows = allocate_device_container<I>(std::size_t(nnz), queue, type);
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
  set_coo_structure(fresh, static_cast<I>(main->ncols), static_cast<I>(main->nrows), nnz,
                    static_cast<index_base>(main->indexBase), fp_type_code<T>, int_type_code<I>, type, rows, cols, vals,
                    true);
  sycl::context context = release_context(A, queue);
  pending_record record(fresh, [&context](sparseStructure** r) { release_sparse_structure(r, &context); });
  gpu::kernels::coo::transpose_job<T, I, M> job(queue, op, *main, *record.get(), dependencies);
  return record.install(slot, job.run())->ready;
}

}  // namespace manip

template <class T, class I, memory_model M>
sycl::event transpose_coo(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                          const std::vector<sycl::event>& dependencies) {
  if (op != transpose::trans && op != transpose::conjtrans) throw invalid_argument("sparse", "", "internal error");
  sparseStructure* main = A->mainData;
  if (main == nullptr || main->format != matrix_format_coo) throw computation_error("sparse", "", "internal error");
  if (main->fpType == fp_type_unset)
    throw unimplemented(
        "sparse", "", "Only supports transpose on fully initialized matrix handles. Please call set_xxx_data routine");
  if (A != B)
    return manip::transpose_into_handle<gpu::kernels::coo::copy_job, gpu::kernels::coo::transpose_job, T, I, M>(
        queue, op, A, B, dependencies, matrix_format_coo);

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
  sparseStructure** slot = op == transpose::trans ? &A->transposedData : &A->conjTransposedData;
  sparseStructure* cached = *slot;
  if (cached != nullptr && cached != main && cached->format == matrix_format_coo) {
    // Recomputed in place from the current data, after its readers and its own build.
    manip::wait_for_readers(A);
    std::vector<sycl::event> after = dependencies;
    after.push_back(cached->ready);
    gpu::kernels::coo::transpose_job<T, I, M> job(queue, op, *main, *cached, after);
    cached->ready = job.run();
    return cached->ready;
  }
  if (cached != nullptr && cached != main) {
    manip::wait_for_readers(A);
    sycl::context context = manip::release_context(A, queue);
    release_sparse_structure(slot, &context);
  }
  *slot = nullptr;
  return manip::build_transpose<T, I, M>(queue, op, A, slot, dependencies);
}

}  // namespace tessal::quor::sparse
