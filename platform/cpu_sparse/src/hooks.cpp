// Test hooks: call counts per routine, recorded arguments, forced statuses, failing allocations.
#include "handle.hpp"

#include <quor/cpu_sparse_test.h>

#include <string>
#include <vector>

namespace quor::cpu::hooks {

std::atomic<int64_t> counts[max_routines] = {};
std::atomic<bool> armed{false};

namespace {

struct Call {
  int id;
  std::vector<int64_t> args;
};

struct State {
  std::mutex m;  // guards everything but the atomics
  std::vector<std::string> names;
  std::vector<std::pair<int, sparse_status_t>> forced;  // (routine, status)
  std::vector<Call> calls;
  std::atomic<int64_t> malloc_failures{0};
  bool recording = false;

  void update_armed() { armed.store(recording || !forced.empty(), std::memory_order_release); }
  int find(const char* name) {  // under m
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return int(i);
    return -1;
  }
  int find_or_add(const char* name) {  // under m
    int i = find(name);
    if (i >= 0) return i;
    if (names.size() >= size_t(max_routines)) return max_routines - 1;
    names.emplace_back(name);
    return int(names.size()) - 1;
  }
};

State& state() {
  static State* s = new State;  // never destroyed: calls may come during exit
  return *s;
}

}  // namespace

int routine_id(const char* name) noexcept {
  State& s = state();
  std::lock_guard g(s.m);
  return s.find_or_add(name);
}

sparse_status_t enter_armed(int id, std::initializer_list<int64_t> args) noexcept {
  State& s = state();
  std::lock_guard g(s.m);
  if (s.recording) {
    try {
      s.calls.push_back(Call{id, std::vector<int64_t>(args)});
    } catch (...) {
    }
  }
  for (size_t i = 0; i < s.forced.size(); ++i) {
    if (s.forced[i].first == id) {
      sparse_status_t st = s.forced[i].second;
      s.forced.erase(s.forced.begin() + ptrdiff_t(i));
      s.update_armed();
      return st;
    }
  }
  return -1;
}

namespace {
std::atomic<int64_t> budget{-1};
}
int64_t scatter_budget() noexcept { return budget.load(std::memory_order_relaxed); }

bool take_malloc_failure() noexcept {
  std::atomic<int64_t>& n = state().malloc_failures;
  int64_t v = n.load(std::memory_order_relaxed);
  while (v > 0)
    if (n.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) return true;
  return false;
}

}  // namespace quor::cpu::hooks

using quor::cpu::hooks::state;

extern "C" {

void quor_test_reset(void) {
  auto& s = state();
  std::lock_guard g(s.m);
  for (auto& c : quor::cpu::hooks::counts) c.store(0, std::memory_order_relaxed);
  s.forced.clear();
  s.calls.clear();
  s.recording = false;
  s.malloc_failures.store(0);
  s.update_armed();
  quor::cpu::hooks::budget.store(-1);
}

void quor_test_set_scatter_budget(int64_t bytes) { quor::cpu::hooks::budget.store(bytes < 0 ? -1 : bytes); }

void quor_test_fail_mallocs(int64_t n) { state().malloc_failures.store(n > 0 ? n : 0); }

int64_t quor_test_mallocs_left_to_fail(void) { return state().malloc_failures.load(); }

void quor_test_force_status(const char* routine, sparse_status_t status) {
  if (!routine) return;
  auto& s = state();
  std::lock_guard g(s.m);
  int id = s.find_or_add(routine);
  for (auto& f : s.forced)
    if (f.first == id) {
      f.second = status;
      return;
    }
  s.forced.emplace_back(id, status);
  s.update_armed();
}

int64_t quor_test_call_count(const char* routine) {
  if (!routine) return 0;
  auto& s = state();
  std::lock_guard g(s.m);
  int id = s.find(routine);
  return id < 0 ? 0 : quor::cpu::hooks::counts[id].load(std::memory_order_relaxed);
}

void quor_test_record_args(int on) {
  auto& s = state();
  std::lock_guard g(s.m);
  s.recording = on != 0;
  s.update_armed();
}

int quor_test_call_args(const char* routine, int64_t index, int64_t* args, int max_args) {
  if (!routine || index < 0) return -1;
  auto& s = state();
  std::lock_guard g(s.m);
  int id = s.find(routine);
  if (id < 0) return -1;
  for (const auto& c : s.calls) {
    if (c.id != id || index-- > 0) continue;
    for (int i = 0; i < max_args && size_t(i) < c.args.size(); ++i) args[i] = c.args[size_t(i)];
    return int(c.args.size());
  }
  return -1;
}

}  // extern "C"
