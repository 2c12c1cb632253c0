#pragma once
// SpMV analysis of a CSR matrix: row-length statistics and merge-path partitions, shared by the
// optimize_gemv and optimize_trmv analyses; and the first-use set-up of the gemvInternalData
// record and its device description.
#include "frame/memory_model.hpp"
#include "frame/records.hpp"

#include <sycl/sycl.hpp>

#include <complex>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace tessal::quor::sparse {

namespace gpu {
// Kernel families of the SpMV, as held in gemvInternalData::gemvKernelKind.
enum class gemv_algorithm : std::int32_t {
  syclvec = 1,
  marray = 2,
  subgroup = 3,
  vexa = 4,
  merge_path = gemv_kernel_merge_path,
  default_kernel = -1,
};
}  // namespace gpu

// The analysis that runs a copy of the kernels; it only keeps the copies' kernel names apart.
enum class analysis_routine { optimize_gemv, optimize_trmv };

// Sub-groups per work-group of the merge-path kernels: 4 in double precision, else 8.
template <class T>
inline constexpr std::int32_t merge_path_subgroups =
    std::is_same_v<T, double> || std::is_same_v<T, std::complex<double>> ? 4 : 8;

// Sub-group size of the merge-path kernels on a device of architecture code `architecture`.
constexpr std::int32_t merge_path_subgroup_size(std::int32_t architecture) { return architecture == 6 ? 32 : 16; }

// Partition count P and the split of the nrows + nnz merge-path steps: the first `rem`
// partitions take items + 1 steps, the others `items`. `prepared` is false when no sound plan
// exists (no rows, fewer than one hardware thread, or a count that the index type cannot hold).
struct merge_path_plan {
  bool prepared = false;
  std::int64_t partitions = 0;
  std::int64_t items = 0;
  std::int64_t rem = 0;
};
// All in 64 bits; `index_max` is the largest value of the index type. P is a multiple of
// `subgroups` so that the merge-path launch covers whole work-groups.
merge_path_plan plan_merge_path(std::int64_t nrows, std::int64_t nnz, std::int64_t hw_threads,
                                std::int32_t subgroup_size, std::int32_t subgroups, std::int64_t index_max);

// Row-length statistics of the CSR matrix into `data` (maxRowLength ... density); blocks until
// its kernel has finished and appends the kernel's event to `events`. A matrix without rows is
// not analysed. Throws device_bad_alloc naming the routine when scratch memory is missing.
template <class T, class I, memory_model M, analysis_routine R>
void compute_matrix_property_data(sycl::queue& queue, std::int64_t nrows, std::int64_t ncols, std::int64_t nnz,
                                  container_ptr<I, M> row_ptr, gemvInternalData* data, const sycl::event& dependency,
                                  std::vector<sycl::event>& events);

// Writes the nplan.partitions + 1 partition starts of the merge path into path_row / path_nnz,
// without waiting. The plan must be one that plan_merge_path accepted for the same counts.
template <class T, class I, memory_model M, analysis_routine R>
sycl::event find_merge_path(sycl::queue& queue, const merge_path_plan& plan, I nrows, I nnz,
                            container_ptr<I, M> row_ptr, I index_base, container_ptr<I, M> path_row,
                            container_ptr<I, M> path_nnz);

// Plans, allocates and fills the merge-path partitions of the CSR matrix and hangs them in
// `data` (whose device description is filled). Returns merge_path when the record holds them
// (its `ready` event then covers the search, which is also appended to `events`); any other
// value leaves the record unchanged. Row pointers must be ready when called.
template <class T, class I, memory_model M, analysis_routine R>
gpu::gemv_algorithm prepare_merge_path_mv_opt(sycl::queue& queue, I nrows, I ncols, I nnz,
                                              container_ptr<I, M> row_ptr, I index_base, gemvInternalData* data,
                                              std::vector<sycl::event>& events);

// A record and its device description with their creation values; host_bad_alloc when the
// service allocator has no memory.
void create_gemv_internal_data(gemvInternalData** slot);
// Fills the description of the queue's device once.
void fill_device_info(sycl::queue& queue, deviceInfo* info);
// First-use initialisation for a product.
void init_gemv_internal_data(sycl::queue& queue, gemvInternalData* data);

}  // namespace tessal::quor::sparse
