#pragma once
// Default CSR SpMV for complex values: one work-item per row over a plain range, entries summed in
// stored order, each stored value conjugated on request. The row is read only when alpha is not
// zero (a NaN part counts as non-zero); beta == 0 overwrites y without reading it. One kernel
// object serves USM pointers and buffer accessors.
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"
#include "mv/spmv_names.hpp"

#include <sycl/sycl.hpp>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessal::quor::sparse::gpu::csr::kernels {

// Kernel names, one per value type, index type and memory model.
template <class T, class I, memory_model M>
struct default_csr_kernel_name;
#define QS_DEFAULT_CSR_NAME(T, L, I, IT, MM, MT)           \
  class L##gemv_default_csr_kernel_##IT##_##MT;            \
  template <>                                              \
  struct default_csr_kernel_name<T, I, memory_model::MM> { \
    using type = L##gemv_default_csr_kernel_##IT##_##MT;   \
  };
QS_SPMV_NAMES_COMPLEX(QS_DEFAULT_CSR_NAME)
#undef QS_DEFAULT_CSR_NAME

// The kernel object; RowPtr .. Y are USM pointers or accessors. Index arithmetic is done in I and
// widened only to address memory.
template <class T, class I, class Idx, class Values, class X, class Y>
struct gemv_default_csr_kernel {
  T alpha;
  Idx row_ptr;
  I base;
  Values values;
  bool conj;
  X x;
  Idx col_ind;
  Y y;
  T beta;

  static std::size_t at(I k) { return static_cast<std::size_t>(static_cast<std::int64_t>(k)); }

  void operator()(sycl::item<1> item) const {
    const std::size_t i = item.get_id(0);
    T sum(0);
    if (!spmv::is_zero(alpha)) {
      const I start = static_cast<I>(row_ptr[i] - base);
      const I end = static_cast<I>(row_ptr[i + 1] - base);
      for (I j = start; j < end; ++j) {
        const I c = static_cast<I>(col_ind[at(j)] - base);
        sum += spmv::mul(spmv::conj_if(T(values[at(j)]), conj), T(x[at(c)]));
      }
    }
    if (spmv::is_zero(beta))
      y[i] = spmv::mul(alpha, sum);
    else
      y[i] = spmv::mul(alpha, sum) + spmv::mul(beta, T(y[i]));
  }
};

// One command group over range(nrows); the runtime refuses a negative or too large row count
// before anything runs. `data` is not read; USM launches always honour their dependencies.
template <class T, class I, memory_model M>
sycl::event sparse_gemv_default(QS_CSR_SPMV_ARGS(T, I, M)) {
  static_assert(spmv::is_complex_v<T>, "the default CSR kernel serves complex values only");
  (void)data;
  (void)ctype;
  using name = typename default_csr_kernel_name<T, I, M>::type;
  const auto rows = static_cast<std::size_t>(static_cast<std::int64_t>(nrows));
  return queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, dependencies);
    auto rp = device_access<sycl::access_mode::read>(cgh, rowPtr);
    auto ci = device_access<sycl::access_mode::read>(cgh, colInd);
    auto va = device_access<sycl::access_mode::read>(cgh, values);
    auto xa = device_access<sycl::access_mode::read>(cgh, x);
    auto ya = device_access<sycl::access_mode::read_write>(cgh, y);
    using kernel = gemv_default_csr_kernel<T, I, decltype(rp), decltype(va), decltype(xa), decltype(ya)>;
    cgh.parallel_for<name>(sycl::range<1>(rows), kernel{alpha, rp, indexBase, va, conj, xa, ci, ya, beta});
  });
}

}  // namespace tessal::quor::sparse::gpu::csr::kernels
