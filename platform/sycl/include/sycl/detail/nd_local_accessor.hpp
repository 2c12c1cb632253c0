#pragma once
// local_accessor: memory shared by the work-items of one work-group.
//
// Each running work-group gets its own block (aligned to 64 bytes) on the worker that runs it;
// the accessors of a command group are laid out in it one after the other. A work-group's copy
// of the kernel object is made when the group starts, and copying a local_accessor there binds it
// to that group's block (the copy constructor asks the engine). Outside a kernel the accessor has
// no memory.
#include <cstddef>
#include <source_location>
#include <type_traits>

#include <sycl/detail/launch_contract.hpp>
#include <sycl/detail/nd_engine.hpp>
#include <sycl/multi_ptr.hpp>
#include <sycl/property.hpp>
#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {
class handler;

namespace detail::nd {
template <typename T, int D, int Left> class local_subscript {
 public:
  local_subscript(T* p, const range<D>& r, std::size_t lin) : p_(p), r_(r), lin_(lin) {}
  decltype(auto) operator[](std::size_t i) const {
    const std::size_t l = lin_ * r_[D - Left] + i;
    if constexpr (Left == 1) return p_[l];
    else return local_subscript<T, D, Left - 1>(p_, r_, l);
  }

 private:
  T* p_;
  range<D> r_;
  std::size_t lin_;
};
}  // namespace detail::nd

template <typename T, int D = 1>
class local_accessor {
  static_assert(D >= 1 && D <= 3, "local_accessor has 1 to 3 dimensions");

 public:
  using value_type = T;
  using element_type = T;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  template <access::decorated IsDecorated>
  using accessor_ptr = multi_ptr<T, access::address_space::local_space, IsDecorated>;

  local_accessor() = default;
  // The trailing code location is accepted for source compatibility and not used.
  local_accessor(range<D> r, handler& cgh, const property_list& = {},
                 std::source_location = std::source_location::current())
      : range_(r),
        index_(detail::handler_access::add_local_memory(cgh, r.size() * sizeof(T),
                                                        alignof(T) > 64 ? alignof(T) : 64)) {}
  local_accessor(const local_accessor& o) : range_(o.range_), index_(o.index_), p_(bind(o)) {}
  local_accessor& operator=(const local_accessor& o) {
    range_ = o.range_;
    index_ = o.index_;
    p_ = bind(o);
    return *this;
  }

  T& operator[](const id<D>& i) const { return p_[detail::linearize(i, range_)]; }
  template <int N = D, std::enable_if_t<N == 1, int> = 0>
  T& operator[](std::size_t i) const {
    return p_[i];
  }
  template <int N = D, std::enable_if_t<(N > 1), int> = 0>
  auto operator[](std::size_t i) const {
    return detail::nd::local_subscript<T, D, D - 1>(p_, range_, i);
  }

  range<D> get_range() const { return range_; }
  std::size_t size() const noexcept { return range_.size(); }
  std::size_t byte_size() const noexcept { return size() * sizeof(T); }
  std::size_t max_size() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }

  T* get_pointer() const noexcept { return p_; }
  template <access::decorated IsDecorated = access::decorated::legacy>
  accessor_ptr<IsDecorated> get_multi_ptr() const noexcept {
    return accessor_ptr<IsDecorated>(p_);
  }
  T* begin() const noexcept { return p_; }
  T* end() const noexcept { return p_ + size(); }
  const T* cbegin() const noexcept { return p_; }
  const T* cend() const noexcept { return p_ + size(); }

  friend bool operator==(const local_accessor& a, const local_accessor& b) {
    return a.index_ == b.index_ && a.p_ == b.p_;
  }
  friend bool operator!=(const local_accessor& a, const local_accessor& b) { return !(a == b); }

 private:
  static T* bind(const local_accessor& o) {
    if (std::byte* p = detail::nd::bound_local(o.index_)) return reinterpret_cast<T*>(p);
    return o.p_;
  }
  range<D> range_{};
  std::size_t index_ = static_cast<std::size_t>(-1);
  T* p_ = nullptr;
};

}  // namespace _V1
}  // namespace sycl
