#pragma once
// Kernel names of the sub-group SpMV family, one class template <B, SG> per value type, index type,
// memory model and kernel (row bundles or single rows), so that the launch log shows which ran.
#include "frame/memory_model.hpp"
#include "mv/spmv_names.hpp"

#include <complex>
#include <cstdint>

namespace tessal::quor::sparse::gpu::csr::kernels {

enum class subgroup_family { row_bundle, single_row };

// subgroup_kernel_name<T, I, M, F>::type<B, SG>: the name of one instance.
template <class T, class I, memory_model M, subgroup_family F>
struct subgroup_kernel_name;

#define QS_SG_NAME(T, I, IT, MM, MT, F, NAME)                                \
  template <int B, int SG>                                                  \
  class NAME##_##IT##_##MT;                                                 \
  template <>                                                               \
  struct subgroup_kernel_name<T, I, memory_model::MM, subgroup_family::F> { \
    template <int B, int SG>                                                \
    using type = NAME##_##IT##_##MT<B, SG>;                                 \
  };
#define QS_SG_NAMES(T, L, I, IT, MM, MT)                                                  \
  QS_SG_NAME(T, I, IT, MM, MT, row_bundle, L##gemv_subgroup_rowBundle_csr_kernel)         \
  QS_SG_NAME(T, I, IT, MM, MT, single_row, L##gemv_subgroup_singleRow_csr_kernel)
QS_SPMV_NAMES_ALL(QS_SG_NAMES)
#undef QS_SG_NAMES
#undef QS_SG_NAME

}  // namespace tessal::quor::sparse::gpu::csr::kernels
