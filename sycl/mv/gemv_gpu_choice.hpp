#pragma once
// Which SpMV kernel family a GPU gemv runs, and with which two parameters: the first-use table by
// architecture code and precision, the rewrites of the complex CSR products, the family of the
// column-wise (transposed) products, and the choice of optimize_gemv from row statistics. Plain
// functions of small records, so that every table is tested without launching anything.
#include "decls/merge_path_analysis.hpp"
#include "frame/records.hpp"

#include <cstdint>

namespace tessal::quor::sparse::gpu {

// A kernel kind with its parameters: (work-group size, vector width) for syclvec and marray,
// (sub-groups per work-group or rows per work-item, sub-group size) for the others.
struct gemv_choice {
  gemv_algorithm kind = gemv_algorithm::syclvec;
  std::int32_t param1 = -1;
  std::int32_t param2 = -1;
  bool operator==(const gemv_choice&) const = default;
};

gemv_choice stored_choice(const gemvInternalData* data);
void store_choice(gemvInternalData* data, const gemv_choice& choice);

// The choice a product stores on the first use of a record.
gemv_choice first_use_choice(std::int32_t architecture, bool double_precision);

// What a complex CSR product runs for a stored choice (the record is rewritten to it): syclvec
// becomes marray with half the width; kinds without a complex kernel become the default kernel
// on architectures 1 and 5, else subgroup (8, 16).
gemv_choice complex_csr_choice(const gemv_choice& stored, std::int32_t architecture);

// Families of the transposed product on the CSR arrays read as CSC.
enum class csc_family { syclvec, subgroup_single_row, default_kernel };
csc_family csc_family_for(gemv_algorithm stored, bool complex);

// Sizes of the analysed data in its index type, widened.
struct gemv_shape {
  std::int64_t nrows = 0;
  std::int64_t ncols = 0;
  std::int64_t nnz = 0;
};
// Whether the explicit-SIMD kernels can index the matrix (element sizes in bytes).
bool fits_vexa_limits(const gemv_shape& s, std::size_t value_size, std::size_t index_size);
// Whether the matrix and both vectors exceed what the device's tiles cache (192 MiB each, 2 %
// margin).
bool is_big_matrix(const gemv_shape& s, std::size_t value_size, std::size_t index_size, std::int32_t tile_count);
// Whether the row lengths are irregular enough for the merge path.
bool wants_merge_path(double stddev, double mean, double spread);

// optimize_gemv's choice when no merge path is used; `avg_row_len` is nnz / nrows rounded up,
// `fits_and_big` the two tests above together (architecture 6 only).
gemv_choice analysis_choice(std::int32_t architecture, std::int64_t avg_row_len, bool double_precision,
                            bool fits_and_big);

}  // namespace tessal::quor::sparse::gpu
