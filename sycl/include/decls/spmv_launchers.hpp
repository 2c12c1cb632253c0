#pragma once
// The SpMV kernel families of the GPU gemv: one launcher per family, each a template over value
// type T, index type I and memory model M (USM pointers or sycl::buffer objects), so that one
// source serves both models. Every launcher returns the event after which y holds
//   y = alpha * op(A) * x + beta * y
// and checks all its ranges and parameters before its first submission, so that a refused
// launch leaves y untouched.
//
// CSR launchers take the CSR arrays of A (rowPtr, colInd, values), x, y, the index base and the
// row count nrows (by reference, in the index type), alpha and beta (by reference), the
// containerType of the data, the conjugation flag (conjugate the stored values) and the
// caller's dependencies; they read their kernel parameters from `data`.
// CSC launchers compute the transposed product from CSR arrays read as CSC: they take the
// column count (length of y) and the row count (length of x) after the index base.
#include "decls/gemv.hpp"
#include "frame/memory_model.hpp"
#include "frame/records.hpp"

#include <sycl/sycl.hpp>

#include <complex>
#include <cstdint>
#include <vector>

namespace tessal::quor::sparse {

// The arguments every CSR SpMV launcher shares, in their order.
#define QS_CSR_SPMV_ARGS(T, I, M)                                                                             \
  sycl::queue &queue, gemvInternalData *data, container_ptr<I, M> rowPtr, container_ptr<I, M> colInd,         \
      container_ptr<T, M> values, dense_in<T, M> x, dense_out<T, M> y, I &indexBase, I &nrows, T &alpha,      \
      T &beta, containerType ctype, bool conj, const std::vector<sycl::event> &dependencies

// The arguments every CSC SpMV launcher shares, in their order.
#define QS_CSC_SPMV_ARGS(T, I, M)                                                                             \
  sycl::queue &queue, gemvInternalData *data, container_ptr<I, M> rowPtr, container_ptr<I, M> colInd,         \
      container_ptr<T, M> values, dense_in<T, M> x, dense_out<T, M> y, I &indexBase, I &ncols, I &nrows,      \
      T &alpha, T &beta, containerType ctype, bool conj, const std::vector<sycl::event> &dependencies

namespace gpu::csr::kernels {

// Merge path (kernelParam1 = sub-groups per work-group 4 or 8, kernelParam2 = sub-group size 32;
// partitions and carries from `data`), followed by its carry-out fix-up.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_merge_based_subgroup(QS_CSR_SPMV_ARGS(T, I, M));

// Vectorised rows with sycl::vec, real types (kernelParam1 work-group size, kernelParam2 width).
template <class T, class I, memory_model M>
sycl::event sparse_gemv_syclvec(QS_CSR_SPMV_ARGS(T, I, M));

// Sub-group kernels: row bundles or single rows (kernelParam1 sub-groups per work-group,
// kernelParam2 sub-group size).
template <class T, class I, memory_model M>
sycl::event sparse_gemv_subgroup_rowBundle(QS_CSR_SPMV_ARGS(T, I, M));

// Explicit-SIMD kernels, real types (kernelParam1 rows per work-item, kernelParam2 32).
template <class T, class I, memory_model M>
sycl::event sparse_gemv_vexa(QS_CSR_SPMV_ARGS(T, I, M));

// Multi-array rows with sycl::marray (kernelParam1 work-group size, kernelParam2 width).
template <class T, class I, memory_model M>
sycl::event sparse_gemv_marray(QS_CSR_SPMV_ARGS(T, I, M));

// One work-item per row, complex types; reads nothing from `data`.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_default(QS_CSR_SPMV_ARGS(T, I, M));

}  // namespace gpu::csr::kernels

namespace gpu::csc::kernels {

// Beta pass over y, then a scatter of alpha * A^T x with atomic additions.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_syclvec(QS_CSC_SPMV_ARGS(T, I, M));  // real types
template <class T, class I, memory_model M>
sycl::event sparse_gemv_subgroup_singleRow(QS_CSC_SPMV_ARGS(T, I, M));
template <class T, class I, memory_model M>
sycl::event sparse_gemv_default(QS_CSC_SPMV_ARGS(T, I, M));

}  // namespace gpu::csc::kernels

// COO: y = alpha * op(A) * x + beta * y for every op on the stored triplets (row indices address
// y for nontrans, column indices for trans and conjtrans; conjtrans conjugates the values).
// A beta pass over y (zeros when beta == 0), then, unless alpha == 0, one product kernel: atomic
// additions per stored entry, or for USM y in host memory (or not SYCL's) one work-item per
// entry of y without atomics. Both ranges are checked before the beta pass is submitted.
#define QS_COO_SPMV_ARGS(T, I, M)                                                                        \
  sycl::queue &queue, transpose opA, const I &nrows, const I &ncols, const I &nnz, const I &indexBase,   \
      const T &alpha, container_ptr<I, M> rowInd, container_ptr<I, M> colInd, container_ptr<T, M> values, \
      dense_in<T, M> x, const T &beta, dense_out<T, M> y, containerType &ctype,                           \
      const std::vector<sycl::event> &dependencies

namespace gpu::coo::kernels {

template <class T, class I, memory_model M>
sycl::event sparse_gemv_default(QS_COO_SPMV_ARGS(T, I, M));

}  // namespace gpu::coo::kernels

// Instantiation lists: X(T, I, M) for every value type (or every real type) and index type of
// one memory model.
#define QS_SPMV_FOR_REAL(X, M) \
  X(float, std::int32_t, M)    \
  X(double, std::int32_t, M)   \
  X(float, std::int64_t, M)    \
  X(double, std::int64_t, M)
#define QS_SPMV_FOR_COMPLEX(X, M)          \
  X(std::complex<float>, std::int32_t, M)  \
  X(std::complex<double>, std::int32_t, M) \
  X(std::complex<float>, std::int64_t, M)  \
  X(std::complex<double>, std::int64_t, M)
#define QS_SPMV_FOR_ALL(X, M) \
  QS_SPMV_FOR_REAL(X, M)      \
  QS_SPMV_FOR_COMPLEX(X, M)

}  // namespace tessal::quor::sparse
