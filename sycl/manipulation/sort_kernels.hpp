#pragma once
// Row-sorting kernels: one work-item per row sorts the row's slice of the column indices (and
// values) with quicksort_nonrecursive. One source for both memory models; sort_usm.cpp and
// sort_buf.cpp instantiate it.
#include "decls/manipulation/sort.hpp"
#include "manipulation/arrays.hpp"
#include "manipulation/sort_row.hpp"
#include "spblas_sycl_usm.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <cstddef>
#include <type_traits>

namespace tessal::quor::sparse::gpu::kernels {

// Kernel names.
template <class I, memory_model M>
class sortIndicesKernel;
template <class T, class I, memory_model M>
class sortIndicesValuesKernel;
template <class T, class I, memory_model M>
class copySortCsrKernel;

// Row i occupies positions row_ptr[i] - base up to row_ptr[i + 1] - base - 1. Vals is
// std::nullptr_t for the index-only sort.
template <class I, class Rows, class Cols, class Vals>
struct sort_rows {
  Rows row_ptr;
  I base;
  Cols col_ind;
  Vals values;

  void operator()(sycl::id<1> id) const {
    const I i = static_cast<I>(id[0]);
    const I start = row_ptr[i];
    const I n = row_ptr[i + 1] - start;
    if (n < 2) return;
    const I offset = start - base;
    I* idx = manip::raw(col_ind) + offset;
    if constexpr (std::is_same_v<Vals, std::nullptr_t>)
      quicksort_nonrecursive(n, idx);
    else
      quicksort_nonrecursive(n, idx, manip::raw(values) + offset);
  }
};

// One kernel of `Name` over nrows work-items; `values` null for the index-only sort.
template <class Name, class T, class I, memory_model M>
sycl::event submit_row_sort(sycl::queue& queue, I nrows, I base, containerType container, container_ptr<I, M> row_ptr,
                            container_ptr<I, M> col_ind, container_ptr<T, M> values,
                            const std::vector<sycl::event>& dependencies) {
  constexpr auto read = sycl::access_mode::read;
  constexpr auto rw = sycl::access_mode::read_write;
  const sycl::range<1> rows(static_cast<std::size_t>(nrows));
  return queue.submit([&](sycl::handler& cgh) {
    if (container == container_usm) cgh.depends_on(dependencies);
    auto rp = device_access<read>(cgh, row_ptr);
    auto ci = device_access<rw>(cgh, col_ind);
    if (values == nullptr) {
      cgh.parallel_for<Name>(rows, sort_rows<I, decltype(rp), decltype(ci), std::nullptr_t>{rp, base, ci, nullptr});
    } else {
      auto va = device_access<rw>(cgh, values);
      cgh.parallel_for<Name>(rows, sort_rows<I, decltype(rp), decltype(ci), decltype(va)>{rp, base, ci, va});
    }
  });
}

template <class I, memory_model M>
sycl::event sort_indices(sycl::queue& queue, I nrows, I base, containerType container, container_ptr<I, M> row_ptr,
                         container_ptr<I, M> col_ind, const std::vector<sycl::event>& dependencies) {
  if (row_ptr == nullptr || col_ind == nullptr) throw uninitialized("sparse", "", "internal error");
  return submit_row_sort<sortIndicesKernel<I, M>, I, I, M>(queue, nrows, base, container, row_ptr, col_ind, nullptr,
                                                           dependencies);
}

template <class T, class I, memory_model M>
sycl::event sort_indices_values(sycl::queue& queue, I nrows, I base, I variant, containerType container,
                                container_ptr<I, M> row_ptr, container_ptr<I, M> col_ind, container_ptr<T, M> values,
                                const std::vector<sycl::event>& dependencies) {
  if (row_ptr == nullptr || col_ind == nullptr || values == nullptr)
    throw uninitialized("sparse", "", "internal error");
  if (variant != 1) throw unimplemented("sparse", "", "internal error");
  return submit_row_sort<sortIndicesValuesKernel<T, I, M>, T, I, M>(queue, nrows, base, container, row_ptr, col_ind,
                                                                    values, dependencies);
}

}  // namespace tessal::quor::sparse::gpu::kernels

namespace tessal::quor::sparse {

template <class T, class I, memory_model M>
sycl::event sort_csr_in_place(sycl::queue& queue, sparseStructure* structure,
                              const std::vector<sycl::event>& dependencies) {
  if (structure->format != matrix_format_csr)
    throw unimplemented("sparse", "", "currently only supports the CSR matrix format");
  if (structure->isSorted == 1) return coalesce_events(queue, structure->containerType, dependencies, false);

  const I nrows = static_cast<I>(structure->nrows);
  const I base = structure->indexBase != 0 ? 1 : 0;
  const containerType container = structure->containerType;
  auto* row_ptr = as_container<I, M>(structure->rowArray);
  auto* col_ind = as_container<I, M>(structure->colArray);
  sycl::event sorted;
  if (manip::present<T, M>(structure->valArray, 1))
    sorted = gpu::kernels::sort_indices_values<T, I, M>(queue, nrows, base, I(1), container, row_ptr, col_ind,
                                                        as_container<T, M>(structure->valArray), dependencies);
  else
    sorted = gpu::kernels::sort_indices<I, M>(queue, nrows, base, container, row_ptr, col_ind, dependencies);
  structure->isSorted = 1;
  return sorted;
}

}  // namespace tessal::quor::sparse
