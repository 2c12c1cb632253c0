#pragma once
// Kernel names of the sub-group SpMV family, one class template <B, SG> per value type, index type,
// memory model and kernel (row bundles or single rows), so that the launch log shows which ran.
#include "frame/memory_model.hpp"

#include <complex>
#include <cstdint>

namespace tessal::quor::sparse::gpu::csr::kernels {

enum class subgroup_family { row_bundle, single_row };

#define QS_SG_DECLARE_NAMES(L, FN)                                  \
  template <int B, int SG>                                          \
  class L##gemv_subgroup_##FN##_csr_kernel_i8_usm;                  \
  template <int B, int SG>                                          \
  class L##gemv_subgroup_##FN##_csr_kernel_i4_usm;                  \
  template <int B, int SG>                                          \
  class L##gemv_subgroup_##FN##_csr_kernel_i8_buf;                  \
  template <int B, int SG>                                          \
  class L##gemv_subgroup_##FN##_csr_kernel_i4_buf;
#define QS_SG_DECLARE_LETTER(L)           \
  QS_SG_DECLARE_NAMES(L, rowBundle)       \
  QS_SG_DECLARE_NAMES(L, singleRow)
QS_SG_DECLARE_LETTER(s)
QS_SG_DECLARE_LETTER(d)
QS_SG_DECLARE_LETTER(c)
QS_SG_DECLARE_LETTER(z)
#undef QS_SG_DECLARE_LETTER
#undef QS_SG_DECLARE_NAMES

// subgroup_kernel_name<T, I, M, F>::type<B, SG>: the name of one instance.
template <class T, class I, memory_model M, subgroup_family F>
struct subgroup_kernel_name;

#define QS_SG_NAME(T, L, I, IT, MM, MT, F, FN)                                  \
  template <>                                                                   \
  struct subgroup_kernel_name<T, I, memory_model::MM, subgroup_family::F> {     \
    template <int B, int SG>                                                    \
    using type = L##gemv_subgroup_##FN##_csr_kernel_##IT##_##MT<B, SG>;         \
  };
#define QS_SG_NAMES_OF(T, L, I, IT)                                    \
  QS_SG_NAME(T, L, I, IT, usm, usm, row_bundle, rowBundle)             \
  QS_SG_NAME(T, L, I, IT, usm, usm, single_row, singleRow)             \
  QS_SG_NAME(T, L, I, IT, buffer, buf, row_bundle, rowBundle)          \
  QS_SG_NAME(T, L, I, IT, buffer, buf, single_row, singleRow)
#define QS_SG_NAMES_OF_VALUE(T, L)             \
  QS_SG_NAMES_OF(T, L, std::int64_t, i8)       \
  QS_SG_NAMES_OF(T, L, std::int32_t, i4)
QS_SG_NAMES_OF_VALUE(float, s)
QS_SG_NAMES_OF_VALUE(double, d)
QS_SG_NAMES_OF_VALUE(std::complex<float>, c)
QS_SG_NAMES_OF_VALUE(std::complex<double>, z)
#undef QS_SG_NAMES_OF_VALUE
#undef QS_SG_NAMES_OF
#undef QS_SG_NAME

}  // namespace tessal::quor::sparse::gpu::csr::kernels
