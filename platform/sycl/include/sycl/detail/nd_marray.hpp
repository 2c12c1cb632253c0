#pragma once
// sycl::marray: a fixed-size array of any element type (std::complex included) with element-wise
// operators; each operator exists when the element type has it. Comparisons give marray<bool, N>.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace sycl {
inline namespace _V1 {

template <typename T, std::size_t N> class marray;

namespace detail::nd {
template <typename A, typename T> struct marray_elements : std::integral_constant<std::size_t, 1> {};
template <typename T, std::size_t M>
struct marray_elements<marray<T, M>, T> : std::integral_constant<std::size_t, M> {};
}  // namespace detail::nd

template <typename T, std::size_t N>
class marray {
  static_assert(N > 0, "marray has at least one element");

 public:
  using value_type = T;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  constexpr marray() : v_{} {}
  explicit constexpr marray(const T& a) {
    for (std::size_t i = 0; i < N; ++i) v_[i] = a;
  }
  // Elements and smaller marrays, concatenated.
  template <typename... A>
    requires(sizeof...(A) > 1 && (detail::nd::marray_elements<A, T>::value + ...) == N)
  constexpr marray(const A&... a) : v_{} {
    std::size_t i = 0;
    (put(i, a), ...);
  }
  constexpr marray(const marray&) = default;
  constexpr marray& operator=(const marray&) = default;
  constexpr marray& operator=(const T& a) { return *this = marray(a); }

  static constexpr std::size_t size() noexcept { return N; }
  constexpr T& operator[](std::size_t i) { return v_[i]; }
  constexpr const T& operator[](std::size_t i) const { return v_[i]; }
  constexpr T* begin() { return v_; }
  constexpr T* end() { return v_ + N; }
  constexpr const T* begin() const { return v_; }
  constexpr const T* end() const { return v_ + N; }
  constexpr operator T() const requires(N == 1) { return v_[0]; }

#define QS_MARRAY_BINOP(op)                                                                       \
  friend constexpr marray operator op(const marray& a, const marray& b)                           \
    requires requires(T x) { x op x; }                                                            \
  {                                                                                               \
    marray r;                                                                                     \
    for (std::size_t i = 0; i < N; ++i) r.v_[i] = static_cast<T>(a.v_[i] op b.v_[i]);             \
    return r;                                                                                     \
  }                                                                                               \
  friend constexpr marray operator op(const marray& a, const T& b) requires requires(T x) { x op x; } \
  { return a op marray(b); }                                                                      \
  friend constexpr marray operator op(const T& a, const marray& b) requires requires(T x) { x op x; } \
  { return marray(a) op b; }                                                                      \
  friend constexpr marray& operator op##=(marray & a, const marray & b) requires requires(T x) { x op x; } \
  { return a = a op b; }                                                                          \
  friend constexpr marray& operator op##=(marray & a, const T & b) requires requires(T x) { x op x; } \
  { return a = a op marray(b); }
  QS_MARRAY_BINOP(+)
  QS_MARRAY_BINOP(-)
  QS_MARRAY_BINOP(*)
  QS_MARRAY_BINOP(/)
  QS_MARRAY_BINOP(%)
  QS_MARRAY_BINOP(&)
  QS_MARRAY_BINOP(|)
  QS_MARRAY_BINOP(^)
  QS_MARRAY_BINOP(<<)
  QS_MARRAY_BINOP(>>)
#undef QS_MARRAY_BINOP

#define QS_MARRAY_RELOP(op)                                                                      \
  friend constexpr marray<bool, N> operator op(const marray& a, const marray& b)                 \
    requires requires(T x) { bool(x op x); }                                                     \
  {                                                                                              \
    marray<bool, N> r;                                                                           \
    for (std::size_t i = 0; i < N; ++i) r[i] = bool(a.v_[i] op b.v_[i]);                         \
    return r;                                                                                    \
  }                                                                                              \
  friend constexpr marray<bool, N> operator op(const marray& a, const T& b)                      \
    requires requires(T x) { bool(x op x); }                                                     \
  { return a op marray(b); }                                                                     \
  friend constexpr marray<bool, N> operator op(const T& a, const marray& b)                      \
    requires requires(T x) { bool(x op x); }                                                     \
  { return marray(a) op b; }
  QS_MARRAY_RELOP(==)
  QS_MARRAY_RELOP(!=)
  QS_MARRAY_RELOP(<)
  QS_MARRAY_RELOP(>)
  QS_MARRAY_RELOP(<=)
  QS_MARRAY_RELOP(>=)
  QS_MARRAY_RELOP(&&)
  QS_MARRAY_RELOP(||)
#undef QS_MARRAY_RELOP

  friend constexpr marray operator+(const marray& a) { return a; }
  friend constexpr marray operator-(const marray& a) requires requires(T x) { -x; }
  {
    marray r;
    for (std::size_t i = 0; i < N; ++i) r.v_[i] = static_cast<T>(-a.v_[i]);
    return r;
  }
  friend constexpr marray operator~(const marray& a) requires requires(T x) { ~x; }
  {
    marray r;
    for (std::size_t i = 0; i < N; ++i) r.v_[i] = static_cast<T>(~a.v_[i]);
    return r;
  }
  friend constexpr marray<bool, N> operator!(const marray& a) requires requires(T x) { !x; }
  {
    marray<bool, N> r;
    for (std::size_t i = 0; i < N; ++i) r[i] = !a.v_[i];
    return r;
  }
  friend constexpr marray& operator++(marray& a) requires requires(T x) { ++x; }
  {
    for (auto& e : a.v_) ++e;
    return a;
  }
  friend constexpr marray& operator--(marray& a) requires requires(T x) { --x; }
  {
    for (auto& e : a.v_) --e;
    return a;
  }
  friend constexpr marray operator++(marray& a, int) requires requires(T x) { ++x; }
  {
    marray r = a;
    ++a;
    return r;
  }
  friend constexpr marray operator--(marray& a, int) requires requires(T x) { --x; }
  {
    marray r = a;
    --a;
    return r;
  }

 private:
  constexpr void put(std::size_t& i, const T& a) { v_[i++] = a; }
  template <std::size_t M>
  constexpr void put(std::size_t& i, const marray<T, M>& a) {
    for (std::size_t j = 0; j < M; ++j) v_[i++] = a[j];
  }
  template <typename A>
    requires std::is_convertible_v<A, T>
  constexpr void put(std::size_t& i, const A& a) {
    v_[i++] = static_cast<T>(a);
  }

  T v_[N];
};

template <typename T, typename... U>
  requires(std::is_same_v<T, U> && ...)
marray(T, U...) -> marray<T, 1 + sizeof...(U)>;

}  // namespace _V1
}  // namespace sycl
