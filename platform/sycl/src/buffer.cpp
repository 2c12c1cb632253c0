// Buffer storage, write-back and hazard tracking by byte range of the root storage.
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {

std::mutex& submit_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

buffer_storage::~buffer_storage() {
  void* p = data();
  if (p && !(use_host_ && p == host_)) std::free(p);
  if (charged_) charged_->release(bytes);
}

void buffer_storage::stage(const void* src, std::size_t n) {
  std::lock_guard l(alloc_m_);
  staged_.assign(static_cast<const unsigned char*>(src), static_cast<const unsigned char*>(src) + n);
}

void* buffer_storage::ensure(device_impl* dev) {
  if (void* p = data()) return p;
  std::lock_guard l(alloc_m_);
  if (void* p = data()) return p;
  if (use_host_) {
    data_.store(host_, std::memory_order_release);
    return host_;
  }
  auto fail = [&](const char* why) {
    throw exception(make_error_code(errc::memory_allocation),
                    "Cannot allocate buffer storage of " + std::to_string(bytes) + " bytes on " + dev->desc.name +
                        ": " + why);
  };
  if (dev) {
    if (device_impl::take_fault(dev->buffer_faults)) fail("injected failure");
    if (bytes > dev->desc.max_mem_alloc_size) fail("above the maximum allocation size");
    if (!dev->reserve(bytes)) fail("out of device memory");
  }
  // Exact size (at least one byte), so that sanitizers see accesses past the end.
  void* p = nullptr;
  if (posix_memalign(&p, align, bytes ? bytes : 1) != 0) {
    if (dev) dev->release(bytes);
    if (!dev) throw exception(make_error_code(errc::memory_allocation), "Cannot allocate buffer storage.");
    fail("the host is out of memory");
  }
  if (init_) std::memcpy(p, init_, bytes);
  else if (!staged_.empty()) std::memcpy(p, staged_.data(), std::min(bytes, staged_.size()));
  staged_.clear();
  staged_.shrink_to_fit();
  charged_ = dev;
  data_.store(p, std::memory_order_release);
  return p;
}

std::vector<std::shared_ptr<command>> buffer_storage::add_access(std::size_t lo, std::size_t hi, bool write,
                                                                 const std::shared_ptr<command>& self) {
  std::vector<std::shared_ptr<command>> deps;
  std::size_t keep = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    record& r = records_[i];
    if (r.cmd->complete()) continue;  // dropped
    const bool overlap = r.lo < hi && lo < r.hi;
    if (overlap && r.cmd != self && (write || r.write)) deps.push_back(r.cmd);
    // A write covering an earlier record orders every later access after it: the record can go.
    if (write && r.cmd != self && lo <= r.lo && r.hi <= hi) continue;
    if (keep != i) records_[keep] = std::move(r);
    ++keep;
  }
  records_.resize(keep);
  if (lo < hi) records_.push_back({lo, hi, write, self});
  return deps;
}

std::vector<std::shared_ptr<command>> buffer_storage::users(std::size_t lo, std::size_t hi) {
  std::vector<std::shared_ptr<command>> v;
  for (auto& r : records_)
    if (!r.cmd->complete() && r.lo < hi && lo < r.hi) v.push_back(r.cmd);
  return v;
}

buffer_owner::~buffer_owner() {
  std::vector<std::shared_ptr<command>> users;
  {
    std::lock_guard l(submit_lock());
    users = storage->users(lo, hi);
  }
  for (auto& c : users) c->wait();
  std::lock_guard l(m);
  if (sink && write_back) {
    const auto* p = static_cast<const unsigned char*>(storage->ensure(nullptr));
    sink(p + lo, hi - lo);
  }
}

// Entry points used by the header templates.
std::shared_ptr<buffer_storage> make_storage(std::size_t bytes, std::size_t align, const void* init, void* host,
                                             bool use_host) {
  return std::make_shared<buffer_storage>(bytes, align, init, host, use_host);
}
void stage_initial_data(buffer_storage& s, const void* src, std::size_t bytes) { s.stage(src, bytes); }
std::size_t storage_bytes(const buffer_storage& s) { return s.bytes; }
void* storage_base(const std::shared_ptr<buffer_storage>& s) { return s->ensure(nullptr); }

std::shared_ptr<buffer_owner> make_owner(std::shared_ptr<buffer_storage> s, std::size_t lo, std::size_t hi) {
  return std::make_shared<buffer_owner>(std::move(s), lo, hi);
}
void set_write_back(buffer_owner& o, std::function<void(const void*, std::size_t)> sink) {
  std::lock_guard l(o.m);
  o.sink = std::move(sink);
}
void enable_write_back(buffer_owner& o, bool enable) {
  std::lock_guard l(o.m);
  o.write_back = enable;
}

std::shared_ptr<void> acquire_host_access(const std::shared_ptr<buffer_storage>& s, std::size_t lo, std::size_t hi,
                                          access_kind kind, void** base) {
  *base = s->ensure(nullptr);
  // A user command stands for the accessor: commands touching the range wait for its release.
  auto user = std::make_shared<command>();
  std::vector<std::shared_ptr<command>> deps;
  {
    std::lock_guard l(submit_lock());
    deps = s->add_access(lo, hi, kind != access_kind::read, user);
  }
  for (auto& d : deps) d->wait();
  return std::shared_ptr<void>(nullptr, [user](void*) { finish(user); });
}

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
