// sycl::event: waiting, status and profiling of the command behind it.
#include <sycl/event.hpp>

#include "queue_impl.hpp"

namespace sycl {
inline namespace _V1 {

void event::wait() {
  if (impl_) impl_->wait();
}
void event::wait_and_throw() {
  wait();
  if (impl_)
    if (auto q = impl_->owner.lock()) q->throw_asynchronous();
}
void event::wait(const std::vector<event>& events) {
  for (auto e : events) e.wait();
}
void event::wait_and_throw(const std::vector<event>& events) {
  for (auto e : events) e.wait();
  for (auto e : events) e.wait_and_throw();
}
std::vector<event> event::get_wait_list() const { return {}; }

template <>
info::event_command_status event::get_info<info::event::command_execution_status>() const {
  return impl_ ? impl_->status.load(std::memory_order_acquire) : info::event_command_status::complete;
}

static const detail::command& profiled(const std::shared_ptr<detail::command>& c, bool need_end) {
  if (!c || !c->profiled)
    throw exception(make_error_code(errc::invalid),
                    "Profiling information needs a queue created with property::queue::enable_profiling.");
  if (need_end) c->wait();
  return *c;
}
template <> std::uint64_t event::get_profiling_info<info::event_profiling::command_submit>() const {
  return profiled(impl_, false).t_submit.load(std::memory_order_relaxed);
}
template <> std::uint64_t event::get_profiling_info<info::event_profiling::command_start>() const {
  return profiled(impl_, true).t_start.load(std::memory_order_relaxed);
}
template <> std::uint64_t event::get_profiling_info<info::event_profiling::command_end>() const {
  return profiled(impl_, true).t_end.load(std::memory_order_relaxed);
}

}  // namespace _V1
}  // namespace sycl
