#pragma once
// sycl::vec: a small vector of 1, 2, 3, 4, 8 or 16 elements with element-wise operators.
// Comparisons give a vec of signed integers of the element's size: -1 for true, 0 for false.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <sycl/multi_ptr.hpp>

namespace sycl {
inline namespace _V1 {

enum class rounding_mode { automatic, rte, rtz, rtp, rtn };

template <typename T, int N> class vec;

namespace detail::nd {
template <std::size_t S> struct signed_of;
template <> struct signed_of<1> { using type = std::int8_t; };
template <> struct signed_of<2> { using type = std::int16_t; };
template <> struct signed_of<4> { using type = std::int32_t; };
template <> struct signed_of<8> { using type = std::int64_t; };
template <typename T> using rel_t = typename signed_of<sizeof(T)>::type;

template <typename A, typename T> struct elements_of : std::integral_constant<int, 1> {};
template <typename T, int M> struct elements_of<vec<T, M>, T> : std::integral_constant<int, M> {};
}  // namespace detail::nd

template <typename T, int N>
class vec {
  static_assert(N == 1 || N == 2 || N == 3 || N == 4 || N == 8 || N == 16, "vec has 1, 2, 3, 4, 8 or 16 elements");
  static constexpr int stored = N == 3 ? 4 : N;

 public:
  using element_type = T;
  using value_type = T;

  vec() : v_{} {}
  explicit vec(const T& a) {
    for (int i = 0; i < stored; ++i) v_[i] = a;
  }
  // Elements and smaller vecs, concatenated.
  template <typename... A>
    requires(sizeof...(A) > 1 && (detail::nd::elements_of<A, T>::value + ...) == N)
  vec(const A&... a) : v_{} {
    int i = 0;
    (put(i, a), ...);
  }
  vec(const vec&) = default;
  vec& operator=(const vec&) = default;
  vec& operator=(const T& a) { return *this = vec(a); }

  static constexpr std::size_t size() noexcept { return N; }
  static constexpr std::size_t get_count() noexcept { return N; }
  static constexpr std::size_t byte_size() noexcept { return sizeof(T) * stored; }
  static constexpr std::size_t get_size() noexcept { return byte_size(); }

  T& operator[](int i) { return v_[i]; }
  const T& operator[](int i) const { return v_[i]; }
  T& x() requires(N >= 1) { return v_[0]; }
  T& y() requires(N >= 2) { return v_[1]; }
  T& z() requires(N >= 3) { return v_[2]; }
  T& w() requires(N >= 4) { return v_[3]; }
  const T& x() const requires(N >= 1) { return v_[0]; }
  const T& y() const requires(N >= 2) { return v_[1]; }
  const T& z() const requires(N >= 3) { return v_[2]; }
  const T& w() const requires(N >= 4) { return v_[3]; }
  operator T() const requires(N == 1) { return v_[0]; }

  template <int... I>
  vec<T, sizeof...(I)> swizzle() const {
    return vec<T, sizeof...(I)>(v_[I]...);
  }
  vec<T, N / 2> lo() const requires(N >= 2 && N != 3) { return half(0, 1); }
  vec<T, N / 2> hi() const requires(N >= 2 && N != 3) { return half(N / 2, 1); }
  vec<T, N / 2> even() const requires(N >= 2 && N != 3) { return half(0, 2); }
  vec<T, N / 2> odd() const requires(N >= 2 && N != 3) { return half(1, 2); }

  template <typename U, rounding_mode = rounding_mode::automatic>
  vec<U, N> convert() const {
    vec<U, N> r;
    for (int i = 0; i < N; ++i) r[i] = static_cast<U>(v_[i]);
    return r;
  }
  template <typename As>
  As as() const {
    static_assert(sizeof(As) == sizeof(vec), "as() needs a type of the same size");
    As r;
    std::memcpy(static_cast<void*>(&r), this, sizeof(As));
    return r;
  }

  // Elements [offset * N, offset * N + N) of the memory `p` points to.
  template <typename U, access::address_space S, access::decorated D>
    requires std::is_same_v<std::remove_const_t<U>, T>
  void load(std::size_t offset, multi_ptr<U, S, D> p) {
    load(offset, static_cast<const T*>(p.get()));
  }
  void load(std::size_t offset, const T* p) {
    for (int i = 0; i < N; ++i) v_[i] = p[offset * N + i];
  }
  template <access::address_space S, access::decorated D>
  void store(std::size_t offset, multi_ptr<T, S, D> p) const {
    store(offset, p.get());
  }
  void store(std::size_t offset, T* p) const {
    for (int i = 0; i < N; ++i) p[offset * N + i] = v_[i];
  }

#define QS_VEC_BINOP(op, constraint)                                                    \
  friend vec operator op(const vec& a, const vec& b) requires(constraint) {             \
    vec r;                                                                              \
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(a.v_[i] op b.v_[i]);          \
    return r;                                                                           \
  }                                                                                     \
  friend vec operator op(const vec& a, const T& b) requires(constraint) { return a op vec(b); } \
  friend vec operator op(const T& a, const vec& b) requires(constraint) { return vec(a) op b; } \
  friend vec& operator op##=(vec & a, const vec & b) requires(constraint) { return a = a op b; } \
  friend vec& operator op##=(vec & a, const T & b) requires(constraint) { return a = a op vec(b); }
  QS_VEC_BINOP(+, true)
  QS_VEC_BINOP(-, true)
  QS_VEC_BINOP(*, true)
  QS_VEC_BINOP(/, true)
  QS_VEC_BINOP(%, std::is_integral_v<T>)
  QS_VEC_BINOP(&, std::is_integral_v<T>)
  QS_VEC_BINOP(|, std::is_integral_v<T>)
  QS_VEC_BINOP(^, std::is_integral_v<T>)
  QS_VEC_BINOP(<<, std::is_integral_v<T>)
  QS_VEC_BINOP(>>, std::is_integral_v<T>)
#undef QS_VEC_BINOP

#define QS_VEC_RELOP(op)                                                                   \
  friend vec<detail::nd::rel_t<T>, N> operator op(const vec& a, const vec& b) {            \
    vec<detail::nd::rel_t<T>, N> r;                                                        \
    for (int i = 0; i < N; ++i) r[i] = (a.v_[i] op b.v_[i]) ? -1 : 0;                      \
    return r;                                                                              \
  }                                                                                        \
  friend vec<detail::nd::rel_t<T>, N> operator op(const vec& a, const T& b) { return a op vec(b); } \
  friend vec<detail::nd::rel_t<T>, N> operator op(const T& a, const vec& b) { return vec(a) op b; }
  QS_VEC_RELOP(==)
  QS_VEC_RELOP(!=)
  QS_VEC_RELOP(<)
  QS_VEC_RELOP(>)
  QS_VEC_RELOP(<=)
  QS_VEC_RELOP(>=)
  QS_VEC_RELOP(&&)
  QS_VEC_RELOP(||)
#undef QS_VEC_RELOP

  friend vec operator+(const vec& a) { return a; }
  friend vec operator-(const vec& a) {
    vec r;
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(-a.v_[i]);
    return r;
  }
  friend vec operator~(const vec& a) requires std::is_integral_v<T> {
    vec r;
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(~a.v_[i]);
    return r;
  }
  friend vec<detail::nd::rel_t<T>, N> operator!(const vec& a) {
    vec<detail::nd::rel_t<T>, N> r;
    for (int i = 0; i < N; ++i) r[i] = !a.v_[i] ? -1 : 0;
    return r;
  }
  friend vec& operator++(vec& a) { return a += T(1); }
  friend vec& operator--(vec& a) { return a -= T(1); }
  friend vec operator++(vec& a, int) {
    vec r = a;
    a += T(1);
    return r;
  }
  friend vec operator--(vec& a, int) {
    vec r = a;
    a -= T(1);
    return r;
  }

 private:
  void put(int& i, const T& a) { v_[i++] = a; }
  template <int M>
  void put(int& i, const vec<T, M>& a) {
    for (int j = 0; j < M; ++j) v_[i++] = a[j];
  }
  template <typename A>
    requires std::is_convertible_v<A, T>
  void put(int& i, const A& a) {
    v_[i++] = static_cast<T>(a);
  }
  vec<T, N / 2> half(int first, int step) const {
    vec<T, N / 2> r;
    for (int i = 0; i < N / 2; ++i) r[i] = v_[first + i * step];
    return r;
  }

  alignas(sizeof(T) * stored) T v_[stored];
};

template <typename T, typename... U>
vec(T, U...) -> vec<T, 1 + sizeof...(U)>;

}  // namespace _V1
}  // namespace sycl
