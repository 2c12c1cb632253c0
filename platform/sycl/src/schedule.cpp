// Schedules (default and stress), kernel name demangling and the fault-injection API.
#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sycl/ext/tessal/platform.hpp>

#include "command.hpp"
#include "device_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {
namespace {

struct schedule_state {
  std::atomic<bool> stress{false};
  std::atomic<std::uint64_t> seed{1};
  std::atomic<std::uint64_t> draws{0};
  schedule_state() {
    const char* s = std::getenv("QUOR_SYCL_SCHEDULE");
    stress = s && std::strcmp(s, "stress") == 0;
    if (const char* v = std::getenv("QUOR_SYCL_SEED")) seed = std::strtoull(v, nullptr, 10);
  }
};
schedule_state& sched_state() {
  static auto* s = new schedule_state;
  return *s;
}

std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

bool stress_schedule() { return sched_state().stress.load(std::memory_order_relaxed); }
std::uint64_t stress_seed() { return sched_state().seed.load(std::memory_order_relaxed); }

void stress_hold(command& c) {
  if (!stress_schedule()) return;
  auto& s = sched_state();
  const std::uint64_t r = splitmix(s.seed.load(std::memory_order_relaxed) + s.draws.fetch_add(1));
  const auto hold = std::chrono::microseconds(r % 4 == 0 ? 0 : r % 150);  // up to 150 us, often none
  c.not_before = std::chrono::steady_clock::now() + hold;
}

std::string demangle(const char* mangled) {
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string s = status == 0 && d ? d : mangled;
  std::free(d);
  return s;
}

}  // namespace detail

namespace ext::tessal {

void set_stress_schedule(bool on, std::uint64_t seed) {
  auto& s = detail::sched_state();
  s.seed = seed;
  s.stress = on;
}
bool stress_schedule() { return detail::stress_schedule(); }

void fail_next_usm_allocations(const device& d, int n) { detail::impl_of(d)->usm_faults.store(n); }
void fail_next_buffer_allocations(const device& d, int n) { detail::impl_of(d)->buffer_faults.store(n); }
std::uint64_t device_memory_in_use(const device& d) { return detail::impl_of(d)->used.load(); }

}  // namespace ext::tessal
}  // namespace _V1
}  // namespace sycl
