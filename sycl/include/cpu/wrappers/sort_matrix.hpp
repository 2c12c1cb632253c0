#pragma once
// sort_matrix on CPU devices: the CPU sparse library orders the caller's arrays in place
// (quor_sparse_?_do_order_i?) through the handle's twin, in a host task. Both memory models; the
// path waits for every host task it submits, so its event is complete when it returns.
#include "cpu/wrappers/twin_protocol.hpp"

namespace tessal::quor::sparse {

namespace cpu {

template <class T, class I>
struct order_routine;
#define QS_CPU_ORDER_ROUTINE(t, T, i, I)                              \
  template <>                                                         \
  struct order_routine<T, I> {                                        \
    static constexpr auto do_order = &quor_sparse_##t##_do_order_##i; \
  };
QS_CPU_ORDER_ROUTINE(s, float, i4, std::int32_t)
QS_CPU_ORDER_ROUTINE(d, double, i4, std::int32_t)
QS_CPU_ORDER_ROUTINE(c, std::complex<float>, i4, std::int32_t)
QS_CPU_ORDER_ROUTINE(z, std::complex<double>, i4, std::int32_t)
QS_CPU_ORDER_ROUTINE(s, float, i8, std::int64_t)
QS_CPU_ORDER_ROUTINE(d, double, i8, std::int64_t)
QS_CPU_ORDER_ROUTINE(c, std::complex<float>, i8, std::int64_t)
QS_CPU_ORDER_ROUTINE(z, std::complex<double>, i8, std::int64_t)
#undef QS_CPU_ORDER_ROUTINE

}  // namespace cpu

// Orders the matrix of `handle` with the CPU library on its twin (which must exist), after `deps`
// (USM) or after the earlier users of the matrix's buffers, and raises a failing status once the
// host task has finished. `event` receives the task's event, complete by then. The sorted flag is
// left as it is.
template <class T, class I, memory_model M>
void quor_sort_matrix(sycl::queue& queue, matrix_handle* handle, const std::vector<sycl::event>& deps,
                      sycl::event& event) {
  cpu::status_cell<M> status;
  event = cpu::submit_on_twin<T, I, M>(queue, handle, deps, status, [](sycl::handler&) {
    return [](sparse_matrix* twin) { return cpu::order_routine<T, I>::do_order(twin); };
  });
  sparse_status_to_exception(status.read(event));
}

template <class T, class I, memory_model M>
sycl::event sort_matrix_cpu_path(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies) {
  sycl::event result;
  const sparseStructure* rec = cpu::require_matrix(handle, "sort_matrix");
  if (rec->format == matrix_format_coo)
    throw unimplemented("sparse", "sort_matrix", "Sorting COO matrix format is currently not supported with this API");
  if (rec->format != matrix_format_csr)
    throw unimplemented("sparse", "sort_matrix", "currently only supports the CSR matrix format on CPU devices");
  const std::vector<sycl::event> next = cpu::ensure_cpu_twin<T, I, M>(queue, handle, "sort_matrix", dependencies);
  quor_sort_matrix<T, I, M>(queue, handle, next, result);
  return result;
}

}  // namespace tessal::quor::sparse
