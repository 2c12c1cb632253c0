// Work-group barriers and collectives, and local memory.
#include <algorithm>
#include <numeric>
#include <vector>

#include "nd_test_util.hpp"

namespace {

using rt_test::scheduled;

class NdGroup : public scheduled {};
RT_SCHEDULES(NdGroup);

// Hillis-Steele inclusive scan of 1024 elements per group in local memory, two barriers per step:
// every item of a 1024-item group waits at each barrier (1024 live fibers per worker).
TEST_P(NdGroup, ScanOf1024WithBarriers) {
  sycl::queue q{nd_test::gpu({.max_wg = 1024})};
  constexpr std::size_t wg = 1024, groups = 24, n = wg * groups;
  std::vector<std::int64_t> in(n);
  for (std::size_t i = 0; i < n; ++i) in[i] = std::int64_t(i * 7 % 13) - 6;
  auto* x = sycl::malloc_shared<std::int64_t>(n, q);
  std::copy(in.begin(), in.end(), x);
  q.submit([&](sycl::handler& h) {
     sycl::local_accessor<std::int64_t, 1> buf(sycl::range<1>(wg), h);
     h.parallel_for(sycl::nd_range<1>(n, wg), [=](sycl::nd_item<1> it) {
       const std::size_t l = it.get_local_id(0);
       buf[l] = x[it.get_global_id(0)];
       for (std::size_t off = 1; off < wg; off *= 2) {
         it.barrier(sycl::access::fence_space::local_space);
         const std::int64_t add = l >= off ? buf[l - off] : 0;
         it.barrier(sycl::access::fence_space::local_space);
         buf[l] += add;
       }
       x[it.get_global_id(0)] = buf[l];
     });
   }).wait_and_throw();
  for (std::size_t g = 0; g < groups; ++g) {
    std::int64_t acc = 0;
    for (std::size_t l = 0; l < wg; ++l) {
      acc += in[g * wg + l];
      ASSERT_EQ(x[g * wg + l], acc) << "group " << g << " item " << l;
    }
  }
  sycl::free(x, q);
}

// Every group collective in a 2-D group (local linear order is row-major), against the host.
TEST_P(NdGroup, CollectivesOverTheGroup) {
  sycl::queue q{nd_test::gpu()};
  constexpr std::size_t rows = 6, cols = 20, wg = rows * cols, groups = 5, n = wg * groups;
  constexpr int fields = 14;
  auto* out = sycl::malloc_shared<long>(n * fields, q);
  auto* data = sycl::malloc_shared<int>(groups * 64, q);
  std::iota(data, data + groups * 64, 3);
  auto value = [](std::size_t g, std::size_t l) { return long((l * 37 + g * 11) % 23) - 9; };
  q.parallel_for(sycl::nd_range<2>({rows * groups, cols}, {rows, cols}), [=](sycl::nd_item<2> it) {
     const auto g = it.get_group();
     const std::size_t l = it.get_local_linear_id(), gl = it.get_group_linear_id();
     const long v = value(gl, l);
     long* o = out + (gl * wg + l) * fields;
     o[0] = sycl::group_broadcast(g, v);
     o[1] = sycl::group_broadcast(g, v, std::size_t(wg - 1));
     o[2] = sycl::group_broadcast(g, v, sycl::id<2>(2, 3));
     o[3] = sycl::reduce_over_group(g, v, sycl::plus<>());
     o[4] = sycl::reduce_over_group(g, v, 1000L, sycl::maximum<long>());
     o[5] = sycl::exclusive_scan_over_group(g, v, sycl::plus<long>());
     o[6] = sycl::exclusive_scan_over_group(g, v, 5L, sycl::plus<long>());
     o[7] = sycl::inclusive_scan_over_group(g, v, sycl::minimum<long>());
     o[8] = sycl::inclusive_scan_over_group(g, v, sycl::plus<long>(), -4L);
     o[9] = sycl::any_of_group(g, v == 13) + 2 * sycl::all_of_group(g, v > -10) +
            4 * sycl::none_of_group(g, v, [](long x) { return x > 100; });
     const int* d = data + gl * 64;
     o[10] = sycl::joint_reduce(g, d, d + 64, sycl::plus<>());
     o[11] = sycl::joint_reduce(g, d, d + 4, 2L, sycl::multiplies<long>());
     int* scan = const_cast<int*>(d) + 32;
     // Exclusive scan in place over the second half, then inclusive over the first.
     o[12] = sycl::joint_exclusive_scan(g, scan, scan + 32, scan, sycl::plus<int>()) - scan;
     sycl::group_barrier(g);
     o[13] = *(sycl::joint_inclusive_scan(g, d, d + 8, scan, sycl::maximum<int>(), 20) - 1);
   }).wait_and_throw();

  for (std::size_t gl = 0; gl < groups; ++gl) {
    std::vector<long> v(wg);
    for (std::size_t l = 0; l < wg; ++l) v[l] = value(gl, l);
    const long sum = std::accumulate(v.begin(), v.end(), 0L);
    long excl = 0, mn = v[0], incl = -4;
    bool has13 = std::count(v.begin(), v.end(), 13L) > 0;
    bool all = std::all_of(v.begin(), v.end(), [](long x) { return x > -10; });
    long jsum = 0, jprod = 2;
    for (int k = 0; k < 64; ++k) jsum += 3 + int(gl) * 64 + k;
    for (int k = 0; k < 4; ++k) jprod *= 3 + long(gl) * 64 + k;
    for (std::size_t l = 0; l < wg; ++l) {
      const long* o = out + (gl * wg + l) * fields;
      SCOPED_TRACE("group " + std::to_string(gl) + " item " + std::to_string(l));
      mn = std::min(mn, v[l]);
      incl += v[l];
      ASSERT_EQ(o[0], v[0]);
      ASSERT_EQ(o[1], v[wg - 1]);
      ASSERT_EQ(o[2], v[2 * cols + 3]);
      ASSERT_EQ(o[3], sum);
      ASSERT_EQ(o[4], std::max(1000L, *std::max_element(v.begin(), v.end())));
      ASSERT_EQ(o[5], excl);
      ASSERT_EQ(o[6], excl + 5);
      ASSERT_EQ(o[7], mn);
      ASSERT_EQ(o[8], incl);
      ASSERT_EQ(o[9], long(has13) + 2 * all + 4);
      ASSERT_EQ(o[10], jsum);
      ASSERT_EQ(o[11], jprod);
      ASSERT_EQ(o[12], 32);
      excl += v[l];
    }
    // The second half of the group's data: the exclusive prefix sums, then overwritten by the
    // inclusive running maximum (from 20) of the first eight elements.
    const int* d = data + gl * 64;
    const int first = 3 + int(gl) * 64;
    int ex = 0;
    for (int k = 0; k < 32; ++k) {
      const int want = k < 8 ? std::max(20, first + k) : ex;
      ASSERT_EQ(d[32 + k], want) << "group " << gl << " element " << k;
      ex += first + 32 + k;
    }
    EXPECT_EQ(out[(gl * wg) * fields + 13], std::max(20, first + 7));
  }
  sycl::free(out, q);
  sycl::free(data, q);
}

// Local memory: each group fills its block with its own id, meets at a barrier and checks that
// nothing else wrote it; two accessors of one command group do not overlap; 64-byte alignment.
TEST_P(NdGroup, LocalMemoryIsPerGroup) {
  sycl::queue q{nd_test::gpu()};
  constexpr std::size_t wg = 64, groups = 256, len = 1000;
  auto* bad = sycl::malloc_shared<int>(1, q);
  *bad = 0;
  q.submit([&](sycl::handler& h) {
     sycl::local_accessor<int, 1> a(sycl::range<1>(len), h);
     sycl::local_accessor<char, 2> b(sycl::range<2>(3, 5), h);
     sycl::local_accessor<double, 3> empty(sycl::range<3>(0, 2, 2), h);
     h.parallel_for(sycl::nd_range<1>(wg * groups, wg), [=](sycl::nd_item<1> it) {
       const int me = int(it.get_group_linear_id());
       const std::size_t l = it.get_local_id(0);
       for (std::size_t i = l; i < len; i += wg) a[i] = me;
       if (l < 15) b[l / 5][l % 5] = char(me);
       it.barrier();
       int wrong = 0;
       for (std::size_t i = 0; i < len; ++i) wrong += a[i] != me;
       for (std::size_t i = 0; i < 15; ++i) wrong += b[sycl::id<2>(i / 5, i % 5)] != char(me);
       wrong += reinterpret_cast<std::uintptr_t>(a.get_pointer()) % 64 != 0;
       wrong += reinterpret_cast<std::uintptr_t>(&b[0][0]) % 64 != 0;
       wrong += a.get_multi_ptr<sycl::access::decorated::no>().get() != &a[0];
       wrong += empty.size() != 0 || b.get_range()[1] != 5;
       if (wrong) sycl::atomic_ref<int, sycl::memory_order::relaxed, sycl::memory_scope::device>(*bad) += wrong;
     });
   }).wait_and_throw();
  EXPECT_EQ(*bad, 0);
  sycl::free(bad, q);
}

}  // namespace
