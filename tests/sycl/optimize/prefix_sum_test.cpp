// Device prefix sum against a serial scan: sizes around the work-group size and across levels,
// both element types and memory models, wrap-around, dependencies.
#include "decls/prefix_sum.hpp"
#include "library_test.hpp"
#include "sparse_gen.hpp"

#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse.hpp>

#include <chrono>
#include <numeric>
#include <thread>

namespace sparse = tessal::quor::sparse;

namespace {

template <class T>
std::vector<T> serial_scan(std::vector<T> v) {
  using U = std::make_unsigned_t<T>;
  U sum = 0;
  for (auto& x : v) x = static_cast<T>(sum += static_cast<U>(x));
  return v;
}

template <class T>
std::vector<T> pattern(std::size_t n, std::uint64_t seed) {
  std::vector<T> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<T>(qs::test::mix64(seed + i) % 7);
  return v;
}

// Scans `input` with the USM or the buffer form; returns the data and the total.
template <class T>
std::pair<std::vector<T>, std::int64_t> scan(sycl::queue& q, const std::vector<T>& input, bool usm) {
  std::vector<T> out = input;
  std::int64_t total = -12345;
  if (usm) {
    qs::test::usm_array<T> data(q, input, sycl::usm::alloc::device);
    qs::test::usm_array<std::int64_t> t(q, 1, sycl::usm::alloc::device);
    sparse::prefix_sum(q, data.get(), input.size(), sparse::container_usm, t.get(), {}).wait();
    out = data.to_host();
    total = t.to_host()[0];
  } else {
    sycl::buffer<T, 1> data(out.data(), sycl::range<1>(std::max<std::size_t>(out.size(), 1)));
    sycl::buffer<std::int64_t, 1> t(&total, sycl::range<1>(1));
    sparse::prefix_sum(q, &data, input.size(), sparse::container_buffer, &t, {});
  }
  return {out, total};
}

template <class T>
class PrefixSum : public ::testing::Test {};
TYPED_TEST_SUITE(PrefixSum, qs::test::index_types);

TYPED_TEST(PrefixSum, MatchesSerialScanAcrossSizes) {
  using T = TypeParam;
  const sycl::device small_groups = qs::test::custom_gpu([](auto& d) {
    d.max_work_group_size = 16;
    d.max_work_item_sizes = {16, 16, 16};
    d.sub_group_sizes = {8, 16};
    d.default_sub_group_size = 8;
  });
  for (sycl::device dev : {sycl::device(sycl::gpu_selector_v), small_groups}) {
    sycl::queue q(dev);
    const std::size_t wg = std::min<std::size_t>(dev.get_info<sycl::info::device::max_work_group_size>(), 1024);
    // Up to three levels: wg * wg + 1 elements make a group-sum array that is itself two groups.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, wg - 1, wg, wg + 1, 3 * wg + 5,
                          wg * wg + 1, std::size_t{100003}}) {
      for (bool usm : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "wg " << wg << " n " << n << (usm ? " usm" : " buffer"));
        const auto input = pattern<T>(n, n);
        const auto [got, total] = scan(q, input, usm);
        const auto want = serial_scan(input);
        EXPECT_EQ(got, want);
        EXPECT_EQ(total, n == 0 ? 0 : static_cast<std::int64_t>(want.back()));
      }
    }
  }
}

TYPED_TEST(PrefixSum, ElementsBeyondNAreNotTouched) {
  using T = TypeParam;
  sycl::queue q = qs::test::gpu_queue();
  std::vector<T> input(40, T(1));
  qs::test::usm_array<T> data(q, input);
  qs::test::usm_array<std::int64_t> t(q, 1);
  sparse::prefix_sum(q, data.get(), 33, sparse::container_usm, t.get(), {}).wait();
  const auto got = data.to_host();
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(got[i], i < 33 ? T(i + 1) : T(1)) << i;
  EXPECT_EQ(t.to_host()[0], 33);
}

TEST(PrefixSumWrap, ThirtyTwoBitSumsWrapAndWidenWithSign) {
  sycl::queue q = qs::test::gpu_queue();
  for (std::size_t n : {std::size_t{3}, std::size_t{5000}}) {
    std::vector<std::int32_t> input(n, 0);
    input[0] = std::numeric_limits<std::int32_t>::max();
    input[1] = 1;  // wraps to the smallest value
    for (bool usm : {true, false}) {
      const auto [got, total] = scan(q, input, usm);
      EXPECT_EQ(got, serial_scan(input));
      EXPECT_EQ(total, static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min()));
    }
  }
}

// A device too small for the level scheme scans serially.
TEST(PrefixSumWrap, TinyWorkGroupsTakeTheSerialPath) {
  const sycl::device tiny = qs::test::custom_gpu([](auto& d) {
    d.max_work_group_size = 2;
    d.max_work_item_sizes = {2, 2, 2};
    d.sub_group_sizes = {1, 2};
    d.default_sub_group_size = 2;
  });
  sycl::queue q(tiny);
  const auto input = pattern<std::int64_t>(37, 5);
  for (bool usm : {true, false}) {
    const auto [got, total] = scan(q, input, usm);
    EXPECT_EQ(got, serial_scan(input));
    EXPECT_EQ(total, got.back());
  }
}

TEST(PrefixSumDeps, UsmFormStartsAfterItsDependencies) {
  sycl::queue q = qs::test::gpu_queue();
  for (std::size_t n : {std::size_t{100}, std::size_t{5000}, std::size_t{0}}) {
    qs::test::usm_array<std::int64_t> data(q, std::max<std::size_t>(n, 1), sycl::usm::alloc::shared);
    qs::test::usm_array<std::int64_t> t(q, 1, sycl::usm::alloc::shared);
    std::int64_t* d = data.get();
    std::int64_t* total = t.get();
    sycl::event writer = q.submit([&](sycl::handler& cgh) {
      cgh.host_task([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (std::size_t i = 0; i < n; ++i) d[i] = 1;
        *total = -1;  // overwritten by the scan
      });
    });
    sparse::prefix_sum(q, d, n, sparse::container_usm, total, {writer}).wait();
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(d[i], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(*total, static_cast<std::int64_t>(n));
  }
}

// Group sums that cannot live in device memory live in host memory.
TEST(PrefixSumFailure, GroupSumsFallBackToHostMemory) {
  sycl::queue q = qs::test::gpu_queue();
  const auto input = pattern<std::int32_t>(5000, 3);
  qs::test::usm_array<std::int32_t> data(q, input, sycl::usm::alloc::shared);
  qs::test::usm_array<std::int64_t> t(q, 1, sycl::usm::alloc::shared);
  sycl::ext::tessal::fail_next_usm_allocations(q.get_device(), 1);
  sparse::prefix_sum(q, data.get(), input.size(), sparse::container_usm, t.get(), {}).wait();
  sycl::ext::tessal::fail_next_usm_allocations(q.get_device(), 0);
  EXPECT_EQ(data.to_host(), serial_scan(input));
}

// Buffer group sums whose storage cannot be had: the runtime's error, and nothing left behind.
TEST(PrefixSumFailure, GroupSumsWithoutStorage) {
  sycl::queue q = qs::test::gpu_queue();
  auto input = pattern<std::int64_t>(5000, 4);
  std::int64_t total = 0;
  {
    sycl::buffer<std::int64_t, 1> data(input.data(), sycl::range<1>(input.size()));
    sycl::buffer<std::int64_t, 1> t(&total, sycl::range<1>(1));
    q.submit([&](sycl::handler& cgh) {  // the caller's buffers have their storage already
      sycl::accessor a(data, cgh, sycl::read_write);
      sycl::accessor b(t, cgh, sycl::read_write);
      cgh.host_task([=] { (void)a, (void)b; });
    });
    sycl::ext::tessal::fail_next_buffer_allocations(q.get_device(), 1);
    EXPECT_THROW(sparse::prefix_sum(q, &data, input.size(), sparse::container_buffer, &t, {}), sycl::exception);
    sycl::ext::tessal::fail_next_buffer_allocations(q.get_device(), 0);
  }
  EXPECT_EQ(input, pattern<std::int64_t>(5000, 4));
}

}  // namespace
