#pragma once
// Access modes, targets and the tags of the accessor deduction forms.
#include <sycl/multi_ptr.hpp>

namespace sycl {
inline namespace _V1 {

enum class access_mode {
  read,
  write,
  read_write,
  discard_write,
  discard_read_write,
  atomic,
};

enum class target {
  device,
  host_task,
  constant_buffer,
  local,
  host_buffer,
  global_buffer = device,
};

namespace access {
using mode = sycl::access_mode;
using target = sycl::target;
enum class placeholder { false_t, true_t };
}  // namespace access

template <access_mode M> struct mode_tag_t {
  explicit mode_tag_t() = default;
};
template <access_mode M, target T> struct mode_target_tag_t {
  explicit mode_target_tag_t() = default;
};
inline constexpr mode_tag_t<access_mode::read> read_only{};
inline constexpr mode_tag_t<access_mode::read_write> read_write{};
inline constexpr mode_tag_t<access_mode::write> write_only{};
inline constexpr mode_target_tag_t<access_mode::read, target::host_task> read_only_host_task{};
inline constexpr mode_target_tag_t<access_mode::read_write, target::host_task> read_write_host_task{};
inline constexpr mode_target_tag_t<access_mode::write, target::host_task> write_only_host_task{};

namespace detail {
template <typename Tag> struct tag_traits;
template <access_mode M> struct tag_traits<mode_tag_t<M>> {
  static constexpr access_mode mode = M;
  static constexpr target tgt = target::device;
};
template <access_mode M, target T> struct tag_traits<mode_target_tag_t<M, T>> {
  static constexpr access_mode mode = M;
  static constexpr target tgt = T;
};
template <typename Tag> concept access_tag = requires { tag_traits<Tag>::mode; };

constexpr bool mode_reads(access_mode m) {
  return m == access_mode::read || m == access_mode::read_write || m == access_mode::atomic;
}
constexpr bool mode_writes(access_mode m) { return m != access_mode::read; }
}  // namespace detail

}  // namespace _V1
}  // namespace sycl
