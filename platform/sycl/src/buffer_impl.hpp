#pragma once
// Buffer storage (allocated on first use, exact size) and the byte-range hazard records that give
// commands their implicit dependencies.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <sycl/detail/runtime.hpp>

#include "command.hpp"
#include "device_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {

// Serialises the registration of commands (hazards and in-order links), so that every buffer and
// queue sees commands in one submission order and the graph stays acyclic.
std::mutex& submit_lock();

class buffer_storage {
 public:
  buffer_storage(std::size_t bytes, std::size_t align, const void* init, void* host, bool use_host)
      : bytes(bytes), align(align), init_(init), host_(host), use_host_(use_host) {}
  ~buffer_storage();

  // The storage, allocated (and initialised) on first use; `dev` (may be null for host use) is
  // charged for it. Throws errc::memory_allocation.
  void* ensure(device_impl* dev);
  void* data() const { return data_.load(std::memory_order_acquire); }
  void stage(const void* src, std::size_t n);

  // Under submit_lock: the commands an access of [lo, hi) by `self` must wait for; records it.
  std::vector<std::shared_ptr<command>> add_access(std::size_t lo, std::size_t hi, bool write,
                                                   const std::shared_ptr<command>& self);
  // Under submit_lock: the unfinished commands touching [lo, hi).
  std::vector<std::shared_ptr<command>> users(std::size_t lo, std::size_t hi);

  const std::size_t bytes;
  const std::size_t align;
  native_link native;  // storage over a native memory object (set before the storage is shared)

 private:
  struct record {
    std::size_t lo, hi;
    bool write;
    std::shared_ptr<command> cmd;
  };
  std::mutex alloc_m_;
  std::atomic<void*> data_{nullptr};
  const void* init_;
  void* host_;
  bool use_host_;
  std::vector<unsigned char> staged_;
  device_impl* charged_ = nullptr;  // devices live until exit
  std::vector<record> records_;  // guarded by submit_lock
};

class buffer_owner {
 public:
  buffer_owner(std::shared_ptr<buffer_storage> s, std::size_t lo, std::size_t hi)
      : storage(std::move(s)), lo(lo), hi(hi) {}
  // Waits for the commands on [lo, hi), then writes back.
  ~buffer_owner();

  const std::shared_ptr<buffer_storage> storage;
  const std::size_t lo, hi;
  std::mutex m;
  std::function<void(const void*, std::size_t)> sink;  // guarded by m
  bool write_back = true;                               // guarded by m
};

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
