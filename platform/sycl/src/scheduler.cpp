// The worker pool. Ready commands wait in one list; workers claim the parts of the command at
// the front (several workers share a kernel's parts). A worker about to block in a runtime wait
// is replaced by a new worker while it waits, so waiting never starves the pool.
#include <algorithm>
#include <deque>
#include <random>
#include <thread>

#include <sycl/detail/runtime.hpp>

#include "command.hpp"
#include "queue_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {
namespace {

thread_local bool t_worker = false;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Polls `done` for up to `limit`; true if it became true.
template <typename F>
bool spin_until(F&& done, std::chrono::microseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      cpu_relax();
    }
    if (std::chrono::steady_clock::now() > end) return false;
  }
}

class scheduler {
 public:
  static scheduler& get() {
    static scheduler* s = new scheduler;  // never destroyed: detached workers outlive main
    return *s;
  }
  std::size_t base() const { return base_; }

  void push(std::shared_ptr<command> c) {
    if (c->task.pieces == 0) {
      c->t_start.store(now_ns(), std::memory_order_relaxed);
      finish(c);
      return;
    }
    stress_hold(*c);
    const bool many = c->task.pieces > 1;
    bool wake;
    {
      std::lock_guard l(m_);
      ready_.push_back(std::move(c));
      ready_count_.store(ready_.size(), std::memory_order_release);
      wake = many || !spinning_;
    }
    if (many) cv_.notify_all();
    else if (wake) cv_.notify_one();
  }

  // Keeps `base_` workers that are not blocked.
  void block_begin() {
    std::lock_guard l(m_);
    ++blocked_;
    if (threads_ - blocked_ < base_) spawn();
  }
  void block_end() {
    std::lock_guard l(m_);
    --blocked_;
  }

 private:
  scheduler() : base_(std::max(1u, std::thread::hardware_concurrency())) {
    std::lock_guard l(m_);
    for (std::size_t i = 0; i < base_; ++i) spawn();
  }

  void spawn() {  // under m_
    ++threads_;
    std::thread([this] { loop(); }).detach();
  }

  struct claim {
    std::shared_ptr<command> cmd;
    std::size_t piece = 0, pieces = 0;
  };

  void loop() {
    t_worker = true;
    std::unique_lock l(m_);
    for (;;) {
      if (ready_.empty() && threads_ - blocked_ > base_) {  // a replaced worker came back
        --threads_;
        return;
      }
      claim c;
      if (!pick(l, c)) continue;
      l.unlock();
      run(c);
      c.cmd.reset();
      l.lock();
    }
  }

  // Claims the next part of a ready command, or waits (and returns false).
  bool pick(std::unique_lock<std::mutex>& l, claim& out) {
    if (ready_.empty() && !spinning_) {
      // One idle worker polls for a while before sleeping: back-to-back short commands then
      // start without a wake-up through the kernel.
      spinning_ = true;
      l.unlock();
      spin_until([this] { return ready_count_.load(std::memory_order_acquire) > 0; }, spin_time);
      l.lock();
      spinning_ = false;
      return false;
    }
    if (ready_.empty()) {
      cv_.wait(l);
      return false;
    }
    std::size_t idx = 0;
    if (stress_schedule()) {
      const auto now = std::chrono::steady_clock::now();
      std::vector<std::size_t> eligible;
      auto earliest = std::chrono::steady_clock::time_point::max();
      for (std::size_t i = 0; i < ready_.size(); ++i) {
        if (ready_[i]->not_before <= now) eligible.push_back(i);
        earliest = std::min(earliest, ready_[i]->not_before);
      }
      if (eligible.empty()) {
        cv_.wait_until(l, earliest);
        return false;
      }
      idx = eligible[stress_rng()() % eligible.size()];
    }
    command& c = *ready_[idx];
    out.cmd = ready_[idx];
    out.piece = c.next_piece++;
    out.pieces = c.task.pieces;
    if (c.next_piece >= c.task.pieces) {
      ready_.erase(ready_.begin() + static_cast<std::ptrdiff_t>(idx));
      ready_count_.store(ready_.size(), std::memory_order_release);
    }
    // A push may have skipped its wake-up because the poller was about to look; pass it on.
    if (!ready_.empty() && !spinning_) cv_.notify_one();
    return true;
  }

  static void run(const claim& c) {
    command& cmd = *c.cmd;
    if (c.piece == 0) {
      cmd.t_start.store(now_ns(), std::memory_order_relaxed);
      cmd.status.store(info::event_command_status::running, std::memory_order_release);
    }
    if (!cmd.failed.load(std::memory_order_relaxed)) {
      try {
        cmd.task.run(c.piece);
      } catch (...) {
        if (!cmd.failed.exchange(true)) cmd.queue->report(std::current_exception());
      }
    }
    if (cmd.done_pieces.fetch_add(1, std::memory_order_acq_rel) + 1 == c.pieces) finish(c.cmd);
  }

  static std::mt19937_64& stress_rng() {  // under m_
    static std::mt19937_64 rng(stress_seed());
    return rng;
  }

  const std::size_t base_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<command>> ready_;
  std::size_t blocked_ = 0, threads_ = 0;
  bool spinning_ = false;
  std::atomic<std::size_t> ready_count_{0};
  static constexpr auto spin_time = std::chrono::microseconds(50);
};

}  // namespace

std::size_t worker_count() { return scheduler::get().base(); }

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void command::depend_on(const std::shared_ptr<command>& dep) {
  if (!dep || dep.get() == this) return;
  std::lock_guard l(dep->m);
  if (dep->complete()) return;
  pending.fetch_add(1, std::memory_order_relaxed);
  dep->dependents.push_back(shared_from_this());
}

void command::wait() {
  if (complete()) return;
  if (spin_until([this] { return complete(); }, std::chrono::microseconds(100))) return;  // short commands
  blocking_region b;
  std::unique_lock l(m);
  cv.wait(l, [this] { return complete(); });
}

void release(const std::shared_ptr<command>& c) {
  if (c->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) scheduler::get().push(c);
}

void finish(const std::shared_ptr<command>& c) {
  c->t_end.store(now_ns(), std::memory_order_relaxed);
  std::vector<std::shared_ptr<command>> deps;
  {
    std::lock_guard l(c->m);
    deps.swap(c->dependents);
    c->status.store(info::event_command_status::complete, std::memory_order_release);
  }
  c->cv.notify_all();
  for (auto& d : deps) release(d);
  // The task's captures may own the last handle of a buffer whose destructor waits for later
  // commands: they go only after the dependents were released.
  c->task.run = nullptr;
  if (auto q = std::move(c->queue)) q->command_done();
}

blocking_region::blocking_region() : worker_(t_worker) {
  if (worker_) scheduler::get().block_begin();
}
blocking_region::~blocking_region() {
  if (worker_) scheduler::get().block_end();
}

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
