#pragma once
// sycl::handler: collects one command group's dependencies, accessor requirements and its single
// action. The group is built on the submitting thread inside queue::submit.
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <sycl/access.hpp>
#include <sycl/detail/code_location.hpp>
#include <sycl/detail/kernel_name.hpp>
#include <sycl/detail/launch_contract.hpp>
#include <sycl/detail/range_kernel.hpp>
#include <sycl/detail/runtime.hpp>
#include <sycl/event.hpp>
#include <sycl/ext/tessal/command_kind.hpp>
#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {

template <typename T, int D, access_mode M, target Tg, access::placeholder P> class accessor;
template <int D> class nd_range;

namespace detail {
class queue_impl;
struct handler_state;


struct requirement {
  std::shared_ptr<buffer_storage> storage;
  std::size_t lo = 0, hi = 0;
  bool write = false;
};

// Visits the elements of an accessor's range in row-major order: fn(element&, linear index).
template <typename Acc, typename Fn> void for_each_element(const Acc& a, Fn&& fn);
template <typename Acc> constexpr bool is_contiguous(const Acc& a);

void check_usm_count(std::size_t count);  // errc::nd_range above 2^31 - 1 elements
}  // namespace detail

class handler {
 public:
  handler(const handler&) = delete;
  handler& operator=(const handler&) = delete;

  void depends_on(event e);
  void depends_on(const std::vector<event>& events);

  template <typename Name = detail::auto_name, typename F>
  void single_task(F f) {
    detail::kernel_task t;
    t.pieces = 1;
    t.run = [f = std::move(f)](std::size_t) { f(); };
    set_action(detail::command_kind::kernel, std::move(t), launch_info_of<Name, F>(1, {1, 1, 1}));
  }

  template <typename Name = detail::auto_name, int D, typename F>
  void parallel_for(range<D> r, F f) {
    std::size_t dims[D];
    for (int i = 0; i < D; ++i) dims[i] = r[i];
    detail::check_launch_size(dims, D);
    std::array<std::size_t, 3> g{0, 0, 0};
    for (int i = 0; i < D; ++i) g[i] = r[i];
    auto info = launch_info_of<Name, F>(D, g);
    set_action(detail::command_kind::kernel, detail::make_range_task<D>(r, std::move(f)), std::move(info));
  }
  template <typename Name = detail::auto_name, typename F>
  void parallel_for(std::size_t n, F f) {
    parallel_for<Name>(range<1>(n), std::move(f));
  }
  template <typename Name = detail::auto_name, int D, typename F>
  void parallel_for(nd_range<D> r, F f) {
    detail::launch_nd_range<Name>(*this, r, std::move(f));
  }

  template <typename F>
  void host_task(F f) {
    detail::kernel_task t;
    t.pieces = 1;
    t.run = [f = std::move(f)](std::size_t) mutable { f(); };
    set_action(detail::command_kind::host_task, std::move(t), {});
  }

  // USM and plain host memory.
  void memcpy(void* dst, const void* src, std::size_t bytes);
  void memset(void* ptr, int value, std::size_t bytes);
  template <typename T>
  void copy(const T* src, T* dst, std::size_t count) {
    this->memcpy(dst, src, count * sizeof(T));
  }
  template <typename T>
  void fill(void* ptr, const T& pattern, std::size_t count) {
    detail::check_usm_count(count);
    simple_action(detail::command_kind::fill, [p = static_cast<T*>(ptr), pattern, count] {
      for (std::size_t i = 0; i < count; ++i) p[i] = pattern;
    });
  }
  void prefetch(const void* ptr, std::size_t bytes);
  void mem_advise(const void* ptr, std::size_t bytes, int advice);
  void ext_oneapi_barrier() { simple_action(detail::command_kind::barrier, [] {}); }
  void ext_oneapi_barrier(const std::vector<event>& events) {
    depends_on(events);
    ext_oneapi_barrier();
  }

  // Accessors.
  template <typename T, int D, access_mode M, target Tg, access::placeholder P>
  void require(accessor<T, D, M, Tg, P> acc) {
    acc.bind(*this);
  }

  template <typename T, int D, access_mode M, target Tg, access::placeholder P, typename U>
  void copy(accessor<T, D, M, Tg, P> src, U* dst) {
    simple_action(detail::command_kind::copy, [src, dst] {
      if (detail::is_contiguous(src)) std::memcpy(dst, src.get_pointer() + first_index(src), src.byte_size());
      else detail::for_each_element(src, [dst](const auto& e, std::size_t l) { dst[l] = e; });
    });
  }
  template <typename U, typename T, int D, access_mode M, target Tg, access::placeholder P>
  void copy(const U* src, accessor<T, D, M, Tg, P> dst) {
    simple_action(detail::command_kind::copy, [src, dst] {
      if (detail::is_contiguous(dst)) std::memcpy(dst.get_pointer() + first_index(dst), src, dst.byte_size());
      else detail::for_each_element(dst, [src](auto& e, std::size_t l) { e = src[l]; });
    });
  }
  template <typename T, int D, access_mode M, target Tg, access::placeholder P, typename T2, int D2,
            access_mode M2, target Tg2, access::placeholder P2>
  void copy(accessor<T, D, M, Tg, P> src, accessor<T2, D2, M2, Tg2, P2> dst) {
    if (dst.size() < src.size())
      throw exception(make_error_code(errc::invalid),
                      "The destination accessor size is too small to copy the memory into.");
    simple_action(detail::command_kind::copy, [src, dst] {
      if (detail::is_contiguous(src) && detail::is_contiguous(dst)) {
        std::memmove(dst.get_pointer() + first_index(dst), src.get_pointer() + first_index(src), src.byte_size());
        return;
      }
      auto* d = dst.get_pointer();
      std::size_t n = 0;
      detail::for_each_element(src, [&](const auto& e, std::size_t) { d[dst_index(dst, n++)] = e; });
    });
  }
  template <typename T, int D, access_mode M, target Tg, access::placeholder P, typename V>
  void fill(accessor<T, D, M, Tg, P> dst, const V& value) {
    simple_action(detail::command_kind::fill, [dst, value] {
      detail::for_each_element(dst, [&value](auto& e, std::size_t) { e = value; });
    });
  }
  template <typename T, int D, access_mode M, target Tg, access::placeholder P>
  void update_host(accessor<T, D, M, Tg, P>) {
    simple_action(detail::command_kind::update_host, [] {});
  }

 private:
  friend struct detail::handler_state;
  friend struct detail::handler_access;
  template <typename, int, access_mode, target, access::placeholder> friend class accessor;
  handler(std::shared_ptr<detail::queue_impl> q, const detail::code_location& loc);
  ~handler();

  template <typename Name, typename F>
  static detail::launch_info launch_info_of(int dims, std::array<std::size_t, 3> global) {
    detail::launch_info i;
    i.kernel_name = detail::kernel_name<Name, F>();
    i.dims = dims;
    i.global = global;
    return i;
  }
  void set_action(detail::command_kind k, detail::kernel_task t, detail::launch_info info);
  template <typename Fn>
  void simple_action(detail::command_kind k, Fn fn) {
    detail::kernel_task t;
    t.pieces = 1;
    t.run = [fn = std::move(fn)](std::size_t) { fn(); };
    set_action(k, std::move(t), {});
  }
  template <typename Acc> static std::size_t first_index(const Acc& a) {
    return detail::linearize(a.get_offset(), a.get_buffer_range());
  }
  // Index, in the destination's storage, of the n-th element of its accessed range.
  template <typename Acc> static std::size_t dst_index(const Acc& a, std::size_t n) {
    return detail::linearize(decltype(a.get_offset())(a.get_offset() + detail::delinearize(n, a.get_range())),
                             a.get_buffer_range());
  }

  std::shared_ptr<detail::queue_impl> queue_;
  detail::code_location loc_;
  std::vector<std::shared_ptr<detail::command>> deps_;
  std::vector<detail::requirement> reqs_;
  std::vector<detail::local_request> local_;
  detail::kernel_task task_;
  detail::launch_info info_;
  detail::command_kind kind_ = detail::command_kind::empty;
  bool has_action_ = false;
};

}  // namespace _V1
}  // namespace sycl
