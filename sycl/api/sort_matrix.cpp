// sort_matrix: the exported entry point and the dispatch to the arm of the handle's value type,
// index type, memory model and device kind.
#include "decls/manipulation/sort.hpp"
#include "spblas_sycl_usm.hpp"
#include "spblas_sycl_utils.hpp"

#include <complex>
#include <cstdint>

namespace tessal::quor::sparse {

namespace {

template <class T, class I>
sycl::event sort_arm(bool cpu, bool buffer, sycl::queue& queue, matrix_handle* handle,
                     const std::vector<sycl::event>& dependencies) {
  if (buffer)
    return cpu ? sort_matrix_cpu_path<T, I, memory_model::buffer>(queue, handle, dependencies)
               : sort_matrix_gpu_path<T, I, memory_model::buffer>(queue, handle, dependencies);
  return cpu ? sort_matrix_cpu_path<T, I, memory_model::usm>(queue, handle, dependencies)
             : sort_matrix_gpu_path<T, I, memory_model::usm>(queue, handle, dependencies);
}

template <class I>
sycl::event sort_value_arm(bool cpu, bool buffer, sycl::queue& queue, matrix_handle* handle,
                           const std::vector<sycl::event>& dependencies) {
  switch (handle->fpType) {
    case fp_type_double:
      return sort_arm<double, I>(cpu, buffer, queue, handle, dependencies);
    case fp_type_float:
      return sort_arm<float, I>(cpu, buffer, queue, handle, dependencies);
    case fp_type_complex_double:
      return sort_arm<std::complex<double>, I>(cpu, buffer, queue, handle, dependencies);
    case fp_type_complex_float:
      return sort_arm<std::complex<float>, I>(cpu, buffer, queue, handle, dependencies);
    case fp_type_unset:
      throw unimplemented("sparse", "sort_matrix", "structure only is not supported, please call set_xxx_data");
    default:
      throw unimplemented("sparse", "sort_matrix",
                          "currently only supports double, float std::complex<double>, and std::complex<float>");
  }
}

}  // namespace

sycl::event sort_matrix_dispatch(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies) {
  if (handle->intType == int_type_unset)
    throw invalid_argument("sparse", "sort_matrix",
                           "integer type is unset in matrix handle, meaning set_xxx_data was not called after "
                           "initialization");
  const bool cpu = queue.get_device().is_cpu();
  const bool buffer = handle->containerType == container_buffer;
  if (handle->intType == int_type_i4) return sort_value_arm<std::int32_t>(cpu, buffer, queue, handle, dependencies);
  return sort_value_arm<std::int64_t>(cpu, buffer, queue, handle, dependencies);
}

sycl::event sort_matrix(sycl::queue& queue, matrix_handle* hMatrix, const std::vector<sycl::event>& dependencies) {
  if (hMatrix == nullptr) throw uninitialized("sparse", "sort_matrix", "hMatrix");
  if (is_double_precision(hMatrix->fpType)) check_fp64_support(queue, "sort_matrix");
  if (hMatrix->cachedContext == nullptr) hMatrix->cachedContext = new sycl::context(queue.get_context());
  switch (hMatrix->containerType) {
    case container_usm:
      return sort_matrix_dispatch(queue, hMatrix, dependencies);
    case container_buffer:
      // Buffer work is ordered by accessors alone: the caller's events are waited for here.
      if (!dependencies.empty()) coalesce_events(queue, container_usm, dependencies, false).wait();
      return sort_matrix_dispatch(queue, hMatrix, {});
    default:
      throw unimplemented("sparse", "sort_matrix", "set_csr_data must be called before calling sort_matrix");
  }
}

}  // namespace tessal::quor::sparse
