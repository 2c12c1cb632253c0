#pragma once
// Scatter kernels of the CSC SpMV families. Each reads the CSR arrays of A as the CSC arrays of
// op(A): stored row j adds (x[j] * alpha) * a(j, c) (a conjugated on request) into y[c - base]
// with atomic additions. The arrays are USM pointers or buffer accessors alike (RowPtr .. Y).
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

// One stored entry k of a row whose factor is t = x[j] * alpha.
template <class T, class I, class ColInd, class Values, class Y>
inline void scatter_entry(const ColInd& col_ind, const Values& values, const Y& y, I k, I base, const T& t,
                          bool conj) {
  const I c = static_cast<I>(col_ind[k] - base);
  spmv::atomic_accumulate(y[c], spmv::conj_if(T(values[k]), conj) * t);
}

// One work-item per stored row, entries in order.
template <class T, class I, class RowPtr, class ColInd, class Values, class X, class Y>
struct default_scatter {
  I nrows;
  RowPtr row_ptr;
  ColInd col_ind;
  Values values;
  X x;
  Y y;
  I base;
  T alpha;
  bool conj;

  void operator()(sycl::item<1> it) const {
    const I j = static_cast<I>(it.get_id(0));
    if (j >= nrows) return;
    const T t = T(x[j]) * alpha;
    const I end = static_cast<I>(row_ptr[j + 1] - base);
    for (I k = static_cast<I>(row_ptr[j] - base); k < end; ++k) scatter_entry(col_ind, values, y, k, base, t, conj);
  }
};

// One work-item per stored row, VEC entries at a time: the values of a chunk are scaled as one
// vector, then added lane by lane; the rest of the row (fewer than VEC) entry by entry. Real
// types only.
template <int VEC, class T, class I, class RowPtr, class ColInd, class Values, class X, class Y>
struct syclvec_scatter {
  I nrows;
  RowPtr row_ptr;
  ColInd col_ind;
  Values values;
  X x;
  Y y;
  I base;
  T alpha;

  void operator()(sycl::nd_item<1> it) const {
    const I j = static_cast<I>(it.get_global_id(0));
    if (j >= nrows) return;
    const I start = static_cast<I>(row_ptr[j] - base);
    const I end = static_cast<I>(row_ptr[j + 1] - base);
    const I vend = static_cast<I>(end - (end - start) % static_cast<I>(VEC));
    const T e = T(x[j]) * alpha;
    I k = start;
    for (; k < vend; k += static_cast<I>(VEC)) {
      sycl::vec<T, VEC> v;
      I cols[VEC];
      for (int l = 0; l < VEC; ++l) {
        v[l] = values[k + l];
        cols[l] = static_cast<I>(col_ind[k + l] - base);
      }
      v *= e;
      for (int l = 0; l < VEC; ++l) spmv::atomic_accumulate(y[cols[l]], static_cast<T>(v[l]));
    }
    for (; k < end; ++k) scatter_entry(col_ind, values, y, k, base, e, false);
  }
};

// One sub-group of SG lanes per stored row (the row is the global id in dimension 0); lane l
// takes entries start + l, start + l + SG, ... Every lane loads its own entry, none reads past
// the row's end.
template <int SG, class T, class I, class RowPtr, class ColInd, class Values, class X, class Y>
struct subgroup_scatter {
  I nrows;
  RowPtr row_ptr;
  ColInd col_ind;
  Values values;
  X x;
  Y y;
  I base;
  T alpha;
  bool conj;

  TESSAL_KERNEL_SUB_GROUP_SIZE(SG) void operator()(sycl::nd_item<2> it) const {
    const I j = static_cast<I>(it.get_global_id(0));
    if (j >= nrows) return;
    const I lane = static_cast<I>(it.get_sub_group().get_local_linear_id());
    const I end = static_cast<I>(row_ptr[j + 1] - base);
    const T e = T(x[j]) * alpha;
    for (I k = static_cast<I>(row_ptr[j] - base + lane); k < end; k += static_cast<I>(SG))
      scatter_entry(col_ind, values, y, k, base, e, conj);
  }
};

}  // namespace tessal::quor::sparse::gpu::csc::kernels
