#pragma once
// Codes kept in matrix handles and internal records, and the codes of the C++ types.
#include <complex>
#include <cstdint>
#include <type_traits>

namespace tessal::quor::sparse {

// Memory model of a handle, record or container: 1 USM pointers; 0 sycl::buffer objects.
using containerType = std::int32_t;
inline constexpr containerType container_buffer = 0;
inline constexpr containerType container_usm = 1;
inline constexpr containerType container_unset = -1;

// Index type of the data.
inline constexpr std::int32_t int_type_i4 = 0;
inline constexpr std::int32_t int_type_i8 = 1;
inline constexpr std::int32_t int_type_unset = -1;

// Value type of the data; the double-precision codes are those with bit 1 cleared.
inline constexpr std::int32_t fp_type_double = 0;
inline constexpr std::int32_t fp_type_float = 1;
inline constexpr std::int32_t fp_type_complex_double = 2;
inline constexpr std::int32_t fp_type_complex_float = 3;
inline constexpr std::int32_t fp_type_unset = -1;

// Storage format of a record.
inline constexpr std::int32_t matrix_format_csr = 1;
inline constexpr std::int32_t matrix_format_coo = 4;
inline constexpr std::int32_t matrix_format_unset = -1;

template <class V> struct fp_type_code_of;
template <> struct fp_type_code_of<double> : std::integral_constant<std::int32_t, fp_type_double> {};
template <> struct fp_type_code_of<float> : std::integral_constant<std::int32_t, fp_type_float> {};
template <>
struct fp_type_code_of<std::complex<double>> : std::integral_constant<std::int32_t, fp_type_complex_double> {};
template <>
struct fp_type_code_of<std::complex<float>> : std::integral_constant<std::int32_t, fp_type_complex_float> {};
template <class V> inline constexpr std::int32_t fp_type_code = fp_type_code_of<V>::value;

template <class I> struct int_type_code_of;
template <> struct int_type_code_of<std::int32_t> : std::integral_constant<std::int32_t, int_type_i4> {};
template <> struct int_type_code_of<std::int64_t> : std::integral_constant<std::int32_t, int_type_i8> {};
template <class I> inline constexpr std::int32_t int_type_code = int_type_code_of<I>::value;

inline constexpr bool is_double_precision(std::int32_t fpType) {
  return fpType == fp_type_double || fpType == fp_type_complex_double;
}

}  // namespace tessal::quor::sparse
