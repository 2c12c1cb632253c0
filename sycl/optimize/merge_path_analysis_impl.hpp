#pragma once
// Row-length statistics and merge-path partitions of a CSR matrix, for both memory models: the
// templates and their instantiation list, compiled by value type in the sources beside this one.
#include "decls/merge_path_analysis.hpp"
#include "spblas_sycl_usm.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessal::quor::sparse {

namespace gpu::kernels {
template <class T, class I, memory_model M, analysis_routine R>
struct mat_analysis_kernel;
template <class T, class I, memory_model M, analysis_routine R>
struct find_merge_path_kernel;
}  // namespace gpu::kernels

namespace {

constexpr const char* routine_name(analysis_routine r) {
  return r == analysis_routine::optimize_gemv ? "optimize_gemv" : "optimize_trmv";
}

// One element of a scratch container, read on the host after its writer has finished.
template <class T, memory_model M>
T read_back(void* c) {
  if constexpr (M == memory_model::usm) {
    return *static_cast<T*>(c);
  } else {
    sycl::host_accessor<T, 1, sycl::access_mode::read> a(*as_container<T, M>(c));
    return a[0];
  }
}

template <memory_model M>
void free_all(std::initializer_list<void*> containers, sycl::queue& queue) {
  for (void* c : containers) deallocate_container(c, queue, container_type_of<M>);
}

}  // namespace

template <class T, class I, memory_model M, analysis_routine R>
void compute_matrix_property_data(sycl::queue& queue, std::int64_t nrows, std::int64_t ncols, std::int64_t nnz,
                                  container_ptr<I, M> row_ptr, gemvInternalData* data, const sycl::event& dependency,
                                  std::vector<sycl::event>& events) {
  if (nrows < 1) return;  // nothing to measure; the record keeps its values
  constexpr containerType type = container_type_of<M>;
  void* max_c = allocate_shared_container<std::int64_t>(1, queue, type);
  void* min_c = allocate_shared_container<std::int64_t>(1, queue, type);
  void* sum_c = allocate_shared_container<float>(1, queue, type);
  if (max_c == nullptr || min_c == nullptr || sum_c == nullptr) {
    free_all<M>({max_c, min_c, sum_c}, queue);
    const bool described = data->devInfo != nullptr && data->devInfo->device != nullptr;
    throw device_bad_alloc("sparse", routine_name(R), described ? *data->devInfo->device : queue.get_device());
  }
  const float mean = static_cast<float>(nnz) / static_cast<float>(nrows);
  try {
    sycl::event e = queue.submit([&](sycl::handler& cgh) {
      depend_on<M>(cgh, {dependency});
      auto mn = device_access<sycl::access_mode::write>(cgh, as_container<std::int64_t, M>(min_c));
      auto mx = device_access<sycl::access_mode::write>(cgh, as_container<std::int64_t, M>(max_c));
      auto sm = device_access<sycl::access_mode::write>(cgh, as_container<float, M>(sum_c));
      auto rp = device_access<sycl::access_mode::read>(cgh, row_ptr);
      cgh.single_task<gpu::kernels::mat_analysis_kernel<T, I, M, R>>([=]() {
        std::int64_t lo = ncols + 1, hi = 0;
        float sum = 0.0f;
        for (std::int64_t i = 0; i < nrows; ++i) {
          const auto len = static_cast<std::int64_t>(static_cast<I>(rp[i + 1] - rp[i]));
          if (len < lo) lo = len;
          if (len > hi) hi = len;
          const float d = static_cast<float>(len) - mean;
          sum = sum + d * d;
        }
        mn[0] = lo;
        mx[0] = hi;
        sm[0] = sum;
      });
    });
    events.push_back(e);
    e.wait();
    const auto mx = read_back<std::int64_t, M>(max_c);
    const auto mn = read_back<std::int64_t, M>(min_c);
    const auto sum = read_back<float, M>(sum_c);
    data->maxRowLength = mx;
    data->minRowLength = mn;
    data->meanRowLength = static_cast<double>(mean);
    data->stddevRowLength = std::sqrt(static_cast<double>(sum) / static_cast<double>(nrows));
    data->rowLengthSpread = static_cast<double>(mx - mn) / static_cast<double>(ncols);
    data->density = static_cast<double>(nnz) / (static_cast<double>(ncols) * static_cast<double>(nrows));
  } catch (...) {
    free_all<M>({max_c, min_c, sum_c}, queue);
    throw;
  }
  free_all<M>({max_c, min_c, sum_c}, queue);
}

template <class T, class I, memory_model M, analysis_routine R>
sycl::event find_merge_path(sycl::queue& queue, const merge_path_plan& plan, I nrows, I nnz,
                            container_ptr<I, M> row_ptr, I index_base, container_ptr<I, M> path_row,
                            container_ptr<I, M> path_nnz) {
  const I q = static_cast<I>(plan.items);
  const I r = static_cast<I>(plan.rem);
  return queue.submit([&](sycl::handler& cgh) {
    auto rp = device_access<sycl::access_mode::read>(cgh, row_ptr);
    auto pr = device_access<sycl::access_mode::write>(cgh, path_row);
    auto pn = device_access<sycl::access_mode::write>(cgh, path_nnz);
    cgh.parallel_for<gpu::kernels::find_merge_path_kernel<T, I, M, R>>(
        sycl::range<1>(static_cast<std::size_t>(plan.partitions)), [=](sycl::id<1> id) {
          const I j = static_cast<I>(id[0]) + 1;
          const I d = q * j + (j < r ? j : r);  // end of partition j - 1 on the path
          I lo = d - nnz > 0 ? d - nnz : I{0};
          I hi = d < nrows ? d : nrows;
          // The first d steps take lo row ends and d - lo entries.
          while (lo < hi) {
            const I mid = lo + (hi - lo) / 2;
            if (static_cast<I>(rp[mid + 1] - index_base) > d - mid - 1)
              hi = mid;
            else
              lo = mid + 1;
          }
          pr[j] = lo < nrows ? lo : nrows;
          pn[j] = d - lo;
          if (j == 1) {
            pr[0] = 0;
            pn[0] = 0;
          }
        });
  });
}

template <class T, class I, memory_model M, analysis_routine R>
gpu::gemv_algorithm prepare_merge_path_mv_opt(sycl::queue& queue, I nrows, I /*ncols*/, I nnz,
                                              container_ptr<I, M> row_ptr, I index_base, gemvInternalData* data,
                                              std::vector<sycl::event>& events) {
  constexpr auto not_prepared = gpu::gemv_algorithm::default_kernel;
  if (data == nullptr || data->devInfo == nullptr || !data->devInfo->isFilled) return not_prepared;
  const merge_path_plan plan =
      plan_merge_path(nrows, nnz, data->devInfo->total_threads, merge_path_subgroup_size(data->devInfo->architecture),
                      merge_path_subgroups<T>, std::numeric_limits<I>::max());
  if (!plan.prepared) return not_prepared;
  constexpr containerType type = container_type_of<M>;
  const auto p = static_cast<std::size_t>(plan.partitions);
  void* path_row = allocate_device_container<I>(p + 1, queue, type);
  void* path_nnz = allocate_device_container<I>(p + 1, queue, type);
  void* carry_row = allocate_device_container<I>(p, queue, type);
  void* carry_val = allocate_device_container<T>(p, queue, type);
  if (path_row == nullptr || path_nnz == nullptr || carry_row == nullptr || carry_val == nullptr) {
    free_all<M>({path_row, path_nnz, carry_row, carry_val}, queue);
    return not_prepared;
  }
  sycl::event e;
  try {
    e = find_merge_path<T, I, M, R>(queue, plan, nrows, nnz, row_ptr, index_base, as_container<I, M>(path_row),
                                    as_container<I, M>(path_nnz));
  } catch (...) {
    free_all<M>({path_row, path_nnz, carry_row, carry_val}, queue);
    throw;
  }
  events.push_back(e);
  data->pathRows = path_row;
  data->pathNnzPos = path_nnz;
  data->carryOutRows = carry_row;
  data->carryOutValues = carry_val;
  data->numPartitions = static_cast<std::int32_t>(plan.partitions);
  data->ready = e;
  return gpu::gemv_algorithm::merge_path;
}

#define QS_MERGE_PATH_ANALYSIS(T, I, M, R)                                                                          \
  template void compute_matrix_property_data<T, I, M, R>(sycl::queue&, std::int64_t, std::int64_t, std::int64_t,   \
                                                         container_ptr<I, M>, gemvInternalData*, const sycl::event&, \
                                                         std::vector<sycl::event>&);                                \
  template sycl::event find_merge_path<T, I, M, R>(sycl::queue&, const merge_path_plan&, I, I, container_ptr<I, M>, \
                                                   I, container_ptr<I, M>, container_ptr<I, M>);                    \
  template gpu::gemv_algorithm prepare_merge_path_mv_opt<T, I, M, R>(                                               \
      sycl::queue&, I, I, I, container_ptr<I, M>, I, gemvInternalData*, std::vector<sycl::event>&);
#define QS_MERGE_PATH_ANALYSIS_R(T, I, M)                             \
  QS_MERGE_PATH_ANALYSIS(T, I, M, analysis_routine::optimize_gemv) \
  QS_MERGE_PATH_ANALYSIS(T, I, M, analysis_routine::optimize_trmv)
#define QS_MERGE_PATH_ANALYSIS_M(T, I)                  \
  QS_MERGE_PATH_ANALYSIS_R(T, I, memory_model::usm) \
  QS_MERGE_PATH_ANALYSIS_R(T, I, memory_model::buffer)
#define QS_MERGE_PATH_ANALYSIS_I(T)             \
  QS_MERGE_PATH_ANALYSIS_M(T, std::int32_t) \
  QS_MERGE_PATH_ANALYSIS_M(T, std::int64_t)

}  // namespace tessal::quor::sparse
