#pragma once
// The GPU gemv path and its three dispatchers, one template each over value type T, index type I
// and memory model M; gemv_gpu_*.cpp instantiate them.
#include "decls/spmv_launchers.hpp"
#include "mv/gemv_gpu.hpp"
#include "mv/gemv_gpu_choice.hpp"
#include "mv/spmv_common.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

namespace tessal::quor::sparse::gpu {

namespace detail {

template <class T>
inline constexpr bool double_precision_v = std::is_same_v<spmv::real_t<T>, double>;

inline void require_format(const sparseStructure* A, std::int32_t format) {
  if (A == nullptr) throw uninitialized("sparse", "gemv", "Matrix is not initialized");
  if (A->format != format) throw computation_error("sparse", "gemv", "internal error");
}

// The record of A, initialised on first use; `first_use` says whether it was.
inline gemvInternalData* initialised_record(sycl::queue& queue, sparseStructure* A, bool& first_use) {
  if (A->gemvData == nullptr) create_gemv_internal_data(&A->gemvData);
  gemvInternalData* rec = A->gemvData;
  first_use = !rec->isInitialized;
  if (first_use) init_gemv_internal_data(queue, rec);
  return rec;
}

// The caller's events, and for USM data the events of the work that built the arrays and the
// record's partitions (buffer work is ordered by its accessors).
template <memory_model M>
std::vector<sycl::event> after_builders(const std::vector<sycl::event>& dependencies, const sparseStructure* A) {
  std::vector<sycl::event> after = dependencies;
  if constexpr (M == memory_model::usm) {
    after.push_back(A->ready);
    if (A->gemvData != nullptr) after.push_back(A->gemvData->ready);
  }
  return after;
}

// What a launcher reads of A: index base, sizes, container type and the three arrays (lvalues,
// as the launchers take the sizes by reference).
template <class T, class I, memory_model M>
struct matrix_operands {
  explicit matrix_operands(const sparseStructure* A)
      : base(A->indexBase != 0 ? 1 : 0), nrows(static_cast<I>(A->nrows)), ncols(static_cast<I>(A->ncols)),
        ctype(A->containerType), rows(as_container<I, M>(A->rowArray)), cols(as_container<I, M>(A->colArray)),
        vals(as_container<T, M>(A->valArray)) {}

  I base, nrows, ncols;
  containerType ctype;
  container_ptr<I, M> rows, cols;
  container_ptr<T, M> vals;
};

}  // namespace detail

template <class T, class I, memory_model M>
sycl::event gemv_csr_dispatch(sycl::queue& queue, transpose, bool conj, T alpha, sparseStructure* A,
                              dense_in<T, M> x, T beta, dense_out<T, M> y,
                              const std::vector<sycl::event>& dependencies) {
  detail::require_format(A, matrix_format_csr);
  bool first_use = false;
  gemvInternalData* rec = detail::initialised_record(queue, A, first_use);
  const std::int32_t arch = rec->devInfo->architecture;
  if (first_use) store_choice(rec, first_use_choice(arch, detail::double_precision_v<T>));
  gemv_choice choice = stored_choice(rec);
  if constexpr (spmv::is_complex_v<T>) {
    choice = complex_csr_choice(choice, arch);
    store_choice(rec, choice);
  }
  detail::matrix_operands<T, I, M> m(A);
  const std::vector<sycl::event> after = detail::after_builders<M>(dependencies, A);
#define QS_CSR_LAUNCH(family)                                                                                    \
  csr::kernels::family<T, I, M>(queue, rec, m.rows, m.cols, m.vals, x, y, m.base, m.nrows, alpha, beta, m.ctype, \
                                conj, after)
  switch (choice.kind) {
    case gemv_algorithm::marray: return QS_CSR_LAUNCH(sparse_gemv_marray);
    case gemv_algorithm::subgroup: return QS_CSR_LAUNCH(sparse_gemv_subgroup_rowBundle);
    case gemv_algorithm::merge_path: return QS_CSR_LAUNCH(sparse_gemv_merge_based_subgroup);
    default: break;
  }
  if constexpr (spmv::is_complex_v<T>) {
    return QS_CSR_LAUNCH(sparse_gemv_default);  // the complex choice leaves no other kind
  } else {
    switch (choice.kind) {
      case gemv_algorithm::syclvec: return QS_CSR_LAUNCH(sparse_gemv_syclvec);
      case gemv_algorithm::vexa: return QS_CSR_LAUNCH(sparse_gemv_vexa);
      default: throw computation_error("sparse", "gemv", "internal error");
    }
  }
#undef QS_CSR_LAUNCH
}

template <class T, class I, memory_model M>
sycl::event gemv_csc_dispatch(sycl::queue& queue, transpose op, bool conj, T alpha, sparseStructure* A,
                              dense_in<T, M> x, T beta, dense_out<T, M> y,
                              const std::vector<sycl::event>& dependencies) {
  detail::require_format(A, matrix_format_csr);
  if (op == transpose::nontrans) throw computation_error("sparse", "gemv", "internal error");
  bool first_use = false;
  gemvInternalData* rec = detail::initialised_record(queue, A, first_use);
  if (first_use) store_choice(rec, first_use_choice(rec->devInfo->architecture, detail::double_precision_v<T>));
  const csc_family family = csc_family_for(stored_choice(rec).kind, spmv::is_complex_v<T>);
  // The family that ran is noted apart: the stored choice still serves the row-wise products.
  rec->cscKernelKind = family == csc_family::syclvec    ? static_cast<std::int32_t>(gemv_algorithm::syclvec)
                       : family == csc_family::subgroup_single_row ? static_cast<std::int32_t>(gemv_algorithm::subgroup)
                                                                   : static_cast<std::int32_t>(gemv_algorithm::default_kernel);
  detail::matrix_operands<T, I, M> m(A);
  const std::vector<sycl::event> after = detail::after_builders<M>(dependencies, A);
#define QS_CSC_LAUNCH(family)                                                                                 \
  csc::kernels::family<T, I, M>(queue, rec, m.rows, m.cols, m.vals, x, y, m.base, m.ncols, m.nrows, alpha, beta, \
                                m.ctype, conj, after)
  if constexpr (!spmv::is_complex_v<T>)
    if (family == csc_family::syclvec) return QS_CSC_LAUNCH(sparse_gemv_syclvec);
  if (family == csc_family::subgroup_single_row) return QS_CSC_LAUNCH(sparse_gemv_subgroup_singleRow);
  return QS_CSC_LAUNCH(sparse_gemv_default);
#undef QS_CSC_LAUNCH
}

template <class T, class I, memory_model M>
sycl::event gemv_coo_dispatch(sycl::queue& queue, transpose op, T alpha, sparseStructure* A, dense_in<T, M> x,
                              T beta, dense_out<T, M> y, const std::vector<sycl::event>& dependencies) {
  detail::require_format(A, matrix_format_coo);
  bool first_use = false;
  detail::initialised_record(queue, A, first_use)->gemvKernelKind =
      static_cast<std::int32_t>(gemv_algorithm::default_kernel);
  detail::matrix_operands<T, I, M> m(A);
  I nnz = static_cast<I>(A->nnz.load());
  const std::vector<sycl::event> after = detail::after_builders<M>(dependencies, A);
  return coo::kernels::sparse_gemv_default<T, I, M>(queue, op, m.nrows, m.ncols, nnz, m.base, alpha, m.rows, m.cols,
                                                     m.vals, x, beta, y, m.ctype, after);
}

template <class T, class I, memory_model M>
sycl::event gemv_gpu_path(sycl::queue& queue, transpose opA, T alpha, matrix_handle* A, dense_in<T, M> x, T beta,
                          dense_out<T, M> y, const std::vector<sycl::event>& dependencies) {
  sparseStructure* data = A->mainData;
  if (data == nullptr) throw uninitialized("sparse", "gemv", "Matrix is not initialized");
  sycl::event result;
  if (data->format == matrix_format_coo) {
    prepare_gemv_record(queue, A, data);
    result = gemv_coo_dispatch<T, I, M>(queue, opA, alpha, data, x, beta, y, dependencies);
    track_handle_use(A, result);
    return result;
  }
  if (data->format != matrix_format_csr)
    throw unimplemented("sparse", "gemv", "currently only supports the CSR and COO matrix formats on GPU devices");
  std::vector<sycl::event> newDeps;
  bool hostY = false;
  if constexpr (M == memory_model::usm)
    hostY = data->containerType == container_usm &&
            sycl::get_pointer_type(y, queue.get_context()) == sycl::usm::alloc::host;
  std::int32_t which = 0;
  if (hostY) {
    which = build_and_select_op_data(queue, opA, A, &data, dependencies, newDeps);
  } else {
    which = get_structure_for_op(queue, opA, A, &data);
    newDeps = dependencies;
  }
  if (data == nullptr) throw uninitialized("sparse", "gemv", "Matrix is not initialized");
  const bool conj = is_real_conjtrans(opA, which);
  prepare_gemv_record(queue, A, data);
  const bool transposed = (static_cast<std::uint8_t>(opA) & ~std::uint8_t{2}) == 1;
  if (transposed && which == 0)
    result = gemv_csc_dispatch<T, I, M>(queue, opA, conj, alpha, data, x, beta, y, newDeps);
  else
    result = gemv_csr_dispatch<T, I, M>(queue, opA, conj, alpha, data, x, beta, y, newDeps);
  track_handle_use(A, result);
  return result;
}

#define QS_INSTANTIATE_GEMV_GPU_PATH(T, I, M)                                                                    \
  template sycl::event gemv_gpu_path<T, I, M>(sycl::queue&, transpose, T, matrix_handle*, dense_in<T, M>, T,    \
                                              dense_out<T, M>, const std::vector<sycl::event>&);                \
  template sycl::event gemv_csr_dispatch<T, I, M>(sycl::queue&, transpose, bool, T, sparseStructure*,           \
                                                  dense_in<T, M>, T, dense_out<T, M>,                           \
                                                  const std::vector<sycl::event>&);                             \
  template sycl::event gemv_csc_dispatch<T, I, M>(sycl::queue&, transpose, bool, T, sparseStructure*,           \
                                                  dense_in<T, M>, T, dense_out<T, M>,                           \
                                                  const std::vector<sycl::event>&);                             \
  template sycl::event gemv_coo_dispatch<T, I, M>(sycl::queue&, transpose, T, sparseStructure*, dense_in<T, M>, \
                                                  T, dense_out<T, M>, const std::vector<sycl::event>&);

}  // namespace tessal::quor::sparse::gpu
