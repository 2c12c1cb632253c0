#pragma once
// range, id and item: small fixed-size index vectors with the standard operators.
#include <cstddef>
#include <type_traits>

namespace sycl {
inline namespace _V1 {
namespace detail {

// Storage and element-wise operators shared by range and id.
template <int D, typename Derived>
class index_array {
  static_assert(D >= 1 && D <= 3, "dimensions must be 1, 2 or 3");

 public:
  static constexpr int dimensions = D;

  constexpr std::size_t get(int i) const { return v_[i]; }
  constexpr std::size_t& operator[](int i) { return v_[i]; }
  constexpr std::size_t operator[](int i) const { return v_[i]; }

  friend constexpr bool operator==(const Derived& a, const Derived& b) {
    for (int i = 0; i < D; ++i)
      if (a.v_[i] != b.v_[i]) return false;
    return true;
  }
  friend constexpr bool operator!=(const Derived& a, const Derived& b) { return !(a == b); }

#define QS_INDEX_BINOP(op)                                                            \
  friend constexpr Derived operator op(const Derived& a, const Derived& b) {          \
    Derived r = a;                                                                    \
    for (int i = 0; i < D; ++i) r.v_[i] = a.v_[i] op b.v_[i];                         \
    return r;                                                                         \
  }                                                                                   \
  friend constexpr Derived operator op(const Derived& a, std::size_t s) {             \
    Derived r = a;                                                                    \
    for (int i = 0; i < D; ++i) r.v_[i] = a.v_[i] op s;                               \
    return r;                                                                         \
  }                                                                                   \
  friend constexpr Derived operator op(std::size_t s, const Derived& a) {             \
    Derived r = a;                                                                    \
    for (int i = 0; i < D; ++i) r.v_[i] = s op a.v_[i];                               \
    return r;                                                                         \
  }                                                                                   \
  friend constexpr Derived& operator op##=(Derived & a, const Derived & b) {          \
    for (int i = 0; i < D; ++i) a.v_[i] = a.v_[i] op b.v_[i];                         \
    return a;                                                                         \
  }                                                                                   \
  friend constexpr Derived& operator op##=(Derived & a, std::size_t s) {              \
    for (int i = 0; i < D; ++i) a.v_[i] = a.v_[i] op s;                               \
    return a;                                                                         \
  }
  QS_INDEX_BINOP(+)
  QS_INDEX_BINOP(-)
  QS_INDEX_BINOP(*)
  QS_INDEX_BINOP(/)
  QS_INDEX_BINOP(%)
  QS_INDEX_BINOP(<<)
  QS_INDEX_BINOP(>>)
  QS_INDEX_BINOP(&)
  QS_INDEX_BINOP(|)
  QS_INDEX_BINOP(^)
#undef QS_INDEX_BINOP

#define QS_INDEX_CMP(op)                                                     \
  friend constexpr Derived operator op(const Derived& a, const Derived& b) { \
    Derived r = a;                                                           \
    for (int i = 0; i < D; ++i) r.v_[i] = a.v_[i] op b.v_[i];                \
    return r;                                                                \
  }
  QS_INDEX_CMP(<)
  QS_INDEX_CMP(>)
  QS_INDEX_CMP(<=)
  QS_INDEX_CMP(>=)
  QS_INDEX_CMP(&&)
  QS_INDEX_CMP(||)
#undef QS_INDEX_CMP

  friend constexpr Derived operator+(const Derived& a) { return a; }
  friend constexpr Derived operator-(const Derived& a) {
    Derived r = a;
    for (int i = 0; i < D; ++i) r.v_[i] = std::size_t(0) - a.v_[i];
    return r;
  }
  friend constexpr Derived& operator++(Derived& a) { return a += 1; }
  friend constexpr Derived& operator--(Derived& a) { return a -= 1; }
  friend constexpr Derived operator++(Derived& a, int) {
    Derived r = a;
    a += 1;
    return r;
  }
  friend constexpr Derived operator--(Derived& a, int) {
    Derived r = a;
    a -= 1;
    return r;
  }

 protected:
  constexpr index_array() = default;
  constexpr index_array(std::size_t a, std::size_t b, std::size_t c) {
    const std::size_t in[3] = {a, b, c};
    for (int i = 0; i < D; ++i) v_[i] = in[i];
  }
  std::size_t v_[D]{};
};

}  // namespace detail

template <int D = 1>
class range : public detail::index_array<D, range<D>> {
  using base = detail::index_array<D, range<D>>;

 public:
  constexpr range() = default;
  template <int N = D, std::enable_if_t<N == 1, int> = 0>
  constexpr range(std::size_t d0) : base(d0, 0, 0) {}
  template <int N = D, std::enable_if_t<N == 2, int> = 0>
  constexpr range(std::size_t d0, std::size_t d1) : base(d0, d1, 0) {}
  template <int N = D, std::enable_if_t<N == 3, int> = 0>
  constexpr range(std::size_t d0, std::size_t d1, std::size_t d2) : base(d0, d1, d2) {}

  constexpr std::size_t size() const {
    std::size_t s = 1;
    for (int i = 0; i < D; ++i) s *= this->v_[i];
    return s;
  }
};
range(std::size_t) -> range<1>;
range(std::size_t, std::size_t) -> range<2>;
range(std::size_t, std::size_t, std::size_t) -> range<3>;

template <int D, bool WithOffset> class item;

template <int D = 1>
class id : public detail::index_array<D, id<D>> {
  using base = detail::index_array<D, id<D>>;

 public:
  constexpr id() = default;
  template <int N = D, std::enable_if_t<N == 1, int> = 0>
  constexpr id(std::size_t d0) : base(d0, 0, 0) {}
  template <int N = D, std::enable_if_t<N == 2, int> = 0>
  constexpr id(std::size_t d0, std::size_t d1) : base(d0, d1, 0) {}
  template <int N = D, std::enable_if_t<N == 3, int> = 0>
  constexpr id(std::size_t d0, std::size_t d1, std::size_t d2) : base(d0, d1, d2) {}
  constexpr id(const range<D>& r) {
    for (int i = 0; i < D; ++i) this->v_[i] = r[i];
  }
  template <bool O>
  constexpr id(const item<D, O>& it) : id(it.get_id()) {}

  constexpr operator std::size_t() const
    requires(D == 1)
  {
    return this->v_[0];
  }
};
id(std::size_t) -> id<1>;
id(std::size_t, std::size_t) -> id<2>;
id(std::size_t, std::size_t, std::size_t) -> id<3>;

namespace detail {
// Row-major linear index of `i` in `r` (last dimension fastest).
template <int D>
constexpr std::size_t linearize(const id<D>& i, const range<D>& r) {
  std::size_t l = i[0];
  for (int d = 1; d < D; ++d) l = l * r[d] + i[d];
  return l;
}
template <int D>
constexpr id<D> delinearize(std::size_t l, const range<D>& r) {
  id<D> i;
  for (int d = D - 1; d > 0; --d) {
    i[d] = l % r[d];
    l /= r[d];
  }
  i[0] = l;
  return i;
}
struct item_access;
}  // namespace detail

template <int D = 1, bool WithOffset = true>
class item {
 public:
  static constexpr int dimensions = D;
  item() = delete;

  constexpr id<D> get_id() const { return id_; }
  constexpr std::size_t get_id(int d) const { return id_[d]; }
  constexpr std::size_t operator[](int d) const { return id_[d]; }
  constexpr range<D> get_range() const { return range_; }
  constexpr std::size_t get_range(int d) const { return range_[d]; }
  template <bool W = WithOffset, std::enable_if_t<W, int> = 0>
  constexpr id<D> get_offset() const { return offset_; }
  constexpr std::size_t get_linear_id() const {
    if constexpr (WithOffset) return detail::linearize(id<D>(id_ - offset_), range_);
    else return detail::linearize(id_, range_);
  }
  template <bool W = WithOffset, std::enable_if_t<!W, int> = 0>
  constexpr operator item<D, true>() const { return item<D, true>(range_, id_, id<D>()); }
  constexpr operator std::size_t() const
    requires(D == 1)
  {
    return id_[0];
  }

  friend constexpr bool operator==(const item& a, const item& b) {
    return a.id_ == b.id_ && a.range_ == b.range_ && a.offset_ == b.offset_;
  }
  friend constexpr bool operator!=(const item& a, const item& b) { return !(a == b); }

 private:
  friend struct detail::item_access;
  template <int, bool> friend class item;
  constexpr item(const range<D>& r, const id<D>& i, const id<D>& o) : range_(r), id_(i), offset_(o) {}
  range<D> range_;
  id<D> id_;
  id<D> offset_;
};

namespace detail {
struct item_access {
  template <int D, bool O>
  static constexpr item<D, O> make(const range<D>& r, const id<D>& i, const id<D>& o = id<D>()) {
    return item<D, O>(r, i, o);
  }
};
}  // namespace detail

}  // namespace _V1
}  // namespace sycl
