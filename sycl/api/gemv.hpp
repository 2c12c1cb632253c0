#pragma once
// gemv: the exported overloads of one value type (USM and buffer) with their argument checks, the
// per-type dispatcher, and the CPU paths of that value type, from one template each.
#include "cpu/wrappers/gemv.hpp"
#include "decls/gemv.hpp"
#include "spblas_sycl_utils.hpp"

#include <tessal/quor/sparse.hpp>

namespace tessal::quor::sparse::api {

// Rows and columns of op(A); every op but trans and conjtrans counts as nontrans.
inline std::pair<std::int64_t, std::int64_t> op_shape(const sparseStructure* rec, transpose op) {
  if (op == transpose::trans || op == transpose::conjtrans) return {rec->ncols, rec->nrows};
  return {rec->nrows, rec->ncols};
}

// A dense operand that `needed` elements are read from or written to (-1: not known). USM: missing
// when null; its length is the caller's to get right. Buffer: missing when empty while elements
// are needed (an empty buffer serves an empty op(A)).
template <memory_model M, class P>
void check_dense(P v, std::int64_t needed, const char* name) {
  if constexpr (M == memory_model::usm) {
    if (v == nullptr) throw uninitialized("sparse", "gemv", name);
  } else {
    if (v->byte_size() == 0 && needed != 0) throw uninitialized("sparse", "gemv", name);
  }
}
// A buffer shorter than `needed` would be read or written past its end.
template <memory_model M, class P>
void check_dense_length(P v, std::int64_t needed, const char* name) {
  if constexpr (M == memory_model::buffer)
    if (static_cast<std::int64_t>(v->size()) < needed) throw invalid_argument("sparse", "gemv", name);
}

// Only the three operations have a meaning; any other code is refused on every device.
inline void check_operation(transpose op, const char* function) {
  if (op != transpose::nontrans && op != transpose::trans && op != transpose::conjtrans)
    throw invalid_argument("sparse", function, "opA");
}

// The handle keeps the context of its first queue. USM arrays are memory of that context, so a
// queue of another context cannot reach them.
inline void cache_context(sycl::queue& queue, matrix_handle* A, const char* function) {
  if (A->cachedContext == nullptr) {
    A->cachedContext = new sycl::context(queue.get_context());
    return;
  }
  if (A->containerType == container_usm && *A->cachedContext != queue.get_context())
    throw invalid_argument("sparse", function, "queue");
}

// Device kernels reach USM operands only in the queue's context.
template <memory_model M, class P>
void check_dense_memory(sycl::queue& queue, P v, const char* name) {
  if constexpr (M == memory_model::usm)
    if (sycl::get_pointer_type(v, queue.get_context()) == sycl::usm::alloc::unknown)
      throw invalid_argument("sparse", "gemv", name);
}

template <class T, memory_model M>
sycl::event gemv(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, dense_in<T, M> x, T beta,
                 dense_out<T, M> y, const std::vector<sycl::event>& dependencies) {
  if (A == nullptr) throw uninitialized("sparse", "gemv", "hMatrix");
  check_handle_data<T, M>(A, "gemv");
  check_operation(opA, "gemv");
  // Without data the lengths are unknown; an operand must then be present.
  const auto [rows, cols] = A->mainData != nullptr ? op_shape(A->mainData, opA) : std::pair{-1L, -1L};
  check_dense<M>(x, cols, "x");
  check_dense<M>(y, rows, "y");
  if (is_double_precision(A->fpType)) check_fp64_support(queue, "gemv");
  if (!queue.get_device().is_cpu()) {
    check_dense_memory<M>(queue, x, "x");
    check_dense_memory<M>(queue, y, "y");
  }
  check_dense_length<M>(x, cols, "x");
  check_dense_length<M>(y, rows, "y");
  cache_context(queue, A, "gemv");
  return gemv_dispatch<T, M>(queue, opA, alpha, A, x, beta, y, dependencies);
}

}  // namespace tessal::quor::sparse::api

namespace tessal::quor::sparse {

template <class T, memory_model M>
sycl::event gemv_dispatch(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, dense_in<T, M> x, T beta,
                          dense_out<T, M> y, const std::vector<sycl::event>& dependencies) {
  const bool on_cpu = queue.get_device().is_cpu();
  const auto path = [&]<class I>() {
    return on_cpu ? cpu::gemv_cpu_path<T, I, M>(queue, opA, alpha, A, x, beta, y, dependencies)
                  : gpu::gemv_gpu_path<T, I, M>(queue, opA, alpha, A, x, beta, y, dependencies);
  };
  switch (A->intType) {
    case int_type_i4: return path.template operator()<std::int32_t>();
    case int_type_i8: return path.template operator()<std::int64_t>();
    case int_type_unset:
      throw invalid_argument("sparse", "gemv",
                             "integer type is unset in matrix handle, meaning set_xxx_data was not called after "
                             "initialization");
    default: throw computation_error("sparse", "gemv", "internal error");
  }
}

}  // namespace tessal::quor::sparse

// The exported overloads of value type T, its dispatchers and its CPU paths.
#define QS_DEFINE_GEMV(T)                                                                                       \
  namespace tessal::quor::sparse {                                                                              \
  sycl::event gemv(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, const T* x, T beta, T* y,      \
                   const std::vector<sycl::event>& dependencies) {                                              \
    return api::gemv<T, memory_model::usm>(queue, opA, alpha, A, x, beta, y, dependencies);                     \
  }                                                                                                             \
  void gemv(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, sycl::buffer<T, 1>& x, T beta,       \
            sycl::buffer<T, 1>& y) {                                                                            \
    api::gemv<T, memory_model::buffer>(queue, opA, alpha, A, &x, beta, &y, {});                                 \
  }                                                                                                             \
  QS_INSTANTIATE_GEMV_CPU_PATHS(T, std::int32_t, memory_model::usm)                                             \
  QS_INSTANTIATE_GEMV_CPU_PATHS(T, std::int64_t, memory_model::usm)                                             \
  QS_INSTANTIATE_GEMV_CPU_PATHS(T, std::int32_t, memory_model::buffer)                                          \
  QS_INSTANTIATE_GEMV_CPU_PATHS(T, std::int64_t, memory_model::buffer)                                          \
  }

#define QS_INSTANTIATE_GEMV_CPU_PATHS(T, I, M)                                                                   \
  template sycl::event cpu::gemv_cpu_path<T, I, M>(sycl::queue&, transpose, T, matrix_handle*, dense_in<T, M>, T, \
                                                   dense_out<T, M>, const std::vector<sycl::event>&);           \
  template sycl::event cpu::optimize_gemv_cpu_path<T, I, M>(sycl::queue&, transpose, matrix_handle*,             \
                                                            const std::vector<sycl::event>&);
