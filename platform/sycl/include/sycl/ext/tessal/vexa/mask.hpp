#pragma once
// simd_mask<N>: one flag per lane, the result of a lane-wise comparison and the predicate of the
// masked memory operations and blends.
#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

#include "detail.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

// Largest lane count of a register vector.
inline constexpr int max_lanes = 2048;

template <int N>
class simd_mask {
  static_assert(N >= 1 && N <= max_lanes, "vexa: lane count out of range");
  std::array<bool, N> m_;

 public:
  static constexpr int size() { return N; }

  simd_mask() : m_{} {}  // all lanes off
  explicit simd_mask(detail::no_init_t) {}
  simd_mask(bool all) { m_.fill(all); }
  explicit simd_mask(const std::array<bool, N>& lanes) : m_(lanes) {}

  bool& operator[](int i) { detail::check_lane(i, N); return m_[i]; }
  bool operator[](int i) const { detail::check_lane(i, N); return m_[i]; }

  friend simd_mask operator&(const simd_mask& a, const simd_mask& b) {
    simd_mask r(detail::no_init);
    for (int i = 0; i < N; ++i) r.m_[i] = a.m_[i] & b.m_[i];
    return r;
  }
  friend simd_mask operator|(const simd_mask& a, const simd_mask& b) {
    simd_mask r(detail::no_init);
    for (int i = 0; i < N; ++i) r.m_[i] = a.m_[i] | b.m_[i];
    return r;
  }
  friend simd_mask operator^(const simd_mask& a, const simd_mask& b) {
    simd_mask r(detail::no_init);
    for (int i = 0; i < N; ++i) r.m_[i] = a.m_[i] ^ b.m_[i];
    return r;
  }
  friend simd_mask operator!(const simd_mask& a) {
    simd_mask r(detail::no_init);
    for (int i = 0; i < N; ++i) r.m_[i] = !a.m_[i];
    return r;
  }
  simd_mask& operator&=(const simd_mask& o) { return *this = *this & o; }
  simd_mask& operator|=(const simd_mask& o) { return *this = *this | o; }
  friend bool operator==(const simd_mask&, const simd_mask&) = default;

  // Unchecked lane access for the layer's own loops.
  bool lane(int i) const { return m_[i]; }
  bool& lane(int i) { return m_[i]; }
};

template <int N>
bool any(const simd_mask<N>& m) {
  bool r = false;
  for (int i = 0; i < N; ++i) r |= m.lane(i);
  return r;
}
template <int N>
bool all(const simd_mask<N>& m) {
  bool r = true;
  for (int i = 0; i < N; ++i) r &= m.lane(i);
  return r;
}
template <int N>
bool none(const simd_mask<N>& m) { return !any(m); }
template <int N>
int count(const simd_mask<N>& m) {
  int r = 0;
  for (int i = 0; i < N; ++i) r += m.lane(i);
  return r;
}

// The mask as bits, lane i in bit i: a 32-bit word for up to 32 lanes, a 64-bit word for up to 64.
template <int N>
auto pack(const simd_mask<N>& m) {
  static_assert(N <= 64, "vexa: pack takes at most 64 lanes");
  using word = std::conditional_t<(N <= 32), std::uint32_t, std::uint64_t>;
  word bits = 0;
  for (int i = 0; i < N; ++i) bits |= static_cast<word>(m.lane(i)) << i;
  return bits;
}

// Number of the lowest set bit, or -1 when no bit is set.
template <typename U>
  requires std::is_unsigned_v<U>
int find_first_set(U bits) { return bits == 0 ? -1 : std::countr_zero(bits); }

// Lowest active lane of a mask, or -1 when no lane is active.
template <int N>
int first_set(const simd_mask<N>& m) {
  for (int i = 0; i < N; ++i)
    if (m.lane(i)) return i;
  return -1;
}

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
