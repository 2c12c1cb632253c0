#pragma once
// Helpers of the nd_range tests: devices with chosen limits and queues that collect their
// asynchronous errors.
#include <exception>
#include <mutex>
#include <vector>

#include "rt_test_util.hpp"

namespace nd_test {

struct gpu_limits {
  std::size_t max_wg = 1024;
  std::vector<std::size_t> sub_groups{8, 16, 32};
  std::size_t default_sg = 16;
  std::size_t local_mem = 64 * 1024;
};

inline sycl::device gpu(const gpu_limits& l = {}) {
  sycl::ext::tessal::device_description d;
  d.name = "nd test GPU";
  d.architecture = 3;
  d.max_work_group_size = l.max_wg;
  d.max_work_item_sizes = {l.max_wg, l.max_wg, l.max_wg};
  d.sub_group_sizes = l.sub_groups;
  d.default_sub_group_size = l.default_sg;
  d.local_mem_size = l.local_mem;
  return sycl::ext::tessal::make_device(d);
}

// A queue whose asynchronous errors are kept for the test to inspect.
class error_queue {
 public:
  explicit error_queue(const sycl::device& d = gpu())
      : q(d, [this](sycl::exception_list l) {
          std::lock_guard lk(m_);
          for (auto& e : l) errors_.push_back(e);
        }) {}
  error_queue(const error_queue&) = delete;

  // Waits for the queue and returns the codes of the errors it raised since the last call.
  std::vector<sycl::errc> drain() {
    q.wait_and_throw();
    std::lock_guard lk(m_);
    std::vector<sycl::errc> codes;
    for (auto& e : errors_) {
      try {
        std::rethrow_exception(e);
      } catch (const sycl::exception& x) {
        codes.push_back(static_cast<sycl::errc>(x.code().value()));
      } catch (...) {
        codes.push_back(sycl::errc::success);  // not a sycl::exception
      }
    }
    errors_.clear();
    return codes;
  }

  sycl::queue q;

 private:
  std::mutex m_;
  std::vector<std::exception_ptr> errors_;
};

}  // namespace nd_test
