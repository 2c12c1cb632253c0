#pragma once
// gemv and optimize_gemv on CPU devices: the product and the analysis are the CPU sparse
// library's, run in host tasks on the handle's twin. Both memory models; both wait for every host
// task they submit and return a default-constructed event.
#include "cpu/wrappers/twin_protocol.hpp"
#include "decls/gemv.hpp"

namespace tessal::quor::sparse {

// y = alpha * op(A) * x + beta * y by the CPU library's mv on the twin of `A` (which must exist),
// after `deps`. Buffer operands are taken x read-only and y read-write. `done` is left a
// default-constructed event.
template <class T, class I, memory_model M>
void quor_gemv(sycl::queue& queue, matrix_handle* A, transpose op, T alpha, dense_in<T, M> x, T beta,
               dense_out<T, M> y, const std::vector<sycl::event>& deps, sycl::event& done) {
  cpu::status_cell<M> status;
  const sycl::event task = cpu::submit_on_twin<T, I, M>(queue, A, deps, status, [&](sycl::handler& cgh) {
    auto xs = device_access<sycl::access_mode::read>(cgh, x);
    auto ys = device_access<sycl::access_mode::read_write>(cgh, y);
    return [=](sparse_matrix* twin) {
      return cpu::routines<T, I>::mv(cpu::operation_code(op), alpha, twin, cpu::general_descr,
                                     cpu::host_address(xs), beta, cpu::host_address(ys));
    };
  });
  const sparse_status_t result = status.read(task);
  done = sycl::event();
  sparse_status_to_exception(result);
}

// Tells the CPU library that the twin of `A` will serve many products with `op`, then lets it
// optimise for them: two host tasks, each waited for. Not supported (6) from either passes.
template <class T, class I, memory_model M>
void quor_optimize_gemv(sycl::queue& queue, matrix_handle* A, transpose op, const std::vector<sycl::event>& deps,
                        sycl::event& done) {
  cpu::status_cell<M> status;
  const sycl::event hint = cpu::submit_on_twin<T, I, M>(queue, A, deps, status, [&](sycl::handler&) {
    return [op](sparse_matrix* twin) {
      return cpu::index_routines<I>::set_mv_hint(twin, cpu::operation_code(op), cpu::general_descr,
                                                 static_cast<I>(cpu::mv_hint_calls));
    };
  });
  sparse_optimize_status_to_exception(status.read(hint));
  const sycl::event optimized = cpu::submit_on_twin<T, I, M>(queue, A, deps, status, [](sycl::handler&) {
    return [](sparse_matrix* twin) { return cpu::index_routines<I>::optimize(twin); };
  });
  const sparse_status_t result = status.read(optimized);
  done = sycl::event();
  sparse_optimize_status_to_exception(result);
}

namespace cpu {

template <class T, class I, memory_model M>
sycl::event gemv_cpu_path(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, dense_in<T, M> x, T beta,
                          dense_out<T, M> y, const std::vector<sycl::event>& dependencies) {
  sycl::event result;
  require_matrix(A, "gemv");
  const std::vector<sycl::event> next = ensure_cpu_twin<T, I, M>(queue, A, "gemv", dependencies);
  quor_gemv<T, I, M>(queue, A, opA, alpha, x, beta, y, next, result);
  return result;
}

// The handle's own data serve every op. The format is checked even when the twin exists.
template <class T, class I, memory_model M>
sycl::event optimize_gemv_cpu_path(sycl::queue& queue, transpose opA, matrix_handle* A,
                                   const std::vector<sycl::event>& dependencies) {
  sycl::event result;
  const sparseStructure* rec = require_matrix(A, "optimze_gemv");
  if (rec->format != matrix_format_csr && rec->format != matrix_format_coo)
    throw unimplemented("sparse", "optimize_gemv", "Unsupported matrix format");
  const std::vector<sycl::event> next = ensure_cpu_twin<T, I, M>(queue, A, "optimize_gemv", dependencies);
  quor_optimize_gemv<T, I, M>(queue, A, opA, next, result);
  return result;
}

}  // namespace cpu
}  // namespace tessal::quor::sparse
