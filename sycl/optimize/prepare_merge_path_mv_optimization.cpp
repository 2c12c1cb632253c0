// Merge-path planning, and the analysis in single precision.
#include "optimize/merge_path_analysis_impl.hpp"

namespace tessal::quor::sparse {

merge_path_plan plan_merge_path(std::int64_t nrows, std::int64_t nnz, std::int64_t hw, std::int32_t sg,
                                std::int32_t b, std::int64_t index_max) {
  merge_path_plan plan;
  if (nrows < 1 || nnz < 0 || hw < 1 || sg < 1 || b < 1) return plan;
  // Guard the products below against overflow for absurd descriptions.
  if (hw > (std::int64_t{1} << 31) || nrows > index_max || nnz > index_max) return plan;
  const std::int64_t threads = hw * sg;
  const std::int64_t cap = nrows >= threads ? threads : std::max(hw, nrows - nrows % hw);
  const std::int64_t want = nnz / sg + (nnz % sg != 0 ? 1 : 0);
  std::int64_t p = std::min(want, cap);
  p -= p % b;
  if (p < hw) p = hw;
  p += (b - p % b) % b;  // whole work-groups of b sub-groups
  const std::int64_t steps = nrows + nnz;
  if (p + 1 > index_max || steps > index_max) return plan;
  plan.prepared = true;
  plan.partitions = p;
  plan.items = steps / p;
  plan.rem = steps % p;
  return plan;
}

QS_MERGE_PATH_ANALYSIS_I(float)
QS_MERGE_PATH_ANALYSIS_I(std::complex<float>)

}  // namespace tessal::quor::sparse
