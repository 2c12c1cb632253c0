#pragma once
// The function objects of the group algorithms and their known identities.
#include <complex>
#include <limits>
#include <type_traits>

namespace sycl {
inline namespace _V1 {

#define QS_ND_BINARY_OP(name, expr)                                           \
  template <typename T = void>                                                \
  struct name {                                                               \
    T operator()(const T& x, const T& y) const { return static_cast<T>(expr); } \
  };                                                                          \
  template <>                                                                 \
  struct name<void> {                                                         \
    template <typename T, typename U>                                         \
    auto operator()(T&& x, U&& y) const {                                     \
      return expr;                                                            \
    }                                                                         \
  };
QS_ND_BINARY_OP(plus, x + y)
QS_ND_BINARY_OP(multiplies, x * y)
QS_ND_BINARY_OP(bit_and, x & y)
QS_ND_BINARY_OP(bit_or, x | y)
QS_ND_BINARY_OP(bit_xor, x ^ y)
QS_ND_BINARY_OP(logical_and, x && y)
QS_ND_BINARY_OP(logical_or, x || y)
QS_ND_BINARY_OP(minimum, (y < x) ? y : x)
QS_ND_BINARY_OP(maximum, (x < y) ? y : x)
#undef QS_ND_BINARY_OP

namespace detail::nd {

template <typename T> struct is_complex : std::false_type {};
template <typename T> struct is_complex<std::complex<T>> : std::true_type {};
template <typename T> concept arithmetic = std::is_arithmetic_v<T>;
template <typename T> concept additive = std::is_arithmetic_v<T> || is_complex<T>::value;
template <typename T> concept integral = std::is_integral_v<T>;

template <typename Op, typename T> struct identity_of {
  static constexpr bool known = false;
};
template <typename U, additive T> struct identity_of<plus<U>, T> {
  static constexpr bool known = true;
  static constexpr T value = T{};
};
template <typename U, additive T> struct identity_of<multiplies<U>, T> {
  static constexpr bool known = true;
  static constexpr T value = T{1};
};
template <typename U, integral T> struct identity_of<bit_and<U>, T> {
  static constexpr bool known = true;
  static constexpr T value = static_cast<T>(~T{});
};
template <typename U, integral T> struct identity_of<bit_or<U>, T> {
  static constexpr bool known = true;
  static constexpr T value = T{};
};
template <typename U, integral T> struct identity_of<bit_xor<U>, T> {
  static constexpr bool known = true;
  static constexpr T value = T{};
};
template <typename U, arithmetic T> struct identity_of<logical_and<U>, T> {
  static constexpr bool known = true;
  static constexpr T value = static_cast<T>(true);
};
template <typename U, arithmetic T> struct identity_of<logical_or<U>, T> {
  static constexpr bool known = true;
  static constexpr T value = static_cast<T>(false);
};
template <typename U, arithmetic T> struct identity_of<minimum<U>, T> {
  static constexpr bool known = true;
  static constexpr T value =
      std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
};
template <typename U, arithmetic T> struct identity_of<maximum<U>, T> {
  static constexpr bool known = true;
  static constexpr T value =
      std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::lowest();
};

}  // namespace detail::nd

template <typename BinaryOperation, typename AccumulatorT>
struct has_known_identity
    : std::bool_constant<
          detail::nd::identity_of<std::remove_cv_t<BinaryOperation>, std::remove_cv_t<AccumulatorT>>::known> {};
template <typename BinaryOperation, typename AccumulatorT>
inline constexpr bool has_known_identity_v = has_known_identity<BinaryOperation, AccumulatorT>::value;

template <typename BinaryOperation, typename AccumulatorT>
  requires has_known_identity_v<BinaryOperation, AccumulatorT>
struct known_identity {
  static constexpr AccumulatorT value =
      detail::nd::identity_of<std::remove_cv_t<BinaryOperation>, std::remove_cv_t<AccumulatorT>>::value;
};
template <typename BinaryOperation, typename AccumulatorT>
inline constexpr AccumulatorT known_identity_v = known_identity<BinaryOperation, AccumulatorT>::value;

}  // namespace _V1
}  // namespace sycl
