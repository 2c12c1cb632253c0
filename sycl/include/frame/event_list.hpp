#pragma once
// The events of pending work that uses a handle's records. A handle keeps one list; the release
// and the rebuilding of its records come after every event in it. Completed events are pruned on
// every change, so the list stays as short as the work in flight.
#include <sycl/sycl.hpp>

#include <mutex>
#include <vector>

namespace tessal::quor::sparse {

class event_list {
 public:
  event_list() = default;
  event_list(const event_list&) = delete;
  event_list& operator=(const event_list&) = delete;

  // Remembers `e` (a default-constructed event is complete and is not kept).
  void add(const sycl::event& e);
  // The events still pending.
  std::vector<sycl::event> pending();
  // Waits for every event and forgets them. Asynchronous errors stay with their queues.
  void wait();

  static bool is_complete(const sycl::event& e);

 private:
  void prune_locked();

  std::mutex lock_;
  std::vector<sycl::event> events_;
};

}  // namespace tessal::quor::sparse
