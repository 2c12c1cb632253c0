// Bounded OpenMP teams: concurrent callers share the machine's threads.
#include "handle.hpp"

#include <omp.h>

namespace quor::cpu {
namespace {
std::atomic<int> active_callers{0};
}

void Team::join() noexcept {
  joined_ = true;
  int active = active_callers.fetch_add(1, std::memory_order_relaxed) + 1;
  int max = omp_get_max_threads();
  n_ = max / active;
  if (n_ < 1) n_ = 1;
  if (omp_in_parallel()) n_ = 1;  // a caller inside a parallel region keeps to its thread
}

Team::Team() noexcept { join(); }

void Team::join_for(int64_t work) noexcept {
  join();
  n_ = threads_for(work);
}

void Team::leave() noexcept { active_callers.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace quor::cpu
