// The launch log: scoped recorders of every submitted command.
#include <algorithm>
#include <atomic>
#include <mutex>

#include <sycl/ext/tessal/platform.hpp>

#include "launch_log_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace ext::tessal {

struct launch_log::state {
  mutable std::mutex m;
  std::vector<launch_record> records;
};

}  // namespace ext::tessal

namespace detail {
namespace {

struct log_registry {
  std::mutex m;
  std::vector<std::shared_ptr<ext::tessal::launch_log::state>> live;
  std::atomic<int> count{0};
};
log_registry& logs() {
  static auto* r = new log_registry;
  return *r;
}

}  // namespace

bool log_active() { return logs().count.load(std::memory_order_relaxed) > 0; }

void log_command(command_kind kind, const launch_info& info, const device& dev, const code_location& loc) {
  ext::tessal::launch_record r;
  r.kind = kind;
  r.kernel_name = info.kernel_name;
  r.dims = info.dims;
  r.global = info.global;
  r.local = info.local;
  r.sub_group_size = info.sub_group_size;
  r.device = dev;
  r.file = loc.file;
  r.function = loc.function;
  r.line = loc.line;
  auto& reg = logs();
  std::lock_guard l(reg.m);
  for (auto& s : reg.live) {
    std::lock_guard l2(s->m);
    s->records.push_back(r);
  }
}

}  // namespace detail

namespace ext::tessal {

launch_log::launch_log() : state_(std::make_shared<state>()) {
  auto& reg = detail::logs();
  std::lock_guard l(reg.m);
  reg.live.push_back(state_);
  reg.count.fetch_add(1, std::memory_order_relaxed);
}

launch_log::~launch_log() {
  auto& reg = detail::logs();
  std::lock_guard l(reg.m);
  reg.live.erase(std::find(reg.live.begin(), reg.live.end(), state_));
  reg.count.fetch_sub(1, std::memory_order_relaxed);
}

std::vector<launch_record> launch_log::records() const {
  std::lock_guard l(state_->m);
  return state_->records;
}
std::vector<launch_record> launch_log::kernels() const {
  std::vector<launch_record> v;
  for (auto& r : records())
    if (r.kind == command_kind::kernel) v.push_back(r);
  return v;
}
std::size_t launch_log::size() const {
  std::lock_guard l(state_->m);
  return state_->records.size();
}
void launch_log::clear() {
  std::lock_guard l(state_->m);
  state_->records.clear();
}

}  // namespace ext::tessal
}  // namespace _V1
}  // namespace sycl
