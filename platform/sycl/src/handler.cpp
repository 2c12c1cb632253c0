// handler: dependencies, actions and the scheduler side of the nd_range launch contract.
#include <climits>
#include <cstring>

#include <sycl/handler.hpp>

#include "queue_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {

static constexpr std::size_t max_launch = static_cast<std::size_t>(INT_MAX);

void check_launch_size(const std::size_t* dims, int n) {
  std::size_t total = 1;
  bool over = false;
  for (int i = 0; i < n; ++i) over |= dims[i] > max_launch || __builtin_mul_overflow(total, dims[i], &total);
  if (over || total > max_launch)
    throw exception(make_error_code(errc::nd_range), "Provided range is out of integer limits.");
}

void check_usm_count(std::size_t count) {
  if (count > max_launch) throw exception(make_error_code(errc::nd_range), "Provided range is out of integer limits.");
}

const ext::tessal::device_description& handler_access::device(const handler& cgh) { return cgh.queue_->dev->desc; }

std::size_t handler_access::add_local_memory(handler& cgh, std::size_t bytes, std::size_t align) {
  cgh.local_.push_back({bytes, align});
  return cgh.local_.size() - 1;
}

const std::vector<local_request>& handler_access::local_memory(const handler& cgh) { return cgh.local_; }

void handler_access::set_kernel(handler& cgh, kernel_task task, launch_info info) {
  cgh.set_action(command_kind::kernel, std::move(task), std::move(info));
}

}  // namespace detail

handler::handler(std::shared_ptr<detail::queue_impl> q, const detail::code_location& loc)
    : queue_(std::move(q)), loc_(loc) {}
handler::~handler() = default;

void handler::depends_on(event e) {
  if (auto& c = detail::impl_access::get(e)) deps_.push_back(c);
}
void handler::depends_on(const std::vector<event>& events) {
  for (auto& e : events) depends_on(e);
}

void handler::set_action(detail::command_kind k, detail::kernel_task t, detail::launch_info info) {
  if (has_action_)
    throw exception(make_error_code(errc::invalid), "A command group can hold only one action.");
  has_action_ = true;
  kind_ = k;
  task_ = std::move(t);
  info_ = std::move(info);
}

void handler::memcpy(void* dst, const void* src, std::size_t bytes) {
  simple_action(detail::command_kind::copy, [dst, src, bytes] {
    if (bytes) std::memmove(dst, src, bytes);
  });
}
void handler::memset(void* ptr, int value, std::size_t bytes) {
  simple_action(detail::command_kind::memset, [ptr, value, bytes] {
    if (bytes) std::memset(ptr, value, bytes);
  });
}
void handler::prefetch(const void*, std::size_t) { simple_action(detail::command_kind::prefetch, [] {}); }
void handler::mem_advise(const void*, std::size_t, int) { simple_action(detail::command_kind::mem_advise, [] {}); }

}  // namespace _V1
}  // namespace sycl
