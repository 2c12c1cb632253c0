#pragma once
// Platforms, devices, device selectors and contexts.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <sycl/exception.hpp>
#include <sycl/info.hpp>
#include <sycl/property.hpp>

namespace sycl {
inline namespace _V1 {

namespace ext::tessal { struct device_description; }
namespace detail {
class device_impl;
class platform_impl;
class context_impl;
struct impl_access;
}  // namespace detail

class device;
class context;

class platform {
 public:
  platform();  // the platform of the default device
  template <typename Selector, std::enable_if_t<std::is_invocable_r_v<int, Selector, const device&>, int> = 0>
  explicit platform(const Selector& s);

  backend get_backend() const noexcept;
  std::vector<device> get_devices(info::device_type t = info::device_type::all) const;
  template <typename Param> typename Param::return_type get_info() const;
  bool has(aspect a) const;
  static std::vector<platform> get_platforms();

  friend bool operator==(const platform& a, const platform& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const platform& a, const platform& b) { return !(a == b); }

 private:
  friend struct detail::impl_access;
  friend struct std::hash<platform>;
  explicit platform(std::shared_ptr<detail::platform_impl> p) : impl_(std::move(p)) {}
  std::shared_ptr<detail::platform_impl> impl_;
};

class device {
 public:
  device();  // the default device
  template <typename Selector, std::enable_if_t<std::is_invocable_r_v<int, Selector, const device&>, int> = 0>
  explicit device(const Selector& s);

  bool is_cpu() const;
  bool is_gpu() const;
  bool is_accelerator() const;
  backend get_backend() const noexcept;
  platform get_platform() const;
  bool has(aspect a) const;
  template <typename Param> typename Param::return_type get_info() const;
  static std::vector<device> get_devices(info::device_type t = info::device_type::all);

  friend bool operator==(const device& a, const device& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const device& a, const device& b) { return !(a == b); }

 private:
  friend struct detail::impl_access;
  friend struct std::hash<device>;
  explicit device(std::shared_ptr<detail::device_impl> d) : impl_(std::move(d)) {}
  std::shared_ptr<detail::device_impl> impl_;
};

// Standard selectors: the highest non-negative score wins; ties go to the earlier device.
int default_selector_v(const device& d);
int gpu_selector_v(const device& d);
int cpu_selector_v(const device& d);
int accelerator_selector_v(const device& d);
inline auto aspect_selector(std::vector<aspect> required) {
  return [required = std::move(required)](const device& d) {
    for (aspect a : required)
      if (!d.has(a)) return -1;
    return default_selector_v(d);
  };
}

namespace detail {
device select_device(const std::function<int(const device&)>& selector);
}

template <typename Selector, std::enable_if_t<std::is_invocable_r_v<int, Selector, const device&>, int>>
device::device(const Selector& s) : device(detail::select_device(std::cref(s))) {}
template <typename Selector, std::enable_if_t<std::is_invocable_r_v<int, Selector, const device&>, int>>
platform::platform(const Selector& s) : platform(device(s).get_platform()) {}

class context {
 public:
  explicit context(const property_list& props = {});
  explicit context(async_handler h, const property_list& props = {});
  explicit context(const device& d, const property_list& props = {});
  context(const device& d, async_handler h, const property_list& props = {});
  explicit context(const platform& p, const property_list& props = {});
  explicit context(const std::vector<device>& devs, const property_list& props = {});
  context(const std::vector<device>& devs, async_handler h, const property_list& props = {});

  backend get_backend() const noexcept;
  platform get_platform() const;
  std::vector<device> get_devices() const;
  template <typename Param> typename Param::return_type get_info() const;

  friend bool operator==(const context& a, const context& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const context& a, const context& b) { return !(a == b); }

 private:
  friend struct detail::impl_access;
  friend struct std::hash<context>;
  explicit context(std::shared_ptr<detail::context_impl> c) : impl_(std::move(c)) {}
  std::shared_ptr<detail::context_impl> impl_;
};

namespace info::context {
struct platform { using return_type = sycl::platform; };
struct devices { using return_type = std::vector<sycl::device>; };
}  // namespace info::context

namespace detail {
// Reaches the implementation object behind a handle class (runtime internal).
struct impl_access {
  template <typename T> static const auto& get(const T& t) { return t.impl_; }
  template <typename T, typename I> static T make(std::shared_ptr<I> i) { return T(std::move(i)); }
};
}  // namespace detail

}  // namespace _V1
}  // namespace sycl

template <> struct std::hash<sycl::platform> {
  std::size_t operator()(const sycl::platform& p) const noexcept { return std::hash<const void*>()(p.impl_.get()); }
};
template <> struct std::hash<sycl::device> {
  std::size_t operator()(const sycl::device& d) const noexcept { return std::hash<const void*>()(d.impl_.get()); }
};
template <> struct std::hash<sycl::context> {
  std::size_t operator()(const sycl::context& c) const noexcept { return std::hash<const void*>()(c.impl_.get()); }
};
