#pragma once
// Built-in functions of kernels, on scalars and element-wise on vec and marray.
#include <bit>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include <sycl/detail/nd_marray.hpp>
#include <sycl/detail/nd_vec.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail::nd {

template <typename V> struct elem {
  using type = V;
  static constexpr bool vector = false;
};
template <typename T, int N> struct elem<vec<T, N>> {
  using type = T;
  static constexpr bool vector = true;
};
template <typename T, std::size_t N> struct elem<marray<T, N>> {
  using type = T;
  static constexpr bool vector = true;
};
template <typename V> using elem_t = typename elem<V>::type;
template <typename V> concept float_like = std::is_floating_point_v<elem_t<V>>;
template <typename V> concept int_like = std::is_integral_v<elem_t<V>> && !std::is_same_v<elem_t<V>, bool>;
template <typename V> concept arith_like = std::is_arithmetic_v<elem_t<V>>;
template <typename V> concept vector_like = elem<V>::vector;

template <typename A>
decltype(auto) lane(const A& a, std::size_t i) {
  if constexpr (elem<A>::vector) return a[i];
  else return a;
}
// f applied to a scalar, or to each element of a vec or marray (scalar operands broadcast).
template <typename V, typename F, typename... R>
V apply(F f, const V& a, const R&... r) {
  if constexpr (!elem<V>::vector) {
    return static_cast<V>(f(a, r...));
  } else {
    V out;
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<elem_t<V>>(f(a[i], lane(r, i)...));
    return out;
  }
}

template <typename T>
auto as_unsigned(T x) {
  return static_cast<std::make_unsigned_t<T>>(x);
}

}  // namespace detail::nd

template <detail::nd::float_like V> V fabs(const V& x) {
  return detail::nd::apply(+[](detail::nd::elem_t<V> e) { return std::fabs(e); }, x);
}
template <detail::nd::float_like V> V sqrt(const V& x) {
  return detail::nd::apply(+[](detail::nd::elem_t<V> e) { return std::sqrt(e); }, x);
}
template <detail::nd::float_like V> V fma(const V& a, const V& b, const V& c) {
  return detail::nd::apply([](auto x, auto y, auto z) { return std::fma(x, y, z); }, a, b, c);
}
template <detail::nd::float_like V> V fmin(const V& a, const V& b) {
  return detail::nd::apply([](auto x, auto y) { return std::fmin(x, y); }, a, b);
}
template <detail::nd::float_like V> V fmax(const V& a, const V& b) {
  return detail::nd::apply([](auto x, auto y) { return std::fmax(x, y); }, a, b);
}
template <detail::nd::float_like V> requires detail::nd::vector_like<V>
V fmin(const V& a, detail::nd::elem_t<V> b) {
  return fmin(a, V(b));
}
template <detail::nd::float_like V> requires detail::nd::vector_like<V>
V fmax(const V& a, detail::nd::elem_t<V> b) {
  return fmax(a, V(b));
}

// min and max: y if y < x (resp. x < y), else x.
template <detail::nd::arith_like V> V min(const V& a, const V& b) {
  return detail::nd::apply([](auto x, auto y) { return y < x ? y : x; }, a, b);
}
template <detail::nd::arith_like V> V max(const V& a, const V& b) {
  return detail::nd::apply([](auto x, auto y) { return x < y ? y : x; }, a, b);
}
template <detail::nd::arith_like V> requires detail::nd::vector_like<V>
V min(const V& a, detail::nd::elem_t<V> b) {
  return min(a, V(b));
}
template <detail::nd::arith_like V> requires detail::nd::vector_like<V>
V max(const V& a, detail::nd::elem_t<V> b) {
  return max(a, V(b));
}

template <detail::nd::int_like V> V popcount(const V& x) {
  return detail::nd::apply([](auto e) { return std::popcount(detail::nd::as_unsigned(e)); }, x);
}
// Leading and trailing zero bits; the bit width for zero.
template <detail::nd::int_like V> V clz(const V& x) {
  return detail::nd::apply([](auto e) { return std::countl_zero(detail::nd::as_unsigned(e)); }, x);
}
template <detail::nd::int_like V> V ctz(const V& x) {
  return detail::nd::apply([](auto e) { return std::countr_zero(detail::nd::as_unsigned(e)); }, x);
}
// |x| in the argument's type (the most negative integer stays as it is).
template <detail::nd::arith_like V> V abs(const V& x) {
  return detail::nd::apply(
      [](auto e) {
        using E = decltype(e);
        if constexpr (std::is_floating_point_v<E>) return std::fabs(e);
        else if constexpr (std::is_signed_v<E>)
          return static_cast<E>(e < 0 ? E(0u - detail::nd::as_unsigned(e)) : e);
        else return e;
      },
      x);
}

}  // namespace _V1
}  // namespace sycl
