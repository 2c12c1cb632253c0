#pragma once
// The copy drivers of omatcopy without transposition: one CSR or COO record copied into the arrays
// of another, the indices moved to the output's index base. One source for both memory models.
//
// A driver is a job: constructing it makes every check (nothing is submitted when one fails);
// run() submits the work and returns the event joining it (USM) or a complete event (buffers,
// whose work is ordered by accessors). Callers that change the output record's flags do so
// between the two.
#include "decls/manipulation/copy.hpp"
#include "decls/set_nnz_value.hpp"
#include "manipulation/index_kernels.hpp"
#include "manipulation/output_checks.hpp"
#include "spblas_sycl_usm.hpp"

namespace tessal::quor::sparse::gpu::kernels {

// Kernel names.
template <class T, class I, memory_model M>
class csrComputeIbCopy;
template <class T, class I, memory_model M>
class csrComputeJbCopy;
template <class T, class I, memory_model M>
class cooComputeIbCopy;
template <class T, class I, memory_model M>
class cooComputeJbCopy;

namespace csr {

template <class T, class I, memory_model M>
class copy_job {
 public:
  copy_job(sycl::queue& queue, sparseStructure& in, sparseStructure& out, const std::vector<sycl::event>& deps)
      : queue_(queue), in_(in), out_(out), deps_(deps), nrows_(static_cast<I>(in.nrows)) {
    // Buffer data: the count is known at once (read on the host); USM data: in run().
    const bool known = M == memory_model::buffer && manip::present<I, M>(in.rowArray, 1);
    if (known) count_ = set_nnz(deps);
    const std::int64_t nnz = known ? std::int64_t(static_cast<I>(in.nnz.load())) : 0;
    if (!manip::present<I, M>(in.rowArray, 1) || !manip::present<I, M>(in.colArray, nnz))
      throw invalid_argument("sparse", "", "Input CSR matrix_handle arrays are invalid (iab/ja)");
    if (!manip::present<I, M>(out.rowArray, 1) || !manip::present<I, M>(out.colArray, nnz))
      throw invalid_argument("sparse", "", "Output CSR matrix_handle arrays are invalid (ibb/jb)");
    const bool in_values = manip::present<T, M>(in.valArray, nnz);
    const bool out_values = manip::present<T, M>(out.valArray, nnz);
    if (!in_values && out_values)
      throw invalid_argument("sparse", "",
                             "Input matrix appears to be CSR structure-only but output matrix appears to CSR "
                             "structure+values");
    values_ = in_values && out_values;
    manip::check_output_shape(in, out, false);
    manip::check_lengths<T, I, M>(in, std::int64_t(nrows_) + 1, out, std::int64_t(nrows_) + 1, nnz, values_);
  }

  sycl::event run() {
    if constexpr (M == memory_model::usm) count_ = set_nnz(deps_);
    const I shift = manip::base_shift<I>(in_.indexBase, out_.indexBase);
    const auto in_rows = as_container<I, M>(in_.rowArray), out_rows = as_container<I, M>(out_.rowArray);
    const auto in_cols = as_container<I, M>(in_.colArray), out_cols = as_container<I, M>(out_.colArray);
    manip::submitted_steps steps;
    const std::int64_t rows = std::int64_t(nrows_) + 1;
    steps.add(manip::move_indices<csrComputeIbCopy<T, I, M>, I, M>(queue_, in_rows, out_rows, rows, shift, deps_));
    count_.wait();
    const std::int64_t nnz = static_cast<I>(in_.nnz.load());
    store_known_nnz(&out_, in_.nnz.load());
    const std::vector<sycl::event> counted{count_};
    steps.add(manip::move_indices<csrComputeJbCopy<T, I, M>, I, M>(queue_, in_cols, out_cols, nnz, shift, counted));
    if (values_)
      steps.add(
          copy_container(queue_, as_container<T, M>(in_.valArray), as_container<T, M>(out_.valArray), nnz, counted));
    return steps.finish(queue_, in_.containerType);
  }

 private:
  sycl::event set_nnz(const std::vector<sycl::event>& deps) {
    return (sizeof(I) == 8 ? set_nnz_value_i8 : set_nnz_value_i4)(queue_, &in_, deps);
  }

  sycl::queue& queue_;
  sparseStructure& in_;
  sparseStructure& out_;
  const std::vector<sycl::event>& deps_;
  I nrows_;
  bool values_ = false;
  sycl::event count_;
};

template <class T, class I, memory_model M>
sycl::event omatcopy_kernel(sycl::queue& queue, transpose, void* in, void* out,
                            const std::vector<sycl::event>& dependencies) {
  copy_job<T, I, M> job(queue, *static_cast<sparseStructure*>(in), *static_cast<sparseStructure*>(out), dependencies);
  return job.run();
}

}  // namespace csr

namespace coo {

template <class T, class I, memory_model M>
class copy_job {
 public:
  copy_job(sycl::queue& queue, sparseStructure& in, sparseStructure& out, const std::vector<sycl::event>& deps)
      : queue_(queue), in_(in), out_(out), deps_(deps), nnz_(static_cast<I>(in.nnz.load())) {
    if (!manip::present<I, M>(in.rowArray, nnz_) || !manip::present<I, M>(in.colArray, nnz_))
      throw invalid_argument("sparse", "", "Input COO matrix_handle arrays are invalid (ia/ja)");
    if (!manip::present<I, M>(out.rowArray, nnz_) || !manip::present<I, M>(out.colArray, nnz_))
      throw invalid_argument("sparse", "", "Output COO matrix_handle arrays are invalid (ib/jb)");
    manip::check_output_nnz(in, out);
    const bool in_values = manip::present<T, M>(in.valArray, nnz_);
    const bool out_values = manip::present<T, M>(out.valArray, nnz_);
    if (!in_values && out_values)
      throw invalid_argument("sparse", "",
                             "Input matrix appears to be COO structure-only but output matrix appears to COO "
                             "structure+values");
    values_ = in_values && out_values;
    manip::check_output_shape(in, out, false);
    manip::check_lengths<T, I, M>(in, nnz_, out, nnz_, nnz_, values_);
  }

  sycl::event run() {
    const I shift = manip::base_shift<I>(in_.indexBase, out_.indexBase);
    manip::submitted_steps steps;
    steps.add(manip::move_indices<cooComputeIbCopy<T, I, M>, I, M>(
        queue_, as_container<I, M>(in_.rowArray), as_container<I, M>(out_.rowArray), nnz_, shift, deps_));
    steps.add(manip::move_indices<cooComputeJbCopy<T, I, M>, I, M>(
        queue_, as_container<I, M>(in_.colArray), as_container<I, M>(out_.colArray), nnz_, shift, deps_));
    if (values_)
      steps.add(copy_container(queue_, as_container<T, M>(in_.valArray), as_container<T, M>(out_.valArray),
                               std::uint64_t(nnz_), deps_));
    return steps.finish(queue_, in_.containerType);
  }

 private:
  sycl::queue& queue_;
  sparseStructure& in_;
  sparseStructure& out_;
  const std::vector<sycl::event>& deps_;
  I nnz_;
  bool values_ = false;
};

template <class T, class I, memory_model M>
sycl::event omatcopy_kernel(sycl::queue& queue, transpose, void* in, void* out,
                            const std::vector<sycl::event>& dependencies) {
  copy_job<T, I, M> job(queue, *static_cast<sparseStructure*>(in), *static_cast<sparseStructure*>(out), dependencies);
  return job.run();
}

}  // namespace coo
}  // namespace tessal::quor::sparse::gpu::kernels
