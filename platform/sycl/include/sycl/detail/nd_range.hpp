#pragma once
// sycl::nd_range: a global range split into work-groups of a local range.
#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {

template <int D = 1>
class nd_range {
 public:
  static constexpr int dimensions = D;

  // The offset form is deprecated by SYCL 2020 but still honoured.
  nd_range(range<D> global, range<D> local, id<D> offset = id<D>())
      : global_(global), local_(local), offset_(offset) {}

  range<D> get_global_range() const { return global_; }
  range<D> get_local_range() const { return local_; }
  range<D> get_group_range() const {
    range<D> g = global_;
    for (int d = 0; d < D; ++d) g[d] = local_[d] ? global_[d] / local_[d] : 0;
    return g;
  }
  id<D> get_offset() const { return offset_; }

  friend bool operator==(const nd_range& a, const nd_range& b) {
    return a.global_ == b.global_ && a.local_ == b.local_ && a.offset_ == b.offset_;
  }
  friend bool operator!=(const nd_range& a, const nd_range& b) { return !(a == b); }

 private:
  range<D> global_;
  range<D> local_;
  id<D> offset_;
};

}  // namespace _V1
}  // namespace sycl
