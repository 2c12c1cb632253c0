// The merge-path analysis in double precision.
#include "optimize/merge_path_analysis_impl.hpp"

namespace tessal::quor::sparse {

QS_MERGE_PATH_ANALYSIS_I(double)
QS_MERGE_PATH_ANALYSIS_I(std::complex<double>)

}  // namespace tessal::quor::sparse
