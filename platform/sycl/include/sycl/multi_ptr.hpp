#pragma once
// multi_ptr: a pointer tagged with an address space. All memory is host memory here, so every
// address space is an ordinary pointer; the tags only select overloads.
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace sycl {
inline namespace _V1 {
namespace access {
enum class address_space : int {
  global_space,
  local_space,
  constant_space,
  private_space,
  generic_space,
  ext_intel_global_device_space,
  ext_intel_global_host_space,
};
enum class decorated { no, yes, legacy };
}  // namespace access

template <typename T, access::address_space Space, access::decorated Decorated = access::decorated::legacy>
class multi_ptr {
  template <typename U>
  using ref_t = std::add_lvalue_reference_t<U>;
  static constexpr bool is_void = std::is_void_v<T>;

 public:
  using value_type = T;
  using element_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = ref_t<T>;
  using iterator_category = std::random_access_iterator_tag;
  static constexpr bool is_decorated = Decorated == access::decorated::yes;
  static constexpr access::address_space address_space = Space;

  multi_ptr() = default;
  multi_ptr(const multi_ptr&) = default;
  multi_ptr& operator=(const multi_ptr&) = default;
  multi_ptr(std::nullptr_t) {}
  multi_ptr(T* p) : p_(p) {}
  multi_ptr& operator=(std::nullptr_t) {
    p_ = nullptr;
    return *this;
  }
  // From an accessor of a matching address space (global or local).
  template <typename Acc>
    requires requires(const Acc& a) {
      { a.get_pointer() } -> std::convertible_to<T*>;
      typename Acc::value_type;
    } && (!requires { Acc::address_space; })
  multi_ptr(const Acc& a) : p_(a.get_pointer()) {}
  // Between decorations and to const, void or the generic space.
  template <typename U, access::address_space S, access::decorated D>
    requires std::is_convertible_v<U*, T*> &&
             (S == Space || Space == access::address_space::generic_space)
  multi_ptr(const multi_ptr<U, S, D>& o) : p_(o.get_raw()) {}

  T* get() const { return p_; }
  T* get_raw() const { return p_; }
  T* get_decorated() const { return p_; }
  T* get_pointer() const { return p_; }
  operator T*() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  template <typename U = T> requires(!std::is_void_v<U>) ref_t<U> operator*() const { return *p_; }
  T* operator->() const { return p_; }
  template <typename U = T> requires(!std::is_void_v<U>) ref_t<U> operator[](difference_type i) const {
    return p_[i];
  }

  template <typename U = T> requires(!std::is_void_v<U>) multi_ptr& operator++() {
    ++p_;
    return *this;
  }
  template <typename U = T> requires(!std::is_void_v<U>) multi_ptr operator++(int) { return multi_ptr(p_++); }
  template <typename U = T> requires(!std::is_void_v<U>) multi_ptr& operator--() {
    --p_;
    return *this;
  }
  template <typename U = T> requires(!std::is_void_v<U>) multi_ptr operator--(int) { return multi_ptr(p_--); }
  template <typename U = T> requires(!std::is_void_v<U>) multi_ptr& operator+=(difference_type r) {
    p_ += r;
    return *this;
  }
  template <typename U = T> requires(!std::is_void_v<U>) multi_ptr& operator-=(difference_type r) {
    p_ -= r;
    return *this;
  }
  template <typename U = T> requires(!std::is_void_v<U>)
  friend multi_ptr operator+(const multi_ptr& a, difference_type r) { return multi_ptr(a.p_ + r); }
  template <typename U = T> requires(!std::is_void_v<U>)
  friend multi_ptr operator-(const multi_ptr& a, difference_type r) { return multi_ptr(a.p_ - r); }
  template <typename U = T> requires(!std::is_void_v<U>)
  friend difference_type operator-(const multi_ptr& a, const multi_ptr& b) { return a.p_ - b.p_; }

  friend bool operator==(const multi_ptr& a, const multi_ptr& b) { return a.p_ == b.p_; }
  friend bool operator!=(const multi_ptr& a, const multi_ptr& b) { return a.p_ != b.p_; }
  friend bool operator<(const multi_ptr& a, const multi_ptr& b) { return a.p_ < b.p_; }
  friend bool operator>(const multi_ptr& a, const multi_ptr& b) { return a.p_ > b.p_; }
  friend bool operator<=(const multi_ptr& a, const multi_ptr& b) { return a.p_ <= b.p_; }
  friend bool operator>=(const multi_ptr& a, const multi_ptr& b) { return a.p_ >= b.p_; }
  friend bool operator==(const multi_ptr& a, std::nullptr_t) { return a.p_ == nullptr; }
  friend bool operator!=(const multi_ptr& a, std::nullptr_t) { return a.p_ != nullptr; }

  // A hint only; nothing to fetch on the host.
  void prefetch(std::size_t) const {}

 private:
  T* p_ = nullptr;
};

template <typename T, access::decorated D = access::decorated::legacy>
using global_ptr = multi_ptr<T, access::address_space::global_space, D>;
template <typename T, access::decorated D = access::decorated::legacy>
using local_ptr = multi_ptr<T, access::address_space::local_space, D>;
template <typename T, access::decorated D = access::decorated::legacy>
using private_ptr = multi_ptr<T, access::address_space::private_space, D>;
template <typename T, access::decorated D = access::decorated::legacy>
using generic_ptr = multi_ptr<T, access::address_space::generic_space, D>;
template <typename T> using constant_ptr = multi_ptr<T, access::address_space::constant_space>;
template <typename T> using raw_global_ptr = global_ptr<T, access::decorated::no>;
template <typename T> using raw_local_ptr = local_ptr<T, access::decorated::no>;
template <typename T> using raw_private_ptr = private_ptr<T, access::decorated::no>;
template <typename T> using decorated_global_ptr = global_ptr<T, access::decorated::yes>;
template <typename T> using decorated_local_ptr = local_ptr<T, access::decorated::yes>;
template <typename T> using decorated_private_ptr = private_ptr<T, access::decorated::yes>;

template <access::address_space Space, access::decorated D, typename T>
multi_ptr<T, Space, D> address_space_cast(T* p) {
  return multi_ptr<T, Space, D>(p);
}

template <typename T, access::address_space S, access::decorated D>
multi_ptr<T, S, D> make_ptr(T* p) {
  return multi_ptr<T, S, D>(p);
}

}  // namespace _V1
}  // namespace sycl
