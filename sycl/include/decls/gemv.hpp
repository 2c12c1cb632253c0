#pragma once
// gemv and optimize_gemv below their entry points: the dispatchers and the paths they choose.
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"

#include <sycl/sycl.hpp>

#include <type_traits>
#include <vector>

namespace tessal::quor::sparse {

// Dense vector operands: a USM pointer, or the caller's buffer.
template <class T, memory_model M>
using dense_in = std::conditional_t<M == memory_model::usm, const T*, sycl::buffer<T, 1>*>;
template <class T, memory_model M>
using dense_out = container_ptr<T, M>;

// y = alpha * op(A) * x + beta * y by the handle's index type and the queue's device.
template <class T, memory_model M>
sycl::event gemv_dispatch(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, dense_in<T, M> x, T beta,
                          dense_out<T, M> y, const std::vector<sycl::event>& dependencies);

// optimize_gemv by the handle's index type, value type and memory model and the queue's device.
sycl::event optimize_gemv_dispatch(sycl::queue& queue, transpose opA, matrix_handle* A,
                                   const std::vector<sycl::event>& dependencies);

namespace cpu {
// Through the CPU sparse library; complete on return, which gives a default-constructed event.
template <class T, class I, memory_model M>
sycl::event gemv_cpu_path(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, dense_in<T, M> x, T beta,
                          dense_out<T, M> y, const std::vector<sycl::event>& dependencies);
template <class T, class I, memory_model M>
sycl::event optimize_gemv_cpu_path(sycl::queue& queue, transpose opA, matrix_handle* A,
                                   const std::vector<sycl::event>& dependencies);
}  // namespace cpu

namespace gpu {
template <class T, class I, memory_model M>
sycl::event gemv_gpu_path(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, dense_in<T, M> x, T beta,
                          dense_out<T, M> y, const std::vector<sycl::event>& dependencies);
template <class T, class I, memory_model M>
sycl::event optimize_gemv_gpu_path(sycl::queue& queue, transpose opA, matrix_handle* A,
                                   const std::vector<sycl::event>& dependencies);
}  // namespace gpu

}  // namespace tessal::quor::sparse
