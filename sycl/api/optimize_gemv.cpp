// optimize_gemv: the exported entry point (one for every type and memory model: the handle says
// what it holds) and its dispatcher.
#include "gemv.hpp"

#include <tessal/quor/sparse.hpp>

namespace tessal::quor::sparse {

namespace {

template <class T>
sycl::event route(bool on_cpu, bool buffer, bool i4, sycl::queue& queue, transpose opA, matrix_handle* A,
                  const std::vector<sycl::event>& deps) {
  const auto path = [&]<class I, memory_model M>() {
    return on_cpu ? cpu::optimize_gemv_cpu_path<T, I, M>(queue, opA, A, deps)
                  : gpu::optimize_gemv_gpu_path<T, I, M>(queue, opA, A, deps);
  };
  if (buffer)
    return i4 ? path.template operator()<std::int32_t, memory_model::buffer>()
              : path.template operator()<std::int64_t, memory_model::buffer>();
  return i4 ? path.template operator()<std::int32_t, memory_model::usm>()
            : path.template operator()<std::int64_t, memory_model::usm>();
}

}  // namespace

sycl::event optimize_gemv_dispatch(sycl::queue& queue, transpose opA, matrix_handle* A,
                                   const std::vector<sycl::event>& dependencies) {
  if (A->intType == int_type_unset)
    throw invalid_argument("sparse", "optimize_gemv",
                           "integer type is unset in matrix handle, meaning set_xxx_data was not called after "
                           "initialization");
  const bool on_cpu = queue.get_device().is_cpu();
  const bool buffer = A->containerType == container_buffer;
  const bool i4 = A->intType == int_type_i4;
  switch (A->fpType) {
    case fp_type_double: return route<double>(on_cpu, buffer, i4, queue, opA, A, dependencies);
    case fp_type_float: return route<float>(on_cpu, buffer, i4, queue, opA, A, dependencies);
    case fp_type_complex_double: return route<std::complex<double>>(on_cpu, buffer, i4, queue, opA, A, dependencies);
    case fp_type_complex_float: return route<std::complex<float>>(on_cpu, buffer, i4, queue, opA, A, dependencies);
    case fp_type_unset:
      throw unimplemented("sparse", "optimize_gemv", "structure only is not supported, please call set_xxx_data");
    default:
      throw unimplemented("sparse", "optimize_gemv",
                          "currently only supports double, float std::complex<double>, and std::complex<float>");
  }
}

sycl::event optimize_gemv(sycl::queue& queue, transpose opA, matrix_handle* A,
                          const std::vector<sycl::event>& dependencies) {
  if (A == nullptr) throw uninitialized("sparse", "optimize_gemv", "hMatrix");
  if (is_double_precision(A->fpType)) check_fp64_support(queue, "optimize_gemv");
  api::check_operation(opA, "optimize_gemv");
  api::cache_context(queue, A, "optimize_gemv");
  // Buffer work is ordered by accessors, not events: the caller's events are waited for here.
  if (A->containerType == container_buffer && !dependencies.empty())
    queue
        .submit([&](sycl::handler& cgh) {
          cgh.depends_on(dependencies);
          cgh.host_task([] {});
        })
        .wait();
  return optimize_gemv_dispatch(queue, opA, A, dependencies);
}

}  // namespace tessal::quor::sparse
