// Queues and events: ordering, status, profiling, refused command groups, launch sizes, kernel
// names, code locations and the launch log.
#include <atomic>
#include <chrono>
#include <thread>

#include "rt_test_util.hpp"

namespace tessal = sycl::ext::tessal;

namespace {

template <typename T> class templated_kernel;
class plain_kernel;

class QueueOrder : public rt_test::scheduled {};
RT_SCHEDULES(QueueOrder);

// A chain of read-modify-write commands gives a unique result only in order.
TEST_P(QueueOrder, InOrderQueueAndEventChains) {
  constexpr int steps = 40;
  for (bool in_order : {true, false}) {
    sycl::queue q = in_order ? sycl::queue(sycl::property::queue::in_order{}) : sycl::queue();
    EXPECT_EQ(q.is_in_order(), in_order);
    EXPECT_EQ(q.has_property<sycl::property::queue::in_order>(), in_order);
    auto* v = sycl::malloc_shared<std::uint64_t>(1, q);  // wraps: the order still shows
    *v = 1;
    sycl::event last;
    for (int s = 0; s < steps; ++s) {
      auto f = [=] { *v = *v * 3 + s; };
      last = in_order ? q.single_task(f) : q.single_task(last, f);
    }
    q.wait();
    std::uint64_t want = 1;
    for (int s = 0; s < steps; ++s) want = want * 3 + s;
    EXPECT_EQ(*v, want) << (in_order ? "in-order" : "event chain");
    sycl::free(v, q);
  }
}

TEST_P(QueueOrder, DependsOnAListAndHostTasks) {
  sycl::queue q;
  constexpr int n = 16;
  int* parts = sycl::malloc_shared<int>(n, q);
  int* sum = sycl::malloc_shared<int>(1, q);
  std::vector<sycl::event> evs;
  for (int i = 0; i < n; ++i) evs.push_back(q.single_task([=] { parts[i] = i + 1; }));
  auto total = q.submit([&](sycl::handler& h) {
    h.depends_on(evs);
    h.host_task([=] {
      *sum = 0;
      for (int i = 0; i < n; ++i) *sum += parts[i];
    });
  });
  total.wait();
  EXPECT_EQ(*sum, n * (n + 1) / 2);
  EXPECT_EQ(total.get_info<sycl::info::event::command_execution_status>(), sycl::info::event_command_status::complete);
  sycl::free(parts, q);
  sycl::free(sum, q);
}

TEST(Events, StatusWaitAndDefaultEvents) {
  sycl::event none;
  EXPECT_EQ(none.get_info<sycl::info::event::command_execution_status>(), sycl::info::event_command_status::complete);
  none.wait();
  none.wait_and_throw();
  EXPECT_EQ(none.get_backend(), sycl::backend::host);

  sycl::queue q;
  std::atomic<bool> go{false};
  auto e = q.submit([&](sycl::handler& h) {
    h.host_task([&] {
      while (!go.load()) std::this_thread::yield();
    });
  });
  EXPECT_NE(e.get_info<sycl::info::event::command_execution_status>(), sycl::info::event_command_status::complete);
  auto after = q.single_task(e, [] {});  // submit does not wait
  go = true;
  sycl::event::wait({e, after});
  EXPECT_EQ(after.get_info<sycl::info::event::command_execution_status>(), sycl::info::event_command_status::complete);
}

TEST(Events, Profiling) {
  sycl::queue q{sycl::property::queue::enable_profiling{}};
  EXPECT_TRUE(q.has_property<sycl::property::queue::enable_profiling>());
  auto e = q.submit([](sycl::handler& h) {
    h.host_task([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  });
  e.wait();
  const auto s = e.get_profiling_info<sycl::info::event_profiling::command_submit>();
  const auto b = e.get_profiling_info<sycl::info::event_profiling::command_start>();
  const auto f = e.get_profiling_info<sycl::info::event_profiling::command_end>();
  EXPECT_LE(s, b);
  EXPECT_GE(f - b, 2'000'000u);
  sycl::queue plain;
  auto e2 = plain.single_task([] {});
  rt_test::expect_errc(sycl::errc::invalid, [&] { e2.get_profiling_info<sycl::info::event_profiling::command_end>(); });
}

TEST(CommandGroups, RefusedGroupsEnqueueNothing) {
  sycl::queue q;
  int* p = sycl::malloc_shared<int>(1, q);
  *p = 0;
  tessal::launch_log log;
  rt_test::expect_errc(sycl::errc::invalid, [&] {
    q.submit([&](sycl::handler& h) {
      h.single_task([=] { *p += 1; });
      h.single_task([=] { *p += 10; });
    });
  });
  rt_test::expect_errc(sycl::errc::nd_range, [&] {
    q.parallel_for(sycl::range<2>(std::size_t(1) << 16, std::size_t(1) << 16), [=](sycl::id<2>) { *p += 100; });
  });
  q.wait();
  EXPECT_EQ(*p, 0);
  EXPECT_EQ(log.size(), 0u);
  sycl::free(p, q);
}

TEST(LaunchSize, LimitsAndEmptyLaunches) {
  sycl::queue q;
  constexpr std::size_t lim = 2147483647;
  const sycl::range<3> refused[] = {{lim + 1, 1, 1}, {1, 1, lim + 1}, {65536, 32768, 1}, {2, 2, std::size_t(1) << 62}};
  for (auto r : refused) {
    try {
      q.parallel_for(r, [](sycl::item<3>) {});
      ADD_FAILURE() << "accepted " << r[0] << "x" << r[1] << "x" << r[2];
    } catch (const sycl::exception& e) {
      EXPECT_EQ(e.code(), sycl::errc::nd_range);
      EXPECT_STREQ(e.what(), "Provided range is out of integer limits.");
    }
  }
  rt_test::expect_errc(sycl::errc::nd_range, [&] { q.parallel_for(sycl::range<1>(lim + 1), [](sycl::id<1>) {}); });

  std::atomic<int> calls{0};
  std::vector<sycl::event> evs;
  evs.push_back(q.parallel_for(sycl::range<1>(0), [&](sycl::id<1>) { ++calls; }));
  evs.push_back(q.parallel_for(sycl::range<2>(5, 0), [&](sycl::item<2>) { ++calls; }));
  evs.push_back(q.parallel_for(sycl::range<3>(0, lim, lim), [&](sycl::id<3>) { ++calls; }));
  sycl::event::wait(evs);
  EXPECT_EQ(calls.load(), 0);
  for (auto& e : evs)
    EXPECT_EQ(e.get_info<sycl::info::event::command_execution_status>(), sycl::info::event_command_status::complete);
}

// Every item of 1-, 2- and 3-dimensional ranges runs once, with consistent item members.
TEST(RangeKernels, EveryItemOnce) {
  sycl::queue q;
  const sycl::range<3> r3(7, 33, 129);
  const std::size_t n = r3.size();
  int* hits = sycl::malloc_shared<int>(n, q);
  q.memset(hits, 0, n * sizeof(int)).wait();
  q.parallel_for(r3, [=](sycl::item<3> it) {
    const std::size_t l = (it[0] * it.get_range(1) + it[1]) * it.get_range(2) + it[2];
    if (l == it.get_linear_id()) hits[l] += 1;
  }).wait();
  q.parallel_for(sycl::range<2>(7 * 33, 129), [=](sycl::id<2> i) { hits[i[0] * 129 + i[1]] += 10; }).wait();
  q.parallel_for(n, [=](sycl::id<1> i) { hits[i] += 100; }).wait();
  q.parallel_for(sycl::range<1>(n), [=](auto it) { hits[it.get_linear_id()] += 1000; }).wait();
  int bad = 0;
  for (std::size_t i = 0; i < n; ++i) bad += hits[i] != 1111;
  EXPECT_EQ(bad, 0);
  sycl::free(hits, q);
}

TEST(LaunchLog, RecordsKindsNamesRangesAndLocations) {
  sycl::queue q{sycl::cpu_selector_v, sycl::property::queue::in_order{}};
  int* p = sycl::malloc_device<int>(64, q);
  tessal::launch_log log;
  const int line = __LINE__ + 1;
  q.parallel_for<templated_kernel<float>>(sycl::range<2>(4, 16), [=](sycl::id<2> i) { p[i[0] * 16 + i[1]] = 0; });
  q.submit([&](sycl::handler& h) {
    class local_name;
    h.single_task<local_name>([=] { p[0] = 1; });
  });
  q.single_task<plain_kernel>([=] { p[1] = 1; });
  q.single_task([=] { p[2] = 2; });
  q.memset(p, 0, 4);
  q.fill(p, 3, 8);
  q.memcpy(p + 8, p, 16);
  q.copy(p, p + 16, 4);
  q.submit([](sycl::handler& h) { h.host_task([] {}); });
  q.wait();

  auto r = log.records();
  ASSERT_EQ(r.size(), 9u);
  using K = tessal::command_kind;
  const K kinds[] = {K::kernel, K::kernel, K::kernel, K::kernel, K::memset, K::fill, K::copy, K::copy, K::host_task};
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].kind, kinds[i]) << i;
    EXPECT_EQ(r[i].device, q.get_device());
    EXPECT_NE(r[i].file.find("rt_queue_test.cpp"), std::string::npos) << r[i].file;
  }
  EXPECT_EQ(r[0].kernel_name, "(anonymous namespace)::templated_kernel<float>");
  EXPECT_EQ(r[0].line, static_cast<std::uint32_t>(line));
  EXPECT_EQ(r[0].dims, 2);
  EXPECT_EQ(r[0].global, (std::array<std::size_t, 3>{4, 16, 0}));
  EXPECT_EQ(r[0].local, (std::array<std::size_t, 3>{0, 0, 0}));
  EXPECT_NE(r[1].kernel_name.find("local_name"), std::string::npos) << r[1].kernel_name;
  EXPECT_EQ(r[2].kernel_name, "(anonymous namespace)::plain_kernel");
  EXPECT_NE(r[3].kernel_name.find("lambda"), std::string::npos) << r[3].kernel_name;
  EXPECT_EQ(log.kernels().size(), 4u);
  log.clear();
  EXPECT_EQ(log.size(), 0u);
  sycl::free(p, q);
}

TEST(LaunchLog, NestedLogsAndOtherThreads) {
  sycl::queue q;
  tessal::launch_log outer;
  {
    tessal::launch_log inner;
    std::thread([&] { q.single_task([] {}).wait(); }).join();
    EXPECT_EQ(inner.size(), 1u);
  }
  q.single_task([] {}).wait();
  EXPECT_EQ(outer.size(), 2u);
}

}  // namespace
