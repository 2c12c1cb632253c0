#pragma once
// The CPU sparse library's routines as the CPU paths call them: one table per (value type, index
// type), one per index type for the routines that do not depend on the value type, and the codes
// that pass with them.
#include <tessal/quor/sparse/types.hpp>

#include <quor/cpu_sparse.h>

#include <complex>
#include <cstdint>

namespace tessal::quor::sparse::cpu {

// Operation code of op(A): conjtrans 12, trans 11, anything else 10.
inline int operation_code(transpose op) {
  switch (static_cast<std::uint8_t>(op)) {
    case static_cast<std::uint8_t>(transpose::conjtrans): return cpu_op_conjugate_transpose;
    case static_cast<std::uint8_t>(transpose::trans): return cpu_op_transpose;
    default: return cpu_op_non_transpose;
  }
}

// Index-base code of a record's index-base byte: 1 for index_base::one, 0 for any other value.
inline int index_base_code(std::uint8_t base) {
  return base == static_cast<std::uint8_t>(index_base::one) ? cpu_index_base_one : cpu_index_base_zero;
}

// A general matrix. The CPU library reads only the type of it; the other fields are fixed so that
// nothing undefined is passed.
inline constexpr cpu_matrix_descr general_descr{cpu_matrix_general, cpu_fill_lower, cpu_diag_non_unit};

// Expected number of products that optimize_gemv announces.
inline constexpr int mv_hint_calls = 199;

template <class T, class I>
struct routines;
template <class I>
struct index_routines;

#define QS_CPU_VALUE_ROUTINES(t, T, i, I)                                 \
  template <>                                                            \
  struct routines<T, I> {                                                \
    static constexpr auto create_csr = &quor_sparse_##t##_create_csr_##i; \
    static constexpr auto create_coo = &quor_sparse_##t##_create_coo_##i; \
    static constexpr auto mv = &quor_sparse_##t##_mv_##i;                 \
  };
QS_CPU_VALUE_ROUTINES(s, float, i4, std::int32_t)
QS_CPU_VALUE_ROUTINES(d, double, i4, std::int32_t)
QS_CPU_VALUE_ROUTINES(c, std::complex<float>, i4, std::int32_t)
QS_CPU_VALUE_ROUTINES(z, std::complex<double>, i4, std::int32_t)
QS_CPU_VALUE_ROUTINES(s, float, i8, std::int64_t)
QS_CPU_VALUE_ROUTINES(d, double, i8, std::int64_t)
QS_CPU_VALUE_ROUTINES(c, std::complex<float>, i8, std::int64_t)
QS_CPU_VALUE_ROUTINES(z, std::complex<double>, i8, std::int64_t)
#undef QS_CPU_VALUE_ROUTINES

#define QS_CPU_INDEX_ROUTINES(i, I)                                 \
  template <>                                                      \
  struct index_routines<I> {                                       \
    static constexpr auto destroy = &quor_sparse_destroy_##i;       \
    static constexpr auto set_mv_hint = &quor_sparse_set_mv_hint_##i; \
    static constexpr auto optimize = &quor_sparse_optimize_##i;     \
  };
QS_CPU_INDEX_ROUTINES(i4, std::int32_t)
QS_CPU_INDEX_ROUTINES(i8, std::int64_t)
#undef QS_CPU_INDEX_ROUTINES

}  // namespace tessal::quor::sparse::cpu
