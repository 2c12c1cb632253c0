#pragma once
// sycl::queue: submits command groups to a device; shortcuts for the common single-action groups.
#include <memory>
#include <type_traits>
#include <vector>

#include <sycl/detail/code_location.hpp>
#include <sycl/device.hpp>
#include <sycl/event.hpp>
#include <sycl/exception.hpp>
#include <sycl/handler.hpp>
#include <sycl/property.hpp>
#include <sycl/usm.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {
class queue_impl;
// A non-owning reference to a command-group function; it is called before submit returns.
struct cgf_ref {
  void* obj;
  void (*call)(void*, handler&);
};
}  // namespace detail

namespace info::queue {
struct context { using return_type = sycl::context; };
struct device { using return_type = sycl::device; };
}  // namespace info::queue

class queue {
  using loc_t = detail::code_location;

 public:
  explicit queue(const property_list& props = {}) : queue(device(), async_handler(), props) {}
  explicit queue(const async_handler& h, const property_list& props = {}) : queue(device(), h, props) {}
  template <typename S, std::enable_if_t<std::is_invocable_r_v<int, S, const device&>, int> = 0>
  explicit queue(const S& s, const property_list& props = {}) : queue(device(s), async_handler(), props) {}
  template <typename S, std::enable_if_t<std::is_invocable_r_v<int, S, const device&>, int> = 0>
  queue(const S& s, const async_handler& h, const property_list& props = {}) : queue(device(s), h, props) {}
  explicit queue(const device& d, const property_list& props = {}) : queue(d, async_handler(), props) {}
  queue(const device& d, const async_handler& h, const property_list& props = {});
  queue(const context& c, const device& d, const property_list& props = {}) : queue(c, d, async_handler(), props) {}
  queue(const context& c, const device& d, const async_handler& h, const property_list& props = {});
  template <typename S, std::enable_if_t<std::is_invocable_r_v<int, S, const device&>, int> = 0>
  queue(const context& c, const S& s, const property_list& props = {}) : queue(c, device(s), props) {}

  backend get_backend() const noexcept;
  context get_context() const;
  device get_device() const;
  bool is_in_order() const;
  template <typename P> bool has_property() const noexcept;
  template <typename Param> typename Param::return_type get_info() const;

  template <typename F>
  event submit(F&& cgf, const loc_t& loc = loc_t::current()) {
    using Fn = std::remove_reference_t<F>;
    return submit_ref({const_cast<void*>(static_cast<const void*>(&cgf)),
                       [](void* o, handler& h) { (*static_cast<Fn*>(o))(h); }},
                      loc);
  }

  void wait();
  void wait_and_throw();
  void throw_asynchronous();

  // Shortcuts: one action per command group, optionally after one event or a list of events.

  event memcpy(void* dst, const void* src, std::size_t bytes, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.memcpy(dst, src, bytes); }, loc);
  }
  event memcpy(void* dst, const void* src, std::size_t bytes, event dep, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(dep); h.memcpy(dst, src, bytes); }, loc);
  }
  event memcpy(void* dst, const void* src, std::size_t bytes, const std::vector<event>& deps,
               const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(deps); h.memcpy(dst, src, bytes); }, loc);
  }
  event memset(void* ptr, int value, std::size_t bytes, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.memset(ptr, value, bytes); }, loc);
  }
  event memset(void* ptr, int value, std::size_t bytes, event dep, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(dep); h.memset(ptr, value, bytes); }, loc);
  }
  event memset(void* ptr, int value, std::size_t bytes, const std::vector<event>& deps,
               const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(deps); h.memset(ptr, value, bytes); }, loc);
  }
  template <typename T>
  event fill(void* ptr, const T& pattern, std::size_t count, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.fill(ptr, pattern, count); }, loc);
  }
  template <typename T>
  event fill(void* ptr, const T& pattern, std::size_t count, event dep, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(dep); h.fill(ptr, pattern, count); }, loc);
  }
  template <typename T>
  event fill(void* ptr, const T& pattern, std::size_t count, const std::vector<event>& deps,
             const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(deps); h.fill(ptr, pattern, count); }, loc);
  }
  template <typename T>
  event copy(const T* src, T* dst, std::size_t count, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.copy(src, dst, count); }, loc);
  }
  template <typename T>
  event copy(const T* src, T* dst, std::size_t count, event dep, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(dep); h.copy(src, dst, count); }, loc);
  }
  template <typename T>
  event copy(const T* src, T* dst, std::size_t count, const std::vector<event>& deps,
             const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(deps); h.copy(src, dst, count); }, loc);
  }
  event prefetch(const void* ptr, std::size_t bytes, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.prefetch(ptr, bytes); }, loc);
  }
  event prefetch(const void* ptr, std::size_t bytes, const std::vector<event>& deps,
                 const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(deps); h.prefetch(ptr, bytes); }, loc);
  }
  event mem_advise(const void* ptr, std::size_t bytes, int advice, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.mem_advise(ptr, bytes, advice); }, loc);
  }
  event ext_oneapi_submit_barrier(const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.ext_oneapi_barrier(); }, loc);
  }
  event ext_oneapi_submit_barrier(const std::vector<event>& deps, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.ext_oneapi_barrier(deps); }, loc);
  }

  template <typename Name = detail::auto_name, typename F>
  event single_task(F f, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.single_task<Name>(std::move(f)); }, loc);
  }
  template <typename Name = detail::auto_name, typename F>
  event single_task(event dep, F f, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(dep); h.single_task<Name>(std::move(f)); }, loc);
  }
  template <typename Name = detail::auto_name, typename F>
  event single_task(const std::vector<event>& deps, F f, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(deps); h.single_task<Name>(std::move(f)); }, loc);
  }

  // Range (range<D> or a count) and nd_range launches.
  template <typename Name = detail::auto_name, typename R, typename F>
  event parallel_for(R r, F f, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.parallel_for<Name>(r, std::move(f)); }, loc);
  }
  template <typename Name = detail::auto_name, typename R, typename F>
  event parallel_for(R r, event dep, F f, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(dep); h.parallel_for<Name>(r, std::move(f)); }, loc);
  }
  template <typename Name = detail::auto_name, typename R, typename F>
  event parallel_for(R r, const std::vector<event>& deps, F f, const loc_t& loc = loc_t::current()) {
    return submit([&](handler& h) { h.depends_on(deps); h.parallel_for<Name>(r, std::move(f)); }, loc);
  }

  friend bool operator==(const queue& a, const queue& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const queue& a, const queue& b) { return !(a == b); }

 private:
  friend struct detail::impl_access;
  friend struct std::hash<queue>;
  event submit_ref(detail::cgf_ref cgf, const loc_t& loc);
  bool has_profiling() const;
  std::shared_ptr<detail::queue_impl> impl_;
  std::shared_ptr<void> handles_;  // shared by the copies; the last one reports undelivered errors
};

template <typename P> bool queue::has_property() const noexcept {
  if constexpr (std::is_same_v<P, property::queue::in_order>) return is_in_order();
  else if constexpr (std::is_same_v<P, property::queue::enable_profiling>) return has_profiling();
  else return false;
}

template <typename T, usm::alloc Kind, std::size_t Align>
usm_allocator<T, Kind, Align>::usm_allocator(const queue& q) : ctx_(q.get_context()), dev_(q.get_device()) {}

}  // namespace _V1
}  // namespace sycl

template <> struct std::hash<sycl::queue> {
  std::size_t operator()(const sycl::queue& q) const noexcept { return std::hash<const void*>()(q.impl_.get()); }
};
