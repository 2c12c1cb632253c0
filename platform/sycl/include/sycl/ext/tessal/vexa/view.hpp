#pragma once
// Views that read and write part of a register vector in place:
//   region_ref<E, Count, Stride>  Count lanes, Stride lanes apart (a strided sub-range);
//   matrix_ref<E, Rows, Cols>     the vector as a row-major Rows x Cols block, with rows, columns,
//                                 elements and rectangular sub-blocks.
// E is the element type, const for views of a const vector (which can only be read). A view holds
// a pointer into its vector and must not outlive it. Assigning to a view writes the vector's lanes;
// assigning one view to another copies values, it never rebinds.
#include <type_traits>

#include "detail.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

template <typename T, int N> class simd;

template <typename E, int Count, int Stride>
class region_ref {
  static_assert(Count >= 1 && Stride >= 1, "vexa: empty or backward region");

 public:
  using value_type = std::remove_const_t<E>;
  static constexpr int size() { return Count; }

  explicit region_ref(E* first) : p_(first) {}

  simd<value_type, Count> read() const {
    simd<value_type, Count> r(detail::no_init);
    for (int i = 0; i < Count; ++i) r.lane(i) = p_[i * Stride];
    return r;
  }
  operator simd<value_type, Count>() const { return read(); }

  region_ref& operator=(const simd<value_type, Count>& v) {
    for (int i = 0; i < Count; ++i) p_[i * Stride] = v.lane(i);
    return *this;
  }
  region_ref& operator=(value_type x) {
    for (int i = 0; i < Count; ++i) p_[i * Stride] = x;
    return *this;
  }
  region_ref& operator=(const region_ref& o) { return *this = o.read(); }
  template <typename E2, int S2>
  region_ref& operator=(const region_ref<E2, Count, S2>& o) { return *this = o.read(); }

  E& operator[](int i) const { detail::check_lane(i, Count); return p_[i * Stride]; }

  // A region of this region: Count2 of its lanes, Stride2 apart, from lane `offset`.
  template <int Count2, int Stride2 = 1>
  region_ref<E, Count2, Stride2 * Stride> select(int offset = 0) const {
    static_assert((Count2 - 1) * Stride2 < Count, "vexa: region larger than its vector");
    if (offset < 0 || offset + (Count2 - 1) * Stride2 >= Count) detail::fault("vexa: region out of range");
    return region_ref<E, Count2, Stride2 * Stride>(p_ + offset * Stride);
  }

#define QS_VEXA_REGION_COMPOUND(op)                                                         \
  region_ref& operator op##=(const simd<value_type, Count>& v) { return *this = read() op v; } \
  region_ref& operator op##=(value_type x) { return *this = read() op simd<value_type, Count>(x); }
  QS_VEXA_REGION_COMPOUND(+)
  QS_VEXA_REGION_COMPOUND(-)
  QS_VEXA_REGION_COMPOUND(*)
  QS_VEXA_REGION_COMPOUND(/)
#undef QS_VEXA_REGION_COMPOUND

 private:
  E* p_;
};

// A rectangular BR x BC sub-block of a row-major matrix with row length Ld; reads and writes as a
// row-major vector of BR * BC lanes.
template <typename E, int BR, int BC, int Ld>
class block_ref {
 public:
  using value_type = std::remove_const_t<E>;
  explicit block_ref(E* first) : p_(first) {}

  simd<value_type, BR * BC> read() const {
    simd<value_type, BR * BC> r(detail::no_init);
    for (int i = 0; i < BR; ++i)
      for (int j = 0; j < BC; ++j) r.lane(i * BC + j) = p_[i * Ld + j];
    return r;
  }
  operator simd<value_type, BR * BC>() const { return read(); }

  block_ref& operator=(const simd<value_type, BR * BC>& v) {
    for (int i = 0; i < BR; ++i)
      for (int j = 0; j < BC; ++j) p_[i * Ld + j] = v.lane(i * BC + j);
    return *this;
  }
  block_ref& operator=(value_type x) {
    for (int i = 0; i < BR; ++i)
      for (int j = 0; j < BC; ++j) p_[i * Ld + j] = x;
    return *this;
  }
  block_ref& operator=(const block_ref& o) { return *this = o.read(); }

 private:
  E* p_;
};

template <typename E, int Rows, int Cols>
class matrix_ref {
  static_assert(Rows >= 1 && Cols >= 1, "vexa: empty matrix view");

 public:
  using value_type = std::remove_const_t<E>;
  static constexpr int rows() { return Rows; }
  static constexpr int cols() { return Cols; }

  explicit matrix_ref(E* first) : p_(first) {}

  E& operator()(int r, int c) const {
    detail::check_lane(r, Rows);
    detail::check_lane(c, Cols);
    return p_[r * Cols + c];
  }
  region_ref<E, Cols, 1> row(int r) const {
    detail::check_lane(r, Rows);
    return region_ref<E, Cols, 1>(p_ + r * Cols);
  }
  region_ref<E, Rows, Cols> column(int c) const {
    detail::check_lane(c, Cols);
    return region_ref<E, Rows, Cols>(p_ + c);
  }
  // The BR x BC block whose first element is (r0, c0).
  template <int BR, int BC>
  block_ref<E, BR, BC, Cols> block(int r0, int c0) const {
    static_assert(BR <= Rows && BC <= Cols, "vexa: block larger than its matrix");
    if (r0 < 0 || c0 < 0 || r0 + BR > Rows || c0 + BC > Cols) detail::fault("vexa: block out of range");
    return block_ref<E, BR, BC, Cols>(p_ + r0 * Cols + c0);
  }

 private:
  E* p_;
};

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
