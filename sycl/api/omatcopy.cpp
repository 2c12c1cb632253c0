// omatcopy: the exported entry point, its two dispatchers and the per-type copy and transpose
// routes (copy_matrix, transpose_matrix: one template each over value type, index type and memory
// model).
#include "decls/manipulation/copy.hpp"
#include "manipulation/omatcopy_dispatch.hpp"
#include "spblas_sycl_usm.hpp"
#include "spblas_sycl_utils.hpp"

#include <complex>
#include <cstdint>

namespace tessal::quor::sparse {

namespace {

using events = std::vector<sycl::event>;

template <class T, class I, memory_model M>
sycl::event copy_matrix(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B, const events& deps) {
  if (A->mainData == nullptr || B->mainData == nullptr)
    throw invalid_argument("sparse", "omatcopy", "At least one matrix is not initialized");
  if (op != transpose::nontrans) throw invalid_argument("sparse", "", "internal error");
  switch (A->mainData->format) {
    case matrix_format_coo:
      return copy_coo<T, I, M>(queue, transpose::nontrans, A, B, deps);
    case matrix_format_csr:
      return copy_csr<T, I, M>(queue, transpose::nontrans, A, B, deps);
    default:
      throw unimplemented("sparse", "omatcopy", "Only CSR and COO matrix formats are currently supported");
  }
}

template <class T, class I, memory_model M>
sycl::event transpose_matrix(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                             const events& deps) {
  if (A->mainData == nullptr || B->mainData == nullptr)
    throw invalid_argument("sparse", "", "At least one matrix is not initialized");
  if (A != B && A->mainData->format != B->mainData->format)
    throw invalid_argument("sparse", "", "Input and output matrix formats must be same");
  if (op == transpose::nontrans) throw invalid_argument("sparse", "", "internal error");
  switch (A->mainData->format) {
    case matrix_format_coo:
      return transpose_coo<T, I, M>(queue, op, A, B, deps);
    case matrix_format_csr:
      return transpose_csr<T, I, M>(queue, op, A, B, deps);
    default:
      throw unimplemented("sparse", "", "Only CSR and COO matrix formats are currently supported");
  }
}

// Calls route.template operator()<T, I, M>() for the types of handle `h`.
template <class Route>
sycl::event by_types(const matrix_handle* h, Route&& route) {
  auto by_value = [&]<class I, memory_model M>() {
    switch (h->fpType) {
      case fp_type_double:
        return route.template operator()<double, I, M>();
      case fp_type_float:
        return route.template operator()<float, I, M>();
      case fp_type_complex_double:
        return route.template operator()<std::complex<double>, I, M>();
      case fp_type_complex_float:
        return route.template operator()<std::complex<float>, I, M>();
      case fp_type_unset:
        throw unimplemented("sparse", "omatcopy", "structure only is not supported, please call set_xxx_data");
      default:
        throw unimplemented("sparse", "omatcopy",
                            "currently only supports double, float std::complex<double>, and std::complex<float>");
    }
  };
  auto by_index = [&]<memory_model M>() {
    return h->intType == int_type_i4 ? by_value.template operator()<std::int32_t, M>()
                                     : by_value.template operator()<std::int64_t, M>();
  };
  return h->containerType == container_buffer ? by_index.template operator()<memory_model::buffer>()
                                              : by_index.template operator()<memory_model::usm>();
}

void check_index_type(const matrix_handle* h) {
  if (h->intType == int_type_unset)
    throw invalid_argument("sparse", "omatcopy",
                           "integer type is unset in matrix handle, meaning set_xxx_data was not called after "
                           "initialization");
}

}  // namespace

sycl::event transpose_dispatch(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                               const std::vector<sycl::event>& dependencies) {
  check_index_type(A);
  return by_types(A, [&]<class T, class I, memory_model M>() {
    return transpose_matrix<T, I, M>(queue, op, A, B, dependencies);
  });
}

sycl::event omatcopy_dispatch(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                              const std::vector<sycl::event>& dependencies) {
  check_index_type(A);
  check_index_type(B);
  if (A->intType != B->intType || A->fpType != B->fpType || A->containerType != B->containerType)
    throw invalid_argument("sparse", "omatcopy",
                           "integer, floating point, and USM/sycl::buffer types must match between matrix handles");
  if (op != transpose::nontrans) return transpose_dispatch(queue, op, A, B, dependencies);
  return by_types(A, [&]<class T, class I, memory_model M>() {
    return copy_matrix<T, I, M>(queue, transpose::nontrans, A, B, dependencies);
  });
}

sycl::event omatcopy(sycl::queue& queue, transpose op, matrix_handle* A, matrix_handle* B,
                     const std::vector<sycl::event>& dependencies) {
  if (A == nullptr) throw uninitialized("sparse", "omatcopy", "");
  if (B == nullptr) throw uninitialized("sparse", "omatcopy", "");
  if (is_double_precision(A->fpType) || is_double_precision(B->fpType)) check_fp64_support(queue, "omatcopy");
  if (A->cachedContext == nullptr) A->cachedContext = new sycl::context(queue.get_context());
  if (B->cachedContext == nullptr) B->cachedContext = new sycl::context(queue.get_context());
  // Buffer work is ordered by accessors alone: the caller's events are waited for here.
  if (A->containerType == container_buffer && !dependencies.empty()) {
    coalesce_events(queue, container_usm, dependencies, false).wait();
    return omatcopy_dispatch(queue, op, A, B, {});
  }
  return omatcopy_dispatch(queue, op, A, B, dependencies);
}

}  // namespace tessal::quor::sparse
