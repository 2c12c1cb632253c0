#pragma once
// Property lists and the queue, buffer and accessor properties.
#include <algorithm>
#include <initializer_list>
#include <typeinfo>
#include <typeindex>
#include <vector>

#include <sycl/exception.hpp>

namespace sycl {
inline namespace _V1 {

template <typename T> struct is_property : std::false_type {};
template <typename T> inline constexpr bool is_property_v = is_property<T>::value;

namespace property {
namespace queue {
struct in_order {};
struct enable_profiling {};
}  // namespace queue
namespace buffer {
struct use_host_ptr {};
struct use_mutex {};
struct context_bound {};
}  // namespace buffer
struct no_init {};
}  // namespace property

inline constexpr property::no_init no_init{};

template <> struct is_property<property::queue::in_order> : std::true_type {};
template <> struct is_property<property::queue::enable_profiling> : std::true_type {};
template <> struct is_property<property::buffer::use_host_ptr> : std::true_type {};
template <> struct is_property<property::buffer::use_mutex> : std::true_type {};
template <> struct is_property<property::buffer::context_bound> : std::true_type {};
template <> struct is_property<property::no_init> : std::true_type {};

class property_list {
 public:
  property_list() = default;
  template <typename... P, std::enable_if_t<(is_property_v<P> && ...), int> = 0>
  property_list(P... props) {
    (add(props), ...);
  }

  template <typename P> bool has_property() const noexcept {
    return std::find(props_.begin(), props_.end(), std::type_index(typeid(P))) != props_.end();
  }
  // Every property here is a tag without data.
  template <typename P> P get_property() const {
    if (!has_property<P>()) throw exception(make_error_code(errc::invalid), "The property is not in the list.");
    return P{};
  }

 private:
  template <typename P> void add(const P&) { props_.emplace_back(typeid(P)); }
  std::vector<std::type_index> props_;
};

}  // namespace _V1
}  // namespace sycl
