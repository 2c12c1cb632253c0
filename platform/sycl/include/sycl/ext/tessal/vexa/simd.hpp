#pragma once
// simd<T, N>: a register vector of N lanes of T, the working value of an explicit-SIMD kernel.
// Storage is a fixed-size array and every operation is a plain loop over the lanes with a
// compile-time trip count, so that the compiler turns it into vector instructions.
#include <array>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "detail.hpp"
#include "mask.hpp"
#include "view.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

// Lane types: the arithmetic types without bool (the kernels use float, double and the signed and
// unsigned integers of 32 and 64 bits).
template <typename T>
concept element = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <typename T, int N>
class simd {
  static_assert(element<T>, "vexa: lanes must be of an arithmetic type");
  static_assert(N >= 1 && N <= max_lanes, "vexa: lane count out of range");
  std::array<T, N> v_;

 public:
  using value_type = T;
  static constexpr int size() { return N; }

  simd() : v_{} {}  // all lanes zero
  explicit simd(detail::no_init_t) {}
  simd(T x) { v_.fill(x); }
  // The linear sequence base, base + step, base + 2 * step, ...
  simd(T base, T step) {
    for (int i = 0; i < N; ++i) v_[i] = static_cast<T>(base + static_cast<T>(i) * step);
  }
  explicit simd(const std::array<T, N>& lanes) : v_(lanes) {}

  // Lane i, checked (i may be a run-time value).
  T& operator[](int i) { detail::check_lane(i, N); return v_[i]; }
  const T& operator[](int i) const { detail::check_lane(i, N); return v_[i]; }

  // Lanes idx[0], idx[1], ... of this vector (run-time lane numbers, each checked): the indexed
  // read of a table held in a register vector.
  template <std::integral I, int M>
  simd<T, M> lookup(const simd<I, M>& idx) const {
    simd<T, M> r(detail::no_init);
    for (int k = 0; k < M; ++k) {
      detail::check_lane(static_cast<int>(idx.lane(k)), N);
      if constexpr (sizeof(I) > sizeof(int))
        if (idx.lane(k) != static_cast<I>(static_cast<int>(idx.lane(k)))) detail::fault("vexa: lane index out of range");
      r.lane(k) = v_[static_cast<std::size_t>(idx.lane(k))];
    }
    return r;
  }

  // Count lanes, Stride apart, from lane `offset`, read and written in place. Of a temporary
  // vector only a copy can be taken: a view would outlive it.
  template <int Count, int Stride = 1>
  region_ref<T, Count, Stride> select(int offset = 0) & { return region<T, Count, Stride>(v_.data(), offset); }
  template <int Count, int Stride = 1>
  region_ref<const T, Count, Stride> select(int offset = 0) const& {
    return region<const T, Count, Stride>(v_.data(), offset);
  }
  template <int Count, int Stride = 1>
  simd<T, Count> select(int offset = 0) && { return region<const T, Count, Stride>(v_.data(), offset).read(); }
  // The vector as a row-major Rows x Cols block.
  template <int Rows, int Cols>
  matrix_ref<T, Rows, Cols> as_matrix() & {
    static_assert(Rows * Cols == N, "vexa: matrix view must cover the vector");
    return matrix_ref<T, Rows, Cols>(v_.data());
  }
  template <int Rows, int Cols>
  matrix_ref<const T, Rows, Cols> as_matrix() const& {
    static_assert(Rows * Cols == N, "vexa: matrix view must cover the vector");
    return matrix_ref<const T, Rows, Cols>(v_.data());
  }
  template <int Rows, int Cols>
  void as_matrix() && = delete;

  // Lanes where m is set take the lanes of `other`.
  void merge(const simd& other, const simd_mask<N>& m) {
    for (int i = 0; i < N; ++i) v_[i] = m.lane(i) ? other.v_[i] : v_[i];
  }

  // Unchecked access for the layer's own loops, and the lanes as an array.
  T& lane(int i) { return v_[i]; }
  const T& lane(int i) const { return v_[i]; }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  const std::array<T, N>& array() const { return v_; }

  // Element-wise arithmetic. A scalar operand converts to a vector of N copies.
#define QS_VEXA_BINARY(op, constraint)                                         \
  friend simd operator op(const simd& a, const simd& b) constraint {           \
    simd r(detail::no_init);                                                   \
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(a.v_[i] op b.v_[i]);  \
    return r;                                                                  \
  }                                                                            \
  simd& operator op##=(const simd& b) constraint { return *this = *this op b; }
  QS_VEXA_BINARY(+, )
  QS_VEXA_BINARY(-, )
  QS_VEXA_BINARY(*, )
  QS_VEXA_BINARY(/, )
  QS_VEXA_BINARY(%, requires std::integral<T>)
  QS_VEXA_BINARY(&, requires std::integral<T>)
  QS_VEXA_BINARY(|, requires std::integral<T>)
  QS_VEXA_BINARY(^, requires std::integral<T>)
  QS_VEXA_BINARY(<<, requires std::integral<T>)
  QS_VEXA_BINARY(>>, requires std::integral<T>)
#undef QS_VEXA_BINARY

  friend simd operator-(const simd& a) {
    simd r(detail::no_init);
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(-a.v_[i]);
    return r;
  }
  friend simd operator~(const simd& a) requires std::integral<T> {
    simd r(detail::no_init);
    for (int i = 0; i < N; ++i) r.v_[i] = static_cast<T>(~a.v_[i]);
    return r;
  }

  // Lane-wise comparisons give a mask.
#define QS_VEXA_COMPARE(op)                                                    \
  friend simd_mask<N> operator op(const simd& a, const simd& b) {              \
    simd_mask<N> r(detail::no_init);                                           \
    for (int i = 0; i < N; ++i) r.lane(i) = a.v_[i] op b.v_[i];                \
    return r;                                                                  \
  }
  QS_VEXA_COMPARE(==)
  QS_VEXA_COMPARE(!=)
  QS_VEXA_COMPARE(<)
  QS_VEXA_COMPARE(<=)
  QS_VEXA_COMPARE(>)
  QS_VEXA_COMPARE(>=)
#undef QS_VEXA_COMPARE

 private:
  template <typename E, int Count, int Stride>
  static region_ref<E, Count, Stride> region(E* base, int offset) {
    static_assert((Count - 1) * Stride < N, "vexa: region larger than its vector");
    if (offset < 0 || offset + (Count - 1) * Stride >= N) detail::fault("vexa: region out of range");
    return region_ref<E, Count, Stride>(base + offset);
  }
};

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
