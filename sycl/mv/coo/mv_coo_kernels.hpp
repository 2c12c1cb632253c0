#pragma once
// COO SpMV: a beta pass over y, then the products of the stored entries added into y, either by
// atomic additions (one work-item per entry) or, for y in USM host memory or memory SYCL did not
// allocate, by one work-item per entry of y scanning every entry. One template over value type,
// index type and memory model; the sources beside this header instantiate it per memory model.
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"
#include "mv/spmv_names.hpp"

#include <cstddef>
#include <cstdint>

namespace tessal::quor::sparse::gpu::coo::kernels {

// Kernel names: precision, index width and memory model. The kernel without atomics runs on USM
// data only (its buffer names are never launched).
template <class T, class I, memory_model M>
struct coo_kernel_names;
#define QS_COO_NAMES(T, L, I, IT, MM, MT)                                 \
  class L##gemv_coo_default_kernel_##IT##_##MT;                           \
  class L##gemv_coo_default_non_atomics_kernel_##IT##_##MT;               \
  template <>                                                             \
  struct coo_kernel_names<T, I, memory_model::MM> {                       \
    using atomic = L##gemv_coo_default_kernel_##IT##_##MT;                \
    using non_atomic = L##gemv_coo_default_non_atomics_kernel_##IT##_##MT; \
  };
QS_SPMV_NAMES_ALL(QS_COO_NAMES)
#undef QS_COO_NAMES

// Work-item k adds alpha * value[k] * x[in[k] - base] into y[out[k] - base] atomically (complex
// values as two component additions).
template <class T, class I, class IdxV, class ValV, class XV, class YV>
struct coo_atomic_kernel {
  IdxV out;
  I base;
  IdxV in;
  ValV values;
  bool conj;
  XV x;
  T alpha;
  YV y;

  void operator()(sycl::id<1> id) const {
    const std::size_t k = id[0];
    const auto r = static_cast<std::size_t>(static_cast<I>(out[k] - base));
    const auto c = static_cast<std::size_t>(static_cast<I>(in[k] - base));
    const T p = (spmv::conj_if(values[k], conj) * alpha) * x[c];
    spmv::atomic_accumulate(y[r], p);
  }
};

// Work-item i owns y[i]: it sums the products of the entries whose output index is i, in stored
// order, and adds alpha times the sum with a plain store.
template <class T, class I, class IdxV, class ValV, class XV, class YV>
struct coo_row_scan_kernel {
  I nnz;
  IdxV out;
  I base;
  IdxV in;
  ValV values;
  bool conj;
  XV x;
  YV y;
  T alpha;

  void operator()(sycl::id<1> id) const {
    const I i = static_cast<I>(id[0]);
    T s(0);
    for (I k = 0; k < nnz; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      if (static_cast<I>(out[kk] - base) != i) continue;
      s += spmv::conj_if(values[kk], conj) * x[static_cast<std::size_t>(static_cast<I>(in[kk] - base))];
    }
    y[id[0]] = y[id[0]] + alpha * s;
  }
};

// One product submission after the beta pass; `make` builds the kernel object from the views.
template <class Name, class T, class I, memory_model M, class Make>
sycl::event coo_product(sycl::queue& queue, std::int64_t work_items, const sycl::event& beta_pass,
                        container_ptr<I, M> out, container_ptr<I, M> in,
                        container_ptr<T, M> values, dense_in<T, M> x, dense_out<T, M> y, Make make) {
  return queue.submit([&](sycl::handler& cgh) {
    cgh.depends_on(beta_pass);  // for both memory models, as the scatter of the transposed products
    auto ov = device_access<sycl::access_mode::read>(cgh, out);
    auto iv = device_access<sycl::access_mode::read>(cgh, in);
    auto va = device_access<sycl::access_mode::read>(cgh, values);
    auto xv = device_access<sycl::access_mode::read>(cgh, x);
    auto yv = device_access<sycl::access_mode::read_write>(cgh, y);
    cgh.parallel_for<Name>(sycl::range<1>(static_cast<std::size_t>(work_items)), make(ov, iv, va, xv, yv));
  });
}

template <class T, class I, memory_model M>
sycl::event sparse_gemv_default(QS_COO_SPMV_ARGS(T, I, M)) {
  const bool nontrans = opA == transpose::nontrans;
  container_ptr<I, M> out = nontrans ? rowInd : colInd;
  container_ptr<I, M> in = nontrans ? colInd : rowInd;
  const std::int64_t out_len = nontrans ? nrows : ncols;
  const bool conj = opA == transpose::conjtrans;
  const bool product = !spmv::is_zero(alpha);  // a NaN alpha is not zero: it reaches y
  static_cast<void>(ctype);  // the memory model M decides how the product is ordered

  // Every range before the first submission: a refused product leaves y as it was.
  spmv::check_launch_range(out_len);
  if (product) spmv::check_launch_range(nnz);

  sycl::event beta_pass = spmv::scale_by_beta<T, M>(queue, y, out_len, beta, dependencies);
  if (!product) return beta_pass;

  using names = coo_kernel_names<T, I, M>;
  const I base = indexBase;
  if constexpr (M == memory_model::usm) {
    const auto kind = sycl::get_pointer_type(y, queue.get_context());
    if (kind == sycl::usm::alloc::host || kind == sycl::usm::alloc::unknown)
      return coo_product<typename names::non_atomic, T, I, M>(
          queue, out_len, beta_pass, out, in, values, x, y, [&](auto ov, auto iv, auto va, auto xv, auto yv) {
            return coo_row_scan_kernel<T, I, decltype(ov), decltype(va), decltype(xv), decltype(yv)>{
                nnz, ov, base, iv, va, conj, xv, yv, alpha};
          });
  }
  return coo_product<typename names::atomic, T, I, M>(
      queue, nnz, beta_pass, out, in, values, x, y, [&](auto ov, auto iv, auto va, auto xv, auto yv) {
        return coo_atomic_kernel<T, I, decltype(ov), decltype(va), decltype(xv), decltype(yv)>{
            ov, base, iv, va, conj, xv, alpha, yv};
      });
}

#define QS_COO_INSTANTIATE(T, I, M) template sycl::event sparse_gemv_default<T, I, M>(QS_COO_SPMV_ARGS(T, I, M));

}  // namespace tessal::quor::sparse::gpu::coo::kernels
