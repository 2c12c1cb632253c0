// Faults of nd_range kernels show: a missing barrier fails under the stress schedule, divergent
// barriers are reported instead of hanging, an exception unwinds the waiting items, and bad
// launches are refused before anything runs.
#include <atomic>
#include <functional>
#include <stdexcept>

#include "nd_test_util.hpp"

namespace {

namespace tessal = sycl::ext::tessal;

class stress_scope {
 public:
  explicit stress_scope(bool on) : was_(tessal::stress_schedule()) { tessal::set_stress_schedule(on, 2024); }
  ~stress_scope() { tessal::set_stress_schedule(was_, 2024); }

 private:
  bool was_;
};

// Each item publishes a value in local memory and reads its left neighbour's. Without the barrier
// the default order happens to run the neighbour first; the stress schedule does not.
std::size_t neighbour_mismatches(sycl::queue& q, bool with_barrier) {
  constexpr std::size_t wg = 64, groups = 32;
  auto* wrong = sycl::malloc_shared<unsigned>(1, q);
  *wrong = 0;
  q.submit([&](sycl::handler& h) {
     sycl::local_accessor<unsigned, 1> v(sycl::range<1>(wg), h);
     h.parallel_for(sycl::nd_range<1>(wg * groups, wg), [=](sycl::nd_item<1> it) {
       const std::size_t l = it.get_local_linear_id();
       const unsigned mine = unsigned(it.get_global_linear_id() * 3 + 1);
       v[l] = mine;
       if (with_barrier) it.barrier();
       if (l > 0 && v[l - 1] != mine - 3)
         sycl::atomic_ref<unsigned, sycl::memory_order::relaxed, sycl::memory_scope::device>(*wrong)++;
     });
   }).wait_and_throw();
  const std::size_t r = *wrong;
  sycl::free(wrong, q);
  return r;
}

TEST(NdFault, MissingBarrierFailsUnderStress) {
  sycl::queue q{nd_test::gpu()};
  {
    stress_scope s(false);
    EXPECT_EQ(neighbour_mismatches(q, false), 0u) << "the default order runs items in order";
  }
  stress_scope s(true);
  EXPECT_GT(neighbour_mismatches(q, false), 0u);
  EXPECT_EQ(neighbour_mismatches(q, true), 0u);
}

using divergent_kernel = std::function<void(sycl::nd_item<1>)>;

struct divergent_case {
  const char* name;
  divergent_kernel k;
};

const divergent_case divergent_cases[] = {
    {"half return before the barrier",
     [](sycl::nd_item<1> it) {
       if (it.get_local_linear_id() % 2) return;
       sycl::group_barrier(it.get_group());
     }},
    {"two different barriers",
     [](sycl::nd_item<1> it) {
       if (it.get_local_linear_id() < 10) sycl::group_barrier(it.get_group());
       else sycl::group_barrier(it.get_group());
     }},
    {"trip counts differ",
     [](sycl::nd_item<1> it) {
       for (std::size_t i = 0; i < it.get_local_linear_id() % 3; ++i) it.barrier();
     }},
    {"part of a sub-group at a collective",
     [](sycl::nd_item<1> it) {
       const auto s = it.get_sub_group();
       if (s.get_local_linear_id() < 4) sycl::reduce_over_group(s, 1, sycl::plus<>());
     }},
    {"group barrier against sub-group barrier",
     [](sycl::nd_item<1> it) {
       if (it.get_local_linear_id() == 3) sycl::group_barrier(it.get_sub_group());
       else sycl::group_barrier(it.get_group());
     }},
    {"one group of many diverges",
     [](sycl::nd_item<1> it) {
       if (it.get_group_linear_id() == 5 && it.get_local_linear_id() == 0) return;
       sycl::group_barrier(it.get_group());
     }},
};

class NdDivergent : public testing::TestWithParam<divergent_case> {};
INSTANTIATE_TEST_SUITE_P(, NdDivergent, testing::ValuesIn(divergent_cases), [](const auto& i) {
  std::string s = i.param.name;
  for (auto& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
});

TEST_P(NdDivergent, ReportedNotHung) {
  for (bool stress : {false, true}) {
    SCOPED_TRACE(stress ? "stress" : "normal");
    stress_scope s(stress);
    nd_test::error_queue eq;
    eq.q.parallel_for(sycl::nd_range<1>(64 * 8, 64), GetParam().k);
    const auto codes = eq.drain();
    ASSERT_FALSE(codes.empty());
    for (auto c : codes) EXPECT_EQ(c, sycl::errc::kernel);
    // The worker recovers: a correct kernel with barriers runs next.
    EXPECT_EQ(neighbour_mismatches(eq.q, true), 0u);
    EXPECT_TRUE(eq.drain().empty());
  }
}

// An exception leaves a kernel while other items of its group wait at a barrier: it reaches the
// queue's handler and the waiting items' stacks are unwound.
std::atomic<int> alive{0};
struct tracker {
  tracker() { ++alive; }
  ~tracker() { --alive; }
};

TEST(NdFault, ExceptionUnwindsWaitingItems) {
  nd_test::error_queue eq;
  eq.q.parallel_for(sycl::nd_range<1>(256, 128), [](sycl::nd_item<1> it) {
    tracker t;
    if (it.get_local_linear_id() == 77) throw std::runtime_error("item 77 fails");
    it.barrier();
  });
  const auto codes = eq.drain();
  EXPECT_FALSE(codes.empty());
  EXPECT_EQ(alive.load(), 0);
}

// Launches the device cannot run are refused at submission; nothing runs.
TEST(NdFault, SubmissionErrors) {
  tessal::device_description d;
  d.name = "narrow GPU";
  d.max_work_group_size = 256;
  d.max_work_item_sizes = {16, 64, 256};  // 2-D launches: {64, 256}
  d.sub_group_sizes = {16, 32};
  d.default_sub_group_size = 16;
  d.local_mem_size = 4096;
  sycl::queue q{tessal::make_device(d)};
  auto* ran = sycl::malloc_shared<int>(1, q);
  *ran = 0;
  auto k1 = [=](sycl::nd_item<1>) { *ran = 1; };
  auto k2 = [=](sycl::nd_item<2>) { *ran = 1; };
  using sycl::errc;
  rt_test::expect_errc(errc::nd_range, [&] { q.parallel_for(sycl::nd_range<1>(100, 30), k1); });
  rt_test::expect_errc(errc::nd_range, [&] { q.parallel_for(sycl::nd_range<1>(64, 0), k1); });
  rt_test::expect_errc(errc::nd_range, [&] { q.parallel_for(sycl::nd_range<1>(512, 512), k1); });
  rt_test::expect_errc(errc::nd_range, [&] { q.parallel_for(sycl::nd_range<2>({128, 4}, {128, 1}), k2); });
  rt_test::expect_errc(errc::nd_range, [&] { q.parallel_for(sycl::nd_range<1>(std::size_t(1) << 31, 128), k1); });
  rt_test::expect_errc(errc::nd_range, [&] { q.parallel_for(sycl::nd_range<2>({1u << 16, 1u << 16}, {1, 16}), k2); });
  rt_test::expect_errc(errc::memory_allocation, [&] {
    q.submit([&](sycl::handler& h) {
      sycl::local_accessor<double, 1> a(sycl::range<1>(400), h);
      sycl::local_accessor<double, 1> b(sycl::range<1>(200), h);
      h.parallel_for(sycl::nd_range<1>(64, 64), [=](sycl::nd_item<1>) { *ran = 1 + int(a.size() + b.size()); });
    });
  });
  q.wait_and_throw();
  EXPECT_EQ(*ran, 0);

  // At the limits it runs; an empty launch completes without running anything.
  q.submit([&](sycl::handler& h) {
     sycl::local_accessor<double, 1> a(sycl::range<1>(512), h);
     h.parallel_for(sycl::nd_range<2>({64, 2}, {64, 2}), [=](sycl::nd_item<2> it) {
       a[it.get_local_linear_id()] = 1;
       *ran = int(it.get_local_range().size());
     });
   }).wait_and_throw();
  EXPECT_EQ(*ran, 128);
  q.parallel_for(sycl::nd_range<1>(0, 16), [=](sycl::nd_item<1>) { *ran = -1; }).wait_and_throw();
  EXPECT_EQ(*ran, 128);
  sycl::free(ran, q);
}

}  // namespace
