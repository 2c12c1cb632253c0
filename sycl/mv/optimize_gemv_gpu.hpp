#pragma once
// optimize_gemv on GPU devices: the data the operation will run on get their record analysed
// once, and the kernel family chosen from the row statistics is stored in it for later products.
// One template over T, I and M; optimize_gemv_gpu_*.cpp instantiate it.
#include "decls/merge_path_analysis.hpp"
#include "decls/set_nnz_value.hpp"
#include "mv/gemv_gpu.hpp"
#include "mv/gemv_gpu_choice.hpp"
#include "spblas_sycl_usm.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

namespace tessal::quor::sparse::gpu {

// The analysis of a CSR record: statistics, then the choice (with the merge-path partitions on
// architecture 6 when the rows are irregular). The record is marked optimised only once its
// choice is stored, so that a failed analysis is tried again by the next call.
template <class T, class I, memory_model M>
void analyse_csr_record(sycl::queue& queue, sparseStructure* D, gemvInternalData* rec,
                        std::vector<sycl::event>& events) {
  const I nrows = static_cast<I>(D->nrows);
  const I ncols = static_cast<I>(D->ncols);
  sycl::event counted = (sizeof(I) == 8 ? set_nnz_value_i8 : set_nnz_value_i4)(queue, D, events);
  events.push_back(counted);
  counted.wait();
  const std::int64_t nnz = D->nnz.load();
  if (nrows < 1) return;  // no rows to measure: the record keeps its choice
  const gemv_shape shape{nrows, ncols, nnz};
  const std::int64_t avg = (nnz + shape.nrows - 1) / shape.nrows;
  const auto row_ptr = as_container<I, M>(D->rowArray);
  compute_matrix_property_data<T, I, M, analysis_routine::optimize_gemv>(queue, shape.nrows, shape.ncols, nnz,
                                                                          row_ptr, rec, counted, events);
  const deviceInfo& info = *rec->devInfo;
  constexpr bool dp = std::is_same_v<T, double> || std::is_same_v<T, std::complex<double>>;
  if (info.architecture == 6 && wants_merge_path(rec->stddevRowLength, rec->meanRowLength, rec->rowLengthSpread)) {
    const I base = D->indexBase != 0 ? 1 : 0;
    if (prepare_merge_path_mv_opt<T, I, M, analysis_routine::optimize_gemv>(
            queue, nrows, ncols, static_cast<I>(nnz), row_ptr, base, rec, events) == gemv_algorithm::merge_path) {
      store_choice(rec, {gemv_algorithm::merge_path, merge_path_subgroups<T>,
                         merge_path_subgroup_size(info.architecture)});
      return;
    }
  }
  const bool fits_and_big = fits_vexa_limits(shape, sizeof(T), sizeof(I)) &&
                            is_big_matrix(shape, sizeof(T), sizeof(I), info.tile_count);
  store_choice(rec, analysis_choice(info.architecture, avg, dp, fits_and_big));
}

template <class T, class I, memory_model M>
sycl::event optimize_gemv_gpu_path(sycl::queue& queue, transpose opA, matrix_handle* A,
                                   const std::vector<sycl::event>& dependencies) {
  std::vector<sycl::event> events;
  sparseStructure* D = nullptr;
  build_and_select_op_data(queue, opA, A, &D, dependencies, events);
  if (D == nullptr) throw uninitialized("sparse", "optimize_gemv", "Matrix is not initialized");
  if (D->format != matrix_format_csr && D->format != matrix_format_coo)
    throw unimplemented("sparse", "optimize_gemv",
                        "currently only supports the CSR and COO matrix formats on GPU devices");
  gemvInternalData* rec = prepare_gemv_record(queue, A, D);
  if (!rec->isInitialized) init_gemv_internal_data(queue, rec);
  if (!rec->isOptimized) {
    if (D->format == matrix_format_csr) {
      if constexpr (M == memory_model::usm) events.push_back(D->ready);
      analyse_csr_record<T, I, M>(queue, D, rec, events);
    }
    rec->isOptimized = D->nrows > 0 || D->format == matrix_format_coo;
  }
  sycl::event done = coalesce_events(queue, A->containerType, events, false);
  track_handle_use(A, done);
  return done;
}

#define QS_INSTANTIATE_OPTIMIZE_GEMV_GPU(T, I, M)                                                           \
  template sycl::event optimize_gemv_gpu_path<T, I, M>(sycl::queue&, transpose, matrix_handle*,             \
                                                       const std::vector<sycl::event>&);

}  // namespace tessal::quor::sparse::gpu
