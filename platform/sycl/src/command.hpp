#pragma once
// Commands (the objects behind events) and the scheduler that runs them on worker threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <sycl/detail/launch_contract.hpp>
#include <sycl/info.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {

class queue_impl;

std::uint64_t now_ns();

// One node of the dependency graph. A host-side "user" command (a live host accessor) has no
// task and completes when released.
class command : public std::enable_shared_from_this<command> {
 public:
  using status_t = info::event_command_status;

  bool complete() const { return status.load(std::memory_order_acquire) == status_t::complete; }
  // Makes `this` wait for `dep` (no-op if dep has completed).
  void depend_on(const std::shared_ptr<command>& dep);
  // Blocks until complete; a blocked worker is replaced meanwhile.
  void wait();

  std::mutex m;
  std::condition_variable cv;
  std::atomic<status_t> status{status_t::submitted};
  std::vector<std::shared_ptr<command>> dependents;  // guarded by m
  std::atomic<int> pending{1};                       // unfinished dependencies + the submission guard

  kernel_task task;
  std::atomic<std::size_t> done_pieces{0};
  std::size_t next_piece = 0;  // guarded by the scheduler lock
  std::atomic<bool> failed{false};

  std::shared_ptr<queue_impl> queue;  // until completion; receives asynchronous errors
  std::weak_ptr<queue_impl> owner;    // for wait_and_throw on the event
  std::chrono::steady_clock::time_point not_before{};  // stress schedule hold
  bool profiled = false;
  backend be = backend::ext_tessal_plinth;  // of the submitting queue's context
  std::atomic<std::uint64_t> t_submit{0}, t_start{0}, t_end{0};
};

// Drops the submission guard: the command becomes ready once its dependencies have completed.
void release(const std::shared_ptr<command>& c);
// Completes a command: wakes waiters, readies dependents, releases its task.
void finish(const std::shared_ptr<command>& c);

// RAII marker around a wait that may block a worker thread: the pool starts another worker so that
// ready commands keep running.
class blocking_region {
 public:
  blocking_region();
  ~blocking_region();
  blocking_region(const blocking_region&) = delete;
  blocking_region& operator=(const blocking_region&) = delete;

 private:
  bool worker_;
};

void stress_hold(command& c);  // sets not_before under the stress schedule

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
