#pragma once
// The sorted copy of a CSR record, and the handle's sorted data built from it. One source for
// both memory models; sort_usm.cpp and sort_buf.cpp instantiate it.
#include "decls/set_nnz_value.hpp"
#include "manipulation/sort_kernels.hpp"
#include "spblas_sycl_utils.hpp"

namespace tessal::quor::sparse::gpu::kernels {

template <class T, class I, memory_model M>
sycl::event copy_and_sort_csr(sycl::queue& queue, void* source, void* destination,
                              const std::vector<sycl::event>& dependencies) {
  auto* src = static_cast<sparseStructure*>(source);
  auto* dst = static_cast<sparseStructure*>(destination);
  if (src->format != matrix_format_csr) throw unimplemented("sparse", "", "currently only supports CSR matrix format");
  if (src == dst) throw computation_error("sparse", "", "internal error");
  (sizeof(I) == 8 ? set_nnz_value_i8 : set_nnz_value_i4)(queue, src, dependencies).wait();

  const I nrows = static_cast<I>(src->nrows);
  const I nnz = static_cast<I>(src->nnz.load());
  const containerType type = src->containerType;
  const bool values = manip::present<T, M>(src->valArray, nnz);

  // What this call allocates, freed again on any failure; arrays the destination held stay.
  std::vector<void*> index_arrays, value_arrays, none;
  const auto take = [&](void* held, auto allocate, std::vector<void*>& list) {
    if (held != nullptr) return held;
    void* made = allocate();
    if (made != nullptr) list.push_back(made);
    return made;
  };
  void* rows = take(
      dst->rowArray, [&] { return allocate_device_container<I>(std::size_t(nrows) + 1, queue, type); }, index_arrays);
  void* cols = take(
      dst->colArray, [&] { return allocate_device_container<I>(std::size_t(nnz), queue, type); }, index_arrays);
  void* vals = values ? take(
                            dst->valArray, [&] { return allocate_device_container<T>(std::size_t(nnz), queue, type); },
                            value_arrays)
                      : dst->valArray;
  if (rows == nullptr || cols == nullptr || (values && vals == nullptr)) {
    deallocate_container(index_arrays, value_arrays, none, queue, type);
    throw device_bad_alloc("sparse", "", queue.get_device());
  }

  std::vector<sycl::event> copies;
  sycl::event sorted;
  try {
    copies.push_back(copy_container(queue, as_container<I, M>(src->rowArray), as_container<I, M>(rows),
                                    std::uint64_t(nrows) + 1, {}));
    copies.push_back(
        copy_container(queue, as_container<I, M>(src->colArray), as_container<I, M>(cols), std::uint64_t(nnz), {}));
    if (values)
      copies.push_back(
          copy_container(queue, as_container<T, M>(src->valArray), as_container<T, M>(vals), std::uint64_t(nnz), {}));
    const I base = src->indexBase != 0 ? 1 : 0;
    sorted = submit_row_sort<copySortCsrKernel<T, I, M>, T, I, M>(queue, nrows, base, type, as_container<I, M>(rows),
                                                                  as_container<I, M>(cols),
                                                                  values ? as_container<T, M>(vals) : nullptr, copies);
  } catch (...) {
    for (auto& e : copies) e.wait();  // they write into what is freed now
    deallocate_container(index_arrays, value_arrays, none, queue, type);
    throw;
  }

  // Complete once submitted: shape, types and arrays of the source, flagged sorted, count unknown.
  set_csr_structure(dst, nrows, static_cast<I>(src->ncols), static_cast<index_base>(src->indexBase), fp_type_code<T>,
                    int_type_code<I>, type, rows, cols, vals, true);
  dst->isSorted = 1;
  dst->isSymmetric = src->isSymmetric;
  return sorted;
}

}  // namespace tessal::quor::sparse::gpu::kernels

namespace tessal::quor::sparse {

template <class T, class I, memory_model M>
sparseStructure* sorted_csr_data(sycl::queue& queue, matrix_handle* handle,
                                 const std::vector<sycl::event>& dependencies) {
  sparseStructure* main = handle->mainData;
  if (main == nullptr) throw computation_error("sparse", "", "internal error");
  if (main->isSorted == 1) return main;
  if (handle->sortedData != nullptr) return handle->sortedData;

  sparseStructure* fresh = nullptr;
  alloc_sparse_structure(&fresh);
  sycl::context* context = handle->cachedContext;
  pending_record copy(fresh, [context](sparseStructure** r) { release_sparse_structure(r, context); });
  const sycl::event built = gpu::kernels::copy_and_sort_csr<T, I, M>(queue, main, copy.get(), dependencies);
  return copy.install(&handle->sortedData, built);
}

}  // namespace tessal::quor::sparse
