#pragma once
// sycl::event: the completion of a command group (or nothing, for a default-constructed event).
#include <cstdint>
#include <memory>
#include <vector>

#include <sycl/exception.hpp>
#include <sycl/info.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {
class command;
struct impl_access;
}  // namespace detail

class event {
 public:
  event() = default;  // complete

  backend get_backend() const noexcept;  // plinth for a default-constructed event
  void wait();
  void wait_and_throw();
  static void wait(const std::vector<event>& events);
  static void wait_and_throw(const std::vector<event>& events);
  std::vector<event> get_wait_list() const;

  template <typename Param> typename Param::return_type get_info() const;
  template <typename Param> typename Param::return_type get_profiling_info() const;

  friend bool operator==(const event& a, const event& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const event& a, const event& b) { return !(a == b); }

 private:
  friend struct detail::impl_access;
  friend struct std::hash<event>;
  explicit event(std::shared_ptr<detail::command> c) : impl_(std::move(c)) {}
  std::shared_ptr<detail::command> impl_;
};

}  // namespace _V1
}  // namespace sycl

template <> struct std::hash<sycl::event> {
  std::size_t operator()(const sycl::event& e) const noexcept { return std::hash<const void*>()(e.impl_.get()); }
};
