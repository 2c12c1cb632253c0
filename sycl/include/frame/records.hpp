#pragma once
// Records that the operation modules hang on a handle, as far as the frame creates and frees
// them. Every array field is a container (spblas_sycl_usm.hpp) of the container type the record's
// release is given: a USM pointer, or a buffer object made by new_buffer_container. Every record
// is made by new_record and freed by its release function, which accepts an empty slot and leaves
// the slot null.
#include "frame/matrix_handle.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace tessal::quor::sparse {

// Device facts kept by the SpMV and dense-product modules; the copies are heap objects.
struct deviceInfo {
  sycl::device* device = nullptr;
  sycl::context* context = nullptr;
  std::int32_t threads_per_eu = -1;
  std::int32_t eu_count = -1;
  std::int32_t tile_count = -1;
  std::int32_t total_threads = -1;
  std::uint32_t cache_line_bytes = 0;
  std::uint32_t cache_bytes = 0;
  std::uint32_t alignment = 0;
  std::uint64_t max_alloc_bytes = 0;
  std::uint64_t temp_alloc_limit = 0;
  std::int32_t architecture = 0;
  // SpMV analysis: set once the description above has been filled.
  std::uint8_t isFilled = 0;
};

// Kernel kinds of the SpMV modules; only the merge path keeps arrays of its own.
inline constexpr std::int32_t gemv_kernel_merge_path = 5;

// Tuning record of the SpMV modules, in sparseStructure::gemvData.
struct gemvInternalData {
  deviceInfo* devInfo = nullptr;
  std::int32_t gemvKernelKind = -1;
  void* pathRows = nullptr;
  void* pathNnzPos = nullptr;
  void* carryOutRows = nullptr;
  void* carryOutValues = nullptr;
  sycl::event ready;
  // SpMV analysis: first-use and optimisation flags, kernel parameters, row-length statistics of
  // the analysed data and the merge-path partition count (pathRows and pathNnzPos hold
  // numPartitions + 1 elements, the carry arrays numPartitions). `ready` is the event of the last
  // work that wrote the partitions or the carries.
  std::uint8_t isInitialized = 0;
  std::uint8_t isOptimized = 0;
  std::int32_t kernelParam1 = -1;
  std::int32_t kernelParam2 = -1;
  std::int64_t maxRowLength = 0;
  std::int64_t minRowLength = 0;
  double meanRowLength = 0;
  double stddevRowLength = 0;
  double rowLengthSpread = 0;
  double density = 0;
  std::int32_t numPartitions = 0;
  // Kind of the last transposed product run on these arrays read column-wise (1, 3, or -1 for the
  // default kernel; 0 before the first): kept apart from gemvKernelKind, which the row-wise
  // products read, so that a fallback there never replaces a tuned choice.
  std::int32_t cscKernelKind = 0;
};

// Record of the gemm module, in sparseStructure::gemmData.
struct gemmInternalData {
  deviceInfo* devInfo = nullptr;
  void* bWorkspace = nullptr;
  void* cTemp = nullptr;
  sycl::event ready;
};

// Diagonal analysis of a handle (matrix_handle::diagonalData).
struct diagData {
  std::int32_t flagCount = 0;
  std::int32_t flagStride = 0;
  void* hostFlags = nullptr;
  void* deviceFlags = nullptr;
  void* diagValues = nullptr;
  void* invDiagValues = nullptr;
  sycl::event ready;
};

// Diagonal positions of one sorted CSR record: per row, the first entry whose column is not below
// the row, and the first entry whose column is above it.
struct diagPosData {
  void* diagPos = nullptr;
  void* upperPos = nullptr;
  sycl::event ready;
};

// Level-set analysis of one triangle. The counts have the width of I; the arrays are containers
// of I or of the value type. With buffer data colorPtr, chunkStart, chunkColor and chunksPerColor
// are the very buffer objects of their host twins.
template <class I>
struct coloringRecord {
  std::int64_t nRows = 0;
  std::int32_t containerType = container_unset;
  std::int32_t syncMode = -1;
  I nFirstColors = 0;
  I nLastColors = 0;
  I nColors = 0;
  void* colorPtrHost = nullptr;
  void* colorPtr = nullptr;
  void* perm = nullptr;
  void* iperm = nullptr;
  I nChunks = 0;
  I maxChunksPerColor = 0;
  void* chunkStartHost = nullptr;
  void* chunkColorHost = nullptr;
  void* chunksPerColorHost = nullptr;
  void* chunkStart = nullptr;
  void* chunkColor = nullptr;
  void* chunksPerColor = nullptr;
  void* colorCounters = nullptr;
  void* chunkTicket = nullptr;
  void* invDiagColor = nullptr;
  void* xColor = nullptr;
  void* yColor = nullptr;
  void* lRowPtr = nullptr;
  void* lColInd = nullptr;
  void* lValues = nullptr;
  void* uRowPtr = nullptr;
  void* uColInd = nullptr;
  void* uValues = nullptr;
  sycl::event ready;
};
// The record's layout does not depend on the value type.
template <class T, class I>
using coloringData = coloringRecord<I>;

// State of a staged sparse times sparse product, in the output's sparseStructure::matmatData.
// With buffer data the regions and scalar slots are sub-buffers owned by the record.
struct matmatInternalData {
  std::int32_t container_type = container_unset;
  sycl::device* device = nullptr;
  sycl::context* context = nullptr;
  std::uint8_t device_info_filled = 0;
  std::uint8_t owns_work_estimation_workspace = 0;
  std::uint8_t owns_compute_structure_workspace = 0;
  std::uint8_t owns_compute_workspace = 0;
  std::int32_t threads_per_eu = -1;
  std::int32_t eu_count = -1;
  std::int32_t tile_count = -1;
  std::int32_t total_threads = -1;
  std::uint32_t cache_line_bytes = ~0u;
  std::uint32_t cache_bytes = ~0u;
  std::uint32_t alignment = 0;
  std::uint64_t max_alloc_bytes = 0;
  std::uint64_t temp_alloc_limit = 0;
  std::int32_t architecture = 0;
  std::int32_t work_units = -1;
  std::int32_t hash_table_size = -1;
  std::int32_t sub_group_size = -1;
  std::uint8_t sort_output = 0;
  std::uint64_t local_bytes_per_unit = 0;
  std::uint64_t global_budget_bytes = 0;
  std::int32_t work_estimation_algorithm = -1;
  std::int32_t compute_algorithm = -1;
  std::int32_t compute_structure_algorithm = -1;
  std::int32_t finalize_algorithm = -1;
  std::int32_t finalize_structure_algorithm = -1;
  void* compute_dense_geometry = nullptr;  // service-allocator records
  void* compute_hash_geometry = nullptr;
  void* compute_heap_geometry = nullptr;
  std::uint64_t compute_global_bytes = 0;
  std::uint64_t compute_local_bytes = 0;
  std::int32_t compute_memory_mode = -1;
  void* structure_dense_geometry = nullptr;
  void* structure_hash_geometry = nullptr;
  void* structure_heap_geometry = nullptr;
  std::uint64_t structure_global_bytes = 0;
  std::uint64_t structure_local_bytes = 0;
  std::int32_t structure_memory_mode = -1;
  void* work_estimation_workspace = nullptr;
  void* compute_structure_workspace = nullptr;
  void* compute_workspace = nullptr;
  void* row_offsets = nullptr;  // regions of the workspaces
  void* structure_tmp_col_ind = nullptr;
  void* tmp_col_ind = nullptr;
  void* tmp_values = nullptr;
  void* structure_wg_scratch = nullptr;
  void* wg_scratch = nullptr;
  std::int32_t scalar_index_ratio = -1;
  std::int32_t scalar_stride = -1;
  std::int32_t index_scalar_stride = -1;
  std::int32_t host_scalar_count = -1;
  std::int32_t device_scalar_count = -1;
  std::int32_t index_scalar_count = -1;
  void* host_scalars = nullptr;
  void* device_scalars = nullptr;
  void* index_scalars = nullptr;
  void* host_scalar_slot[9] = {};
  void* device_scalar_slot[5] = {};
  void* index_scalar_slot[7] = {};
  void* heap_temporaries[5] = {};
  sycl::event ready;
};

void release_gemv_internal_data(gemvInternalData** slot, sycl::context* context, containerType type);
void gemmInternalDataRelease(gemmInternalData** slot, sycl::context* context, containerType type);
void matmatInternalDataRelease(matmatInternalData** slot);
template <class I>
void release_coloring_data(void** slot, sycl::context* context, containerType type);
void release_diag_values(diagData** slot, sycl::context* context, containerType type);
void release_diag_positions(diagPosData** slot, sycl::context* context, containerType type);

}  // namespace tessal::quor::sparse
