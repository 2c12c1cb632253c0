// Threads and blocking: many submitting threads, host tasks that wait on later work, take host
// accessors or destroy buffers, and a pool that grows while its workers wait.
#include <atomic>
#include <thread>

#include "rt_test_util.hpp"

namespace {

class Concurrency : public rt_test::scheduled {};
RT_SCHEDULES(Concurrency);

TEST_P(Concurrency, ManyThreadsSubmitToSharedAndOwnQueues) {
  sycl::queue shared_q, in_order{sycl::property::queue::in_order{}};
  constexpr int threads = 8, per_thread = 100;
  long* counts = sycl::malloc_shared<long>(threads, shared_q);
  long* serial = sycl::malloc_shared<long>(1, shared_q);
  *serial = 0;
  sycl::buffer<long> total{sycl::range<1>(1)};
  {
    sycl::host_accessor h{total, sycl::write_only};
    h[0] = 0;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      sycl::queue own;
      counts[t] = 0;
      sycl::event last;
      for (int i = 0; i < per_thread; ++i) {
        last = shared_q.single_task(last, [=] { counts[t] += 1; });
        in_order.single_task([=] { *serial += 1; });
        own.submit([&](sycl::handler& h) {
          sycl::accessor a{total, h, sycl::read_write};
          h.single_task([=] { a[0] += 1; });
        });
      }
      own.wait();
    });
  for (auto& t : pool) t.join();
  shared_q.wait();
  in_order.wait();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(counts[t], per_thread);
  EXPECT_EQ(*serial, threads * per_thread);
  sycl::host_accessor h{total, sycl::read_only};
  EXPECT_EQ(h[0], threads * per_thread);
  sycl::free(counts, shared_q);
  sycl::free(serial, shared_q);
}

// A host task waits on an event of a command submitted after it.
TEST_P(Concurrency, HostTaskWaitsOnLaterWork) {
  sycl::queue q;
  int* v = sycl::malloc_shared<int>(2, q);
  v[0] = v[1] = 0;
  sycl::event later;
  std::atomic<bool> ready{false};
  auto first = q.submit([&](sycl::handler& h) {
    h.host_task([&, v] {
      while (!ready.load()) std::this_thread::yield();
      later.wait();
      v[1] = v[0] + 1;
    });
  });
  later = q.single_task([=] { v[0] = 41; });
  ready = true;
  first.wait();
  EXPECT_EQ(v[1], 42);
  sycl::free(v, q);
}

// More blocked host tasks than workers: each waits for a gate that needs all of them started.
TEST_P(Concurrency, PoolGrowsWhileWorkersWait) {
  sycl::queue q;
  const int n = 3 * static_cast<int>(std::thread::hardware_concurrency()) + 2;
  std::atomic<int> started{0};
  auto gate = std::make_shared<sycl::event>();
  std::atomic<bool> gate_set{false};
  std::vector<sycl::event> waiting;
  for (int i = 0; i < n; ++i)
    waiting.push_back(q.submit([&](sycl::handler& h) {
      h.host_task([&] {
        ++started;
        while (!gate_set.load()) std::this_thread::yield();
        gate->wait();
      });
    }));
  *gate = q.submit([&](sycl::handler& h) {
    h.host_task([&] {
      while (started.load() < n) std::this_thread::yield();
    });
  });
  gate_set = true;
  sycl::event::wait(waiting);
  EXPECT_EQ(started.load(), n);
}

// Host tasks that take host accessors or drop the last handle of a buffer while commands on it
// are pending.
TEST_P(Concurrency, HostTasksTakeHostAccessorsAndDestroyBuffers) {
  sycl::queue q;
  std::vector<int> out(64, 0);
  auto b = std::make_shared<sycl::buffer<int>>(out.data(), sycl::range<1>(64));
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{*b, h, sycl::write_only};
    h.parallel_for(sycl::range<1>(64), [=](sycl::id<1> i) { a[i] = static_cast<int>(i[0]); });
  });
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{*b, h, sycl::read_write};
    h.parallel_for(sycl::range<1>(64), [=](sycl::id<1> i) { a[i] *= 2; });
  });
  int seen = -1;
  auto reader = q.submit([&](sycl::handler& h) {
    h.host_task([&seen, b] {  // the kernels above may still be pending
      sycl::host_accessor acc{*b, sycl::read_only};
      seen = acc[63];
    });
  });
  auto keeper = q.submit([&, b = std::move(b)](sycl::handler& h) {
    h.depends_on(reader);
    h.host_task([b]() mutable { b.reset(); });  // may be the last handle: waits and writes back
  });
  keeper.wait();
  q.wait();
  EXPECT_EQ(seen, 126);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], 2 * i);
}

}  // namespace
