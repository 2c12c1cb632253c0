#pragma once
// omatcopy without transposition on two handles: copy_csr and copy_coo. One source for every
// value type, index type and memory model; copy_usm.cpp and copy_buf.cpp instantiate it.
#include "manipulation/omatcopy_kernel.hpp"

namespace tessal::quor::sparse {

namespace manip {

// The step's own checks, then the driver's (Job: csr:: or coo::copy_job); B is set only when all
// have passed. The work uses the records of both handles.
template <class Job>
sycl::event copy_step(sycl::queue& queue, matrix_handle* A, matrix_handle* B, std::int32_t format,
                      const std::vector<sycl::event>& dependencies) {
  sparseStructure* in = A->mainData;
  sparseStructure* out = B->mainData;
  if (in == nullptr || in->format != format || out == nullptr || out->format != format)
    throw computation_error("sparse", "", "internal error");
  if (in->fpType == fp_type_unset || out->fpType == fp_type_unset)
    throw unimplemented(
        "sparse", "", "Only supports transpose on fully initialized matrix handles. Please call set_xxx_data routine");
  if (A == B || in == out) throw unimplemented("sparse", "", "In-place copy operation is not supported");
  Job job(queue, *in, *out, dependencies);
  apply_output_state(B, *in, false);
  sycl::event done = job.run();
  track_handle_use(A, done);
  track_handle_use(B, done);
  return done;
}

}  // namespace manip

template <class T, class I, memory_model M>
sycl::event copy_csr(sycl::queue& queue, transpose, matrix_handle* A, matrix_handle* B,
                     const std::vector<sycl::event>& dependencies) {
  return manip::copy_step<gpu::kernels::csr::copy_job<T, I, M>>(queue, A, B, matrix_format_csr, dependencies);
}

template <class T, class I, memory_model M>
sycl::event copy_coo(sycl::queue& queue, transpose, matrix_handle* A, matrix_handle* B,
                     const std::vector<sycl::event>& dependencies) {
  return manip::copy_step<gpu::kernels::coo::copy_job<T, I, M>>(queue, A, B, matrix_format_coo, dependencies);
}

}  // namespace tessal::quor::sparse
