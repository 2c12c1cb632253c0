#pragma once
// Entry points of the runtime library that the header templates (handler, buffer, accessor) use.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <sycl/detail/launch_contract.hpp>

namespace sycl {
inline namespace _V1 {
class handler;
namespace detail {

class buffer_storage;
class buffer_owner;

enum class access_kind { read, write, read_write };

// Number of workers the scheduler aims to keep running (kernels are split for them).
std::size_t worker_count();

// Throws errc::nd_range ("Provided range is out of integer limits.") when a dimension or the
// total exceeds 2^31 - 1.
void check_launch_size(const std::size_t* dims, int n);

// Root storage of a buffer family. `init` (may be null) is copied in when the storage is first
// allocated; with `use_host` the host memory `host` is the storage itself.
std::shared_ptr<buffer_storage> make_storage(std::size_t bytes, std::size_t align, const void* init,
                                             void* host, bool use_host);
// Keeps a copy of `bytes` of `src` to initialise storage that is allocated later.
void stage_initial_data(buffer_storage& s, const void* src, std::size_t bytes);
std::size_t storage_bytes(const buffer_storage& s);

// Waits at destruction for the work on its byte range [lo, hi) and then writes back.
std::shared_ptr<buffer_owner> make_owner(std::shared_ptr<buffer_storage> s, std::size_t lo, std::size_t hi);
// Destination of the write-back (null disables it); receives the bytes [lo, hi) of the storage.
void set_write_back(buffer_owner& o, std::function<void(const void* data, std::size_t bytes)> sink);
void enable_write_back(buffer_owner& o, bool enable);

// Adds a dependency of the command group on bytes [lo, hi) of the storage, allocating the storage
// on the group's device if needed (errc::memory_allocation); returns the storage base.
void* require_storage(handler& cgh, const std::shared_ptr<buffer_storage>& s, std::size_t lo, std::size_t hi,
                      access_kind kind);

// Host access to bytes [lo, hi): blocks until conflicting commands have finished; commands that
// touch the range wait until the returned guard is released. `base` receives the storage base.
std::shared_ptr<void> acquire_host_access(const std::shared_ptr<buffer_storage>& s, std::size_t lo,
                                          std::size_t hi, access_kind kind, void** base);

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
