#pragma once
// Implementation object behind sycl::queue.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "command.hpp"
#include "device_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {

class queue_impl {
 public:
  queue_impl(std::shared_ptr<context_impl> c, std::shared_ptr<device_impl> d, async_handler h, bool in_order,
             bool profiling)
      : ctx(std::move(c)), dev(std::move(d)), handler(std::move(h)), in_order(in_order), profiling(profiling) {}
  // The last queue handle is gone: errors never delivered, now or later, go to standard error.
  void handles_gone();

  void report(std::exception_ptr e);
  void command_done();
  void wait();                // every command submitted so far
  void throw_asynchronous();  // hands the pending errors to the async handler

  const std::shared_ptr<context_impl> ctx;
  const std::shared_ptr<device_impl> dev;
  const async_handler handler;
  const bool in_order;
  const bool profiling;
  native_link native;  // the native queue, guarded by the interop of the context's backend

  std::shared_ptr<command> last;  // in-order queues: the latest command (guarded by the submit lock)
  std::size_t inflight = 0;       // guarded by m

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::exception_ptr> errors;  // guarded by m
  bool orphaned = false;                   // guarded by m
};

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
