// The kernel-choice tables of the GPU gemv.
#include "mv/gemv_gpu_choice.hpp"

namespace tessal::quor::sparse::gpu {

gemv_choice stored_choice(const gemvInternalData* data) {
  return {static_cast<gemv_algorithm>(data->gemvKernelKind), data->kernelParam1, data->kernelParam2};
}

void store_choice(gemvInternalData* data, const gemv_choice& choice) {
  data->gemvKernelKind = static_cast<std::int32_t>(choice.kind);
  data->kernelParam1 = choice.param1;
  data->kernelParam2 = choice.param2;
}

gemv_choice first_use_choice(std::int32_t architecture, bool double_precision) {
  switch (architecture) {
    case 1: return {gemv_algorithm::syclvec, 256, double_precision ? 4 : 8};
    case 3:
    case 4: return {gemv_algorithm::subgroup, 8, 16};
    case 5: return {gemv_algorithm::syclvec, 4, double_precision ? 16 : 4};
    case 6: return {gemv_algorithm::subgroup, 8, 32};
    default: return {gemv_algorithm::syclvec, 256, 16};  // 2, and codes of no known GPU
  }
}

gemv_choice complex_csr_choice(const gemv_choice& stored, std::int32_t architecture) {
  switch (stored.kind) {
    case gemv_algorithm::syclvec: return {gemv_algorithm::marray, stored.param1, stored.param2 / 2};
    case gemv_algorithm::marray:
    case gemv_algorithm::subgroup:
    case gemv_algorithm::merge_path: return stored;
    default:
      if (architecture == 1 || architecture == 5) return {gemv_algorithm::default_kernel, stored.param1, stored.param2};
      return {gemv_algorithm::subgroup, 8, 16};
  }
}

csc_family csc_family_for(gemv_algorithm stored, bool complex) {
  if (stored == gemv_algorithm::syclvec && !complex) return csc_family::syclvec;
  if (stored == gemv_algorithm::subgroup) return csc_family::subgroup_single_row;
  return csc_family::default_kernel;
}

bool fits_vexa_limits(const gemv_shape& s, std::size_t value_size, std::size_t index_size) {
  const auto limit = [](std::size_t size) { return std::int64_t((std::int64_t{1} << 32) / std::int64_t(size) - 65); };
  const std::int64_t wide = limit(value_size > index_size ? value_size : index_size);
  return s.nrows + 1 < wide && s.nnz < wide && s.ncols < limit(value_size);
}

bool is_big_matrix(const gemv_shape& s, std::size_t value_size, std::size_t index_size, std::int32_t tile_count) {
  const auto nrows = static_cast<double>(s.nrows), ncols = static_cast<double>(s.ncols);
  const auto nnz = static_cast<double>(s.nnz);
  const double bytes = static_cast<double>(index_size) * (nnz + nrows + 1.0) +
                       static_cast<double>(value_size) * (nnz + nrows + ncols);
  const double cached = static_cast<double>(std::int64_t{tile_count} * std::int64_t{201326592});
  return bytes >= cached * 1.02;
}

bool wants_merge_path(double stddev, double mean, double spread) {
  return stddev >= 5.0 && stddev / mean >= 1.0 && spread >= 0.01;
}

gemv_choice analysis_choice(std::int32_t architecture, std::int64_t avg_row_len, bool double_precision,
                            bool fits_and_big) {
  switch (architecture) {
    case 1: return {gemv_algorithm::syclvec, 256, double_precision ? 4 : 8};
    case 3:
    case 4:
      if (avg_row_len >= 13) return {gemv_algorithm::subgroup, 8, 16};
      return {gemv_algorithm::syclvec, 64, 4};
    case 5: return {gemv_algorithm::syclvec, 4, double_precision ? 4 : 16};
    case 6:
      if (avg_row_len > 16) return {fits_and_big ? gemv_algorithm::vexa : gemv_algorithm::subgroup, 8, 32};
      return {gemv_algorithm::syclvec, 256, avg_row_len < 5 ? 4 : avg_row_len < 9 ? 8 : 16};
    default: return {gemv_algorithm::syclvec, 256, 16};
  }
}

}  // namespace tessal::quor::sparse::gpu
