// atomic_ref: exact results under contention for every value type, local memory atomics, every
// order and scope, host use; forward progress of spins inside a group and across groups.
#include <thread>
#include <vector>

#include "nd_test_util.hpp"

namespace {

using rt_test::scheduled;
template <typename T, sycl::access::address_space S = sycl::access::address_space::generic_space>
using relaxed_ref = sycl::atomic_ref<T, sycl::memory_order::relaxed, sycl::memory_scope::device, S>;

template <typename T>
class NdAtomic : public testing::Test {
 protected:
  void SetUp() override { was_ = sycl::ext::tessal::stress_schedule(); }
  void TearDown() override { sycl::ext::tessal::set_stress_schedule(was_, 4242); }
  bool was_ = false;
};
using atomic_types = testing::Types<int, unsigned, long, unsigned long, long long, unsigned long long, float, double>;
TYPED_TEST_SUITE(NdAtomic, atomic_types);

// Every item of many groups hits the same few counters, in global and in local memory; the
// results are exact (float and double hold the sums exactly).
TYPED_TEST(NdAtomic, ContendedCountsAreExact) {
  using T = TypeParam;
  constexpr bool integral = std::is_integral_v<T>;
  for (bool stress : {false, true}) {
    SCOPED_TRACE(stress ? "stress" : "normal");
    sycl::ext::tessal::set_stress_schedule(stress, 99);
    sycl::queue q{nd_test::gpu()};
    constexpr std::size_t wg = 128, groups = 96, n = wg * groups;
    auto* c = sycl::malloc_shared<T>(8, q);
    auto* per_group = sycl::malloc_shared<T>(groups, q);
    const T init[8] = {T(0), T(1000000), T(1000), T(1000), T(0), T(-1), T(0), T(0)};
    std::copy(init, init + 8, c);
    q.submit([&](sycl::handler& h) {
       sycl::local_accessor<T, 1> local(sycl::range<1>(1), h);
       h.parallel_for(sycl::nd_range<1>(n, wg), [=](sycl::nd_item<1> it) {
         const std::size_t i = it.get_global_linear_id(), l = it.get_local_linear_id();
         if (l == 0) local[0] = T(0);
         sycl::group_barrier(it.get_group());
         relaxed_ref<T, sycl::access::address_space::local_space>(local[0]).fetch_add(T(2));
         relaxed_ref<T>(c[0]).fetch_add(T(1));
         relaxed_ref<T>(c[1]).fetch_sub(T(3));
         relaxed_ref<T, sycl::access::address_space::global_space>(c[2]).fetch_min(T(i % 1000 + 7));
         relaxed_ref<T>(c[3]).fetch_max(T(i % 5000));
         // A compare-exchange loop adds 1 as well.
         relaxed_ref<T> r(c[4]);
         T seen = r.load();
         while (!r.compare_exchange_weak(seen, T(seen + T(1)))) {
         }
         if constexpr (integral) {
           relaxed_ref<T>(c[5]).fetch_and(~(T(1) << (i % 20)));
           relaxed_ref<T>(c[6]).fetch_or(T(1) << (i % 24));
           relaxed_ref<T>(c[7]).fetch_xor(T(i % 3 == 0 ? 5 : 0));
         }
         sycl::group_barrier(it.get_group());
         if (l == 0) per_group[it.get_group_linear_id()] = local[0];
       });
     }).wait_and_throw();
    EXPECT_EQ(c[0], T(n));
    EXPECT_EQ(c[1], T(1000000 - 3 * long(n)));
    EXPECT_EQ(c[2], T(7));
    EXPECT_EQ(c[3], T(4999));
    EXPECT_EQ(c[4], T(n));
    if constexpr (integral) {
      EXPECT_EQ(c[5], T(T(-1) & ~T((1u << 20) - 1)));
      EXPECT_EQ(c[6], T((1u << 24) - 1));
      EXPECT_EQ(c[7], T(n / 3 % 2 ? 5 : 0));
    }
    for (std::size_t g = 0; g < groups; ++g) ASSERT_EQ(per_group[g], T(2 * wg)) << "group " << g;
    sycl::free(c, q);
    sycl::free(per_group, q);
  }
}

// Exchange hands one token around: no value is lost or duplicated.
TYPED_TEST(NdAtomic, ExchangeKeepsEveryValue) {
  using T = TypeParam;
  sycl::queue q{nd_test::gpu()};
  constexpr std::size_t n = 4096;
  auto* slot = sycl::malloc_shared<T>(1, q);
  auto* got = sycl::malloc_shared<T>(n, q);
  *slot = T(n);
  q.parallel_for(sycl::nd_range<1>(n, 64), [=](sycl::nd_item<1> it) {
     const std::size_t i = it.get_global_linear_id();
     got[i] = sycl::atomic_ref<T, sycl::memory_order::acq_rel, sycl::memory_scope::work_group>(*slot).exchange(T(i));
   }).wait_and_throw();
  std::vector<int> count(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) ++count[std::size_t(got[i])];
  ++count[std::size_t(*slot)];
  for (std::size_t v = 0; v <= n; ++v) ASSERT_EQ(count[v], 1) << "value " << v;
  sycl::free(slot, q);
  sycl::free(got, q);
}

// Every order and scope the standard allows compiles and works, on the host too (no kernel).
template <sycl::memory_order O, sycl::memory_scope S>
void orders_and_scopes_on_host() {
  long long x = 5;
  sycl::atomic_ref<long long, O, S> r(x);
  r.store(7);
  EXPECT_EQ(r.load(), 7);
  EXPECT_EQ(r.fetch_add(3, sycl::memory_order::seq_cst, sycl::memory_scope::system), 7);
  long long e = 10;
  EXPECT_TRUE(r.compare_exchange_strong(e, 11, sycl::memory_order::acq_rel, sycl::memory_order::acquire));
  EXPECT_FALSE(r.compare_exchange_strong(e, 12));
  EXPECT_EQ(e, 11);
  EXPECT_EQ(++r, 12);
  EXPECT_TRUE(r.is_lock_free());
  sycl::atomic_fence(O, S);
}

TEST(NdAtomicOrders, EveryOrderAndScope) {
  using o = sycl::memory_order;
  using s = sycl::memory_scope;
  orders_and_scopes_on_host<o::relaxed, s::work_item>();
  orders_and_scopes_on_host<o::relaxed, s::sub_group>();
  orders_and_scopes_on_host<o::acq_rel, s::work_group>();
  orders_and_scopes_on_host<o::seq_cst, s::device>();
  orders_and_scopes_on_host<o::acquire, s::system>();
  orders_and_scopes_on_host<o::release, s::system>();
  static_assert(sycl::atomic_ref<int, o::acq_rel, s::device>::default_read_order == o::acquire);
  static_assert(sycl::atomic_ref<int, o::acq_rel, s::device>::default_write_order == o::release);
}

TEST(NdAtomicHost, ThreadsAndRangeKernels) {
  double sum = 0.0;
  std::uint64_t count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        relaxed_ref<double>(sum).fetch_add(0.5);
        relaxed_ref<std::uint64_t>(count)++;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(sum, 8000.0);
  EXPECT_EQ(count, 16000u);

  sycl::queue q{nd_test::gpu()};
  auto* c = sycl::malloc_shared<float>(1, q);
  *c = 0.0f;
  q.parallel_for(sycl::range<1>(10000), [=](sycl::id<1>) { relaxed_ref<float>(*c) += 1.0f; }).wait_and_throw();
  EXPECT_EQ(*c, 10000.0f);
  sycl::free(c, q);
}

class NdProgress : public scheduled {};
RT_SCHEDULES(NdProgress);

// Row tickets: each group takes a ticket, waits until the group with the previous ticket has
// published its running total, and publishes its own. Groups wait only for earlier groups.
TEST_P(NdProgress, TicketsAcrossGroups) {
  sycl::queue q{nd_test::gpu()};
  constexpr std::size_t wg = 64, groups = 300;
  auto* ticket = sycl::malloc_shared<std::uint32_t>(1, q);
  auto* flag = sycl::malloc_shared<std::uint32_t>(groups, q);
  auto* total = sycl::malloc_shared<long>(groups, q);
  *ticket = 0;
  std::fill(flag, flag + groups, 0u);
  q.submit([&](sycl::handler& h) {
     sycl::local_accessor<std::uint32_t, 1> mine(sycl::range<1>(1), h);
     h.parallel_for(sycl::nd_range<1>(wg * groups, wg), [=](sycl::nd_item<1> it) {
       const auto g = it.get_group();
       if (g.leader()) mine[0] = relaxed_ref<std::uint32_t>(*ticket).fetch_add(1);
       sycl::group_barrier(g);
       const std::uint32_t t = mine[0];
       const long part = sycl::reduce_over_group(g, long(t), sycl::plus<>());
       if (g.leader()) {
         long before = 0;
         if (t > 0) {
           sycl::atomic_ref<std::uint32_t, sycl::memory_order::acquire, sycl::memory_scope::device> f(flag[t - 1]);
           while (f.load() == 0) {
           }
           before = total[t - 1];
         }
         total[t] = before + part;
         sycl::atomic_ref<std::uint32_t, sycl::memory_order::release, sycl::memory_scope::device>(flag[t]).store(1);
       }
     });
   }).wait_and_throw();
  long expect = 0;
  for (std::size_t t = 0; t < groups; ++t) {
    expect += long(t) * long(wg);
    ASSERT_EQ(total[t], expect) << "ticket " << t;
  }
  sycl::free(ticket, q);
  sycl::free(flag, q);
  sycl::free(total, q);
}

// Spins inside one group: item 0 waits for a flag that the group's last item sets (no barrier),
// and the items take turns through a compare-exchange lock around a plain counter.
TEST_P(NdProgress, SpinsInsideAGroup) {
  sycl::queue q{nd_test::gpu()};
  constexpr std::size_t wg = 256, groups = 16;
  auto* ok = sycl::malloc_shared<int>(groups, q);
  q.submit([&](sycl::handler& h) {
     sycl::local_accessor<int, 1> flag(sycl::range<1>(1), h);
     sycl::local_accessor<int, 1> lock(sycl::range<1>(1), h);
     sycl::local_accessor<int, 1> counter(sycl::range<1>(1), h);
     h.parallel_for(sycl::nd_range<1>(wg * groups, wg), [=](sycl::nd_item<1> it) {
       using local_ref = sycl::atomic_ref<int, sycl::memory_order::acq_rel, sycl::memory_scope::work_group,
                                          sycl::access::address_space::local_space>;
       const std::size_t l = it.get_local_linear_id();
       if (l == 0) flag[0] = lock[0] = counter[0] = 0;
       sycl::group_barrier(it.get_group());
       if (l == 0)
         while (local_ref(flag[0]).load() != 1) {
         }
       if (l == wg - 1) local_ref(flag[0]).store(1);
       int unlocked = 0;
       while (!local_ref(lock[0]).compare_exchange_strong(unlocked, 1)) unlocked = 0;
       counter[0] = counter[0] + 1;
       local_ref(lock[0]).store(0);
       sycl::group_barrier(it.get_group());
       if (l == 0) ok[it.get_group_linear_id()] = counter[0];
     });
   }).wait_and_throw();
  for (std::size_t g = 0; g < groups; ++g) EXPECT_EQ(ok[g], int(wg)) << "group " << g;
  sycl::free(ok, q);
}

}  // namespace
