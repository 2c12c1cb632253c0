#pragma once
// The COO transpose driver: entry i of the output is entry i of the input with its row and column
// exchanged and moved to the output's index base, its value copied, or conjugated for
// transpose::conjtrans. The entries keep the input's order, so the output is not flagged sorted.
// One source for both memory models; a job as the copy drivers are (omatcopy_kernel.hpp).
#include "manipulation/omatcopy_kernel.hpp"

namespace tessal::quor::sparse::gpu::kernels {

// Kernel names.
template <class T, class I, memory_model M>
class cooComputeIaTrans;
template <class T, class I, memory_model M>
class cooComputeJaTrans;
template <class T, class I, memory_model M>
class cooComputeATrans;

namespace coo {

template <class T, class I, memory_model M>
class transpose_job {
 public:
  transpose_job(sycl::queue& queue, transpose op, sparseStructure& in, sparseStructure& out,
                const std::vector<sycl::event>& deps)
      : queue_(queue),
        in_(in),
        out_(out),
        deps_(deps),
        nnz_(static_cast<I>(in.nnz.load())),
        conj_(op == transpose::conjtrans) {
    if (!manip::present<I, M>(in.rowArray, nnz_) || !manip::present<I, M>(in.colArray, nnz_))
      throw invalid_argument("sparse", "omatcopy",
                             "One of ia/ja arrays in input matrix handle are nullptr, meaning set_xxx_data was not "
                             "called after initialization");
    if (!manip::present<I, M>(out.rowArray, nnz_) || !manip::present<I, M>(out.colArray, nnz_))
      throw invalid_argument("sparse", "omatcopy",
                             "One of ia/ja arrays in output matrix handle are nullptr, meaning set_xxx_data was not "
                             "called after initialization");
    manip::check_output_nnz(in, out);
    values_ = manip::present<T, M>(in.valArray, nnz_);
    if (values_ != manip::present<T, M>(out.valArray, nnz_))
      throw invalid_argument("sparse", "omatcopy",
                             "Either both input `a` and output `a^T` arrays must be emptyor both must be allocated "
                             "with `a^T` at least as long as `a`");
    manip::check_output_shape(in, out, true);
    manip::check_lengths<T, I, M>(in, nnz_, out, nnz_, nnz_, values_);
    // Each output entry comes from another array of the input: shared arrays would be overwritten
    // while they are read.
    for (const void* o : {out.rowArray, out.colArray, values_ ? out.valArray : nullptr})
      if (o != nullptr && (o == in.rowArray || o == in.colArray || o == in.valArray))
        throw unimplemented("sparse", "", "In-place copy operation is not supported");
  }

  sycl::event run() {
    const I shift = manip::base_shift<I>(in_.indexBase, out_.indexBase);
    manip::submitted_steps steps;
    steps.add(manip::move_indices<cooComputeIaTrans<T, I, M>, I, M>(
        queue_, as_container<I, M>(in_.colArray), as_container<I, M>(out_.rowArray), nnz_, shift, deps_));
    steps.add(manip::move_indices<cooComputeJaTrans<T, I, M>, I, M>(
        queue_, as_container<I, M>(in_.rowArray), as_container<I, M>(out_.colArray), nnz_, shift, deps_));
    if (values_)
      steps.add(manip::submit_values<cooComputeATrans<T, I, M>, T, M>(
          queue_, as_container<T, M>(in_.valArray), as_container<T, M>(out_.valArray), nnz_, conj_, deps_));
    sycl::event done = steps.finish(queue_, in_.containerType);
    out_.isSorted = 0;
    return done;
  }

 private:
  sycl::queue& queue_;
  sparseStructure& in_;
  sparseStructure& out_;
  const std::vector<sycl::event>& deps_;
  I nnz_;
  bool conj_;
  bool values_ = false;
};

template <class T, class I, memory_model M>
sycl::event transposeKernel(sycl::queue& queue, transpose op, void* in, void* out,
                            const std::vector<sycl::event>& dependencies) {
  transpose_job<T, I, M> job(queue, op, *static_cast<sparseStructure*>(in), *static_cast<sparseStructure*>(out),
                             dependencies);
  return job.run();
}

}  // namespace coo
}  // namespace tessal::quor::sparse::gpu::kernels
