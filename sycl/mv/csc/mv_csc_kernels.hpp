#pragma once
// Scatter kernels of the CSC SpMV families. Each reads the CSR arrays of A as the CSC arrays of
// op(A): stored row j adds a(j, c) * (x[j] * alpha) (a conjugated on request) into y[c - base]
// with atomic additions; complex products by spmv::mul, as in the row families.
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"

#include <sycl/sycl.hpp>

#include <cstddef>
#include <cstdint>

namespace tessal::quor::sparse::gpu::csc::kernels {

// Kernel names, so that the launch log shows which family and instance ran.
template <class T, class I, memory_model M>
class gemv_default_csc_kernel;
template <class T, class I, memory_model M, int WG, int VEC>
class gemv_syclvec_csc_kernel;
template <class T, class I, memory_model M, int B, int SG>
class gemv_subgroup_singleRow_csc_kernel;

// The arrays and scalars every scatter kernel reads, and the per-row steps they share. The
// arrays are USM pointers or buffer accessors alike.
template <class T, class I, class RowPtr, class ColInd, class Values, class X, class Y>
struct scatter_args {
  using value_type = T;
  using index_type = I;
  I nrows;
  RowPtr row_ptr;
  ColInd col_ind;
  Values values;
  X x;
  Y y;
  I base;
  T alpha;
  bool conj;

  I row_begin(I j) const { return static_cast<I>(row_ptr[j] - base); }
  I row_end(I j) const { return static_cast<I>(row_ptr[j + 1] - base); }
  // The factor of stored row j: x[j] * alpha.
  T row_factor(I j) const { return spmv::mul(T(x[j]), alpha); }
  // Stored entry k of a row whose factor is t: y[c] += a(j, c) * t, a conjugated on request.
  void scatter_entry(I k, const T& t, bool conj_entry) const {
    const I c = static_cast<I>(col_ind[k] - base);
    spmv::atomic_accumulate(y[c], spmv::mul(spmv::conj_if(T(values[k]), conj_entry), t));
  }
};

// The arguments of a scatter kernel from a command group: the arrays as accessors or pointers.
template <class T, class I, memory_model M>
auto make_scatter_args(sycl::handler& cgh, container_ptr<I, M> row_ptr, container_ptr<I, M> col_ind,
                       container_ptr<T, M> values, dense_in<T, M> x, dense_out<T, M> y, I nrows, I base, T alpha,
                       bool conj) {
  auto rp = device_access<sycl::access_mode::read>(cgh, row_ptr);
  auto ci = device_access<sycl::access_mode::read>(cgh, col_ind);
  auto v = device_access<sycl::access_mode::read>(cgh, values);
  auto xa = device_access<sycl::access_mode::read>(cgh, x);
  auto ya = device_access<sycl::access_mode::read_write>(cgh, y);
  return scatter_args<T, I, decltype(rp), decltype(ci), decltype(v), decltype(xa), decltype(ya)>{
      nrows, rp, ci, v, xa, ya, base, alpha, conj};
}

// One work-item per stored row, entries in order.
template <class Args>
struct default_scatter {
  using I = typename Args::index_type;
  Args a;

  void operator()(sycl::item<1> it) const {
    const I j = static_cast<I>(it.get_id(0));
    if (j >= a.nrows) return;
    const auto t = a.row_factor(j);
    const I end = a.row_end(j);
    for (I k = a.row_begin(j); k < end; ++k) a.scatter_entry(k, t, a.conj);
  }
};

// One work-item per stored row, VEC entries at a time: the values of a chunk are scaled as one
// vector, then added lane by lane; the rest of the row (fewer than VEC) entry by entry. Real
// types only.
template <int VEC, class Args>
struct syclvec_scatter {
  using T = typename Args::value_type;
  using I = typename Args::index_type;
  Args a;

  void operator()(sycl::nd_item<1> it) const {
    const I j = static_cast<I>(it.get_global_id(0));
    if (j >= a.nrows) return;
    const I start = a.row_begin(j);
    const I end = a.row_end(j);
    const I vend = static_cast<I>(end - (end - start) % static_cast<I>(VEC));
    const T e = a.row_factor(j);
    I k = start;
    for (; k < vend; k += static_cast<I>(VEC)) {
      sycl::vec<T, VEC> v;
      I cols[VEC];
      for (int l = 0; l < VEC; ++l) {
        v[l] = a.values[k + l];
        cols[l] = static_cast<I>(a.col_ind[k + l] - a.base);
      }
      v *= e;
      for (int l = 0; l < VEC; ++l) spmv::atomic_accumulate(a.y[cols[l]], static_cast<T>(v[l]));
    }
    for (; k < end; ++k) a.scatter_entry(k, e, false);
  }
};

// One sub-group of SG lanes per stored row (the row is the global id in dimension 0); lane l
// takes entries start + l, start + l + SG, ... Every lane loads its own entry, none reads past
// the row's end.
template <int SG, class Args>
struct subgroup_scatter {
  using I = typename Args::index_type;
  Args a;

  TESSAL_KERNEL_SUB_GROUP_SIZE(SG) void operator()(sycl::nd_item<2> it) const {
    const I j = static_cast<I>(it.get_global_id(0));
    if (j >= a.nrows) return;
    const I lane = static_cast<I>(it.get_sub_group().get_local_linear_id());
    const I end = a.row_end(j);
    const auto e = a.row_factor(j);
    for (I k = static_cast<I>(a.row_begin(j) + lane); k < end; k += static_cast<I>(SG)) a.scatter_entry(k, e, a.conj);
  }
};

}  // namespace tessal::quor::sparse::gpu::csc::kernels
