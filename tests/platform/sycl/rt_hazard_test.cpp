// Implicit dependencies of buffer accessors: read/write hazards by byte range across sub-buffers
// and reinterpreted views, host accessors, and buffer destruction. Every test runs under the
// default and the stress schedule; a missing dependency shows as a wrong value.
#include <atomic>
#include <chrono>
#include <thread>

#include "rt_test_util.hpp"

namespace {

using namespace std::chrono_literals;

class Hazards : public rt_test::scheduled {};
RT_SCHEDULES(Hazards);

// Polls `flag` for up to two seconds; true if it was set.
bool wait_for(const std::atomic<bool>& flag) {
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

// A host task that writes `value` to every element of `b` after a delay.
template <typename B, typename V>
void slow_write(sycl::queue& q, B& b, V value) {
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{b, h, sycl::write_only_host_task};
    h.host_task([=] {
      std::this_thread::sleep_for(2ms);
      for (std::size_t i = 0; i < a.size(); ++i) a.get_pointer()[i] = value;
    });
  });
}

// Read after write, write after read, write after write, on queues without order of their own.
TEST_P(Hazards, ChainsAcrossQueues) {
  sycl::queue q1, q2(sycl::device(sycl::cpu_selector_v));
  constexpr std::size_t n = 4096;
  sycl::buffer<long> x{sycl::range<1>(n)}, y{sycl::range<1>(n)};
  for (int round = 0; round < 8; ++round) {
    sycl::queue& q = round % 2 ? q1 : q2;
    q.submit([&](sycl::handler& h) {  // x = x * 2 + round (x starts at its previous value)
      sycl::accessor a{x, h, sycl::read_write};
      h.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { a[i] = (round == 0 ? 0 : a[i] * 2) + round; });
    });
    (round % 2 ? q2 : q1).submit([&](sycl::handler& h) {  // y += x
      sycl::accessor a{x, h, sycl::read_only};
      sycl::accessor b{y, h, sycl::read_write};
      h.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { b[i] = (round == 0 ? 0 : b[i]) + a[i]; });
    });
  }
  long xv = 0, yv = 0;
  for (int round = 0; round < 8; ++round) {
    xv = (round == 0 ? 0 : xv * 2) + round;
    yv += xv;
  }
  sycl::host_accessor hx{x, sycl::read_only}, hy{y, sycl::read_only};
  for (std::size_t i = 0; i < n; i += 97) {
    ASSERT_EQ(hx[i], xv);
    ASSERT_EQ(hy[i], yv);
  }
}

// Overlapping sub-buffers order their commands; disjoint ones do not wait for each other.
TEST_P(Hazards, SubBuffersByByteRange) {
  sycl::queue q;
  sycl::buffer<int> root(sycl::range<1>(1000));
  sycl::buffer<int> left(root, sycl::id<1>(0), sycl::range<1>(600));
  sycl::buffer<int> right(root, sycl::id<1>(400), sycl::range<1>(600));
  slow_write(q, left, 1);
  q.submit([&](sycl::handler& h) {  // reads [400, 600) of what the slow writer wrote
    sycl::accessor a{right, h, sycl::read_write};
    h.parallel_for(sycl::range<1>(600), [=](sycl::id<1> i) { a[i] = i[0] < 200 ? a[i] + 10 : 5; });
  });
  {
    sycl::host_accessor h{root, sycl::read_only};
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(h[i], i < 400 ? 1 : i < 600 ? 11 : 5) << i;
  }

  sycl::buffer<int> low(root, sycl::id<1>(0), sycl::range<1>(400));
  sycl::buffer<int> high(root, sycl::id<1>(600), sycl::range<1>(400));
  std::atomic<bool> high_done{false};
  bool saw_high = false;
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{low, h, sycl::read_write_host_task};
    h.host_task([&, a] {
      saw_high = wait_for(high_done);
      a[0] = 2;
    });
  });
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{high, h, sycl::read_write_host_task};
    h.host_task([&, a] {
      a[0] = 3;
      high_done = true;
    });
  });
  q.wait();
  EXPECT_TRUE(saw_high) << "a command on a disjoint sub-buffer waited";
}

// A reinterpreted view overlaps the bytes of its root (and of other views of other types).
TEST_P(Hazards, ReinterpretedViews) {
  sycl::queue q;
  sycl::buffer<int> ints(sycl::range<1>(256));
  auto bytes = ints.reinterpret<unsigned char, 1>(sycl::range<1>(1024));
  auto pairs = ints.reinterpret<long, 2>(sycl::range<2>(8, 16));
  slow_write(q, bytes, static_cast<unsigned char>(1));
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{ints, h, sycl::range<1>(16), sycl::id<1>(240), sycl::read_write};
    h.parallel_for(sycl::range<1>(16), [=](sycl::id<1> i) { a[i] += 1; });
  });
  slow_write(q, pairs, 0L);  // must wait for the reader above, then overwrite everything
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{ints, h, sycl::read_write};
    h.single_task([=] { a[255] += 7; });
  });
  sycl::host_accessor h{ints, sycl::read_only};
  for (int i = 0; i < 255; ++i) ASSERT_EQ(h[i], 0) << i;
  EXPECT_EQ(h[255], 7);
}

// While a host accessor lives, commands on its buffer wait and others run.
TEST_P(Hazards, HostAccessorsBlockOnlyTheirBuffer) {
  sycl::queue q;
  sycl::buffer<int> held{sycl::range<1>(4)}, other{sycl::range<1>(4)};
  slow_write(q, held, 1);
  sycl::event blocked, free_run;
  {
    sycl::host_accessor h{held};  // waits for the slow writer
    EXPECT_EQ(h[3], 1);
    blocked = q.submit([&](sycl::handler& cgh) {
      sycl::accessor a{held, cgh, sycl::read_write};
      cgh.single_task([=] { a[0] *= 10; });
    });
    free_run = q.submit([&](sycl::handler& cgh) {
      sycl::accessor a{other, cgh, sycl::write_only};
      cgh.single_task([=] { a[0] = 5; });
    });
    free_run.wait();
    std::this_thread::sleep_for(5ms);
    EXPECT_NE(blocked.get_info<sycl::info::event::command_execution_status>(), sycl::info::event_command_status::complete);
    h[0] = 4;
  }
  blocked.wait();
  sycl::host_accessor h{held, sycl::read_only};
  EXPECT_EQ(h[0], 40);
  // Readers share: a read-only host accessor does not wait for a reading command.
  sycl::host_accessor r2{held, sycl::read_only};
  EXPECT_EQ(r2[0], 40);
}

TEST_P(Hazards, DestructionWaitsAndWritesBack) {
  sycl::queue q;
  std::vector<double> v(512, 0.0);
  {
    sycl::buffer<double> b(v.data(), sycl::range<1>(512));
    slow_write(q, b, 2.5);
    q.submit([&](sycl::handler& h) {
      sycl::accessor a{b, h, sycl::read_write};
      h.parallel_for(sycl::range<1>(512), [=](sycl::id<1> i) { a[i] += static_cast<double>(i[0]); });
    });
  }
  for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], 2.5 + static_cast<double>(i));
}

}  // namespace
