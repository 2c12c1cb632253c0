#include "frame/event_list.hpp"

#include <algorithm>

namespace tessal::quor::sparse {

bool event_list::is_complete(const sycl::event& e) {
  return e.get_info<sycl::info::event::command_execution_status>() ==
         sycl::info::event_command_status::complete;
}

void event_list::prune_locked() {
  events_.erase(std::remove_if(events_.begin(), events_.end(), is_complete), events_.end());
}

void event_list::add(const sycl::event& e) {
  std::lock_guard guard(lock_);
  prune_locked();
  if (!is_complete(e)) events_.push_back(e);
}

std::vector<sycl::event> event_list::pending() {
  std::lock_guard guard(lock_);
  prune_locked();
  return events_;
}

void event_list::wait() {
  std::vector<sycl::event> events;
  {
    std::lock_guard guard(lock_);
    events.swap(events_);
  }
  for (auto& e : events) e.wait();
}

}  // namespace tessal::quor::sparse
