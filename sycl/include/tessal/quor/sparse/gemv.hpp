#pragma once
// Sparse matrix times dense vector: y = alpha * op(A) * x + beta * y, and the analysis that
// prepares a handle for many such products.
//
// On CPU devices both run through the CPU sparse library and are complete when they return (the
// USM forms return a complete event). beta == 0 overwrites y. Buffer operands must hold at least
// as many elements as op(A) has columns (x) and rows (y).
#include <tessal/quor/sparse/types.hpp>

#include <sycl/sycl.hpp>

#include <complex>
#include <vector>

namespace tessal::quor::sparse {

#define TESSAL_QUOR_SPARSE_DECLARE_GEMV(T)                                                               \
  sycl::event gemv(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, const T* x, T beta, T* y, \
                   const std::vector<sycl::event>& dependencies = {});                                  \
  void gemv(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, sycl::buffer<T, 1>& x, T beta,  \
            sycl::buffer<T, 1>& y);

TESSAL_QUOR_SPARSE_DECLARE_GEMV(float)
TESSAL_QUOR_SPARSE_DECLARE_GEMV(double)
TESSAL_QUOR_SPARSE_DECLARE_GEMV(std::complex<float>)
TESSAL_QUOR_SPARSE_DECLARE_GEMV(std::complex<double>)

#undef TESSAL_QUOR_SPARSE_DECLARE_GEMV

// Prepares A, whatever data it holds, for repeated gemv with opA. With buffer data the
// dependencies are waited for first.
sycl::event optimize_gemv(sycl::queue& queue, transpose opA, matrix_handle* A,
                          const std::vector<sycl::event>& dependencies = {});

}  // namespace tessal::quor::sparse
