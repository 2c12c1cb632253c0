// USM: the pointer-kind table, copies between kinds, fills, limits and fault injection.
#include <complex>
#include <memory>

#include "rt_test_util.hpp"

namespace tessal = sycl::ext::tessal;
using sycl::usm::alloc;

namespace {

TEST(Usm, EnumeratorValues) {
  EXPECT_EQ(static_cast<int>(alloc::host), 0);
  EXPECT_EQ(static_cast<int>(alloc::device), 1);
  EXPECT_EQ(static_cast<int>(alloc::shared), 2);
  EXPECT_EQ(static_cast<int>(alloc::unknown), 3);
}

class PointerKind : public testing::TestWithParam<alloc> {};
INSTANTIATE_TEST_SUITE_P(, PointerKind, testing::Values(alloc::host, alloc::device, alloc::shared),
                         [](const auto& i) { return std::to_string(static_cast<int>(i.param)); });

// The answer is exact for the first, interior and last bytes, and unknown just past the end, in
// another context and after free.
TEST_P(PointerKind, ExactForLiveAllocationsOnly) {
  sycl::queue q;
  const auto ctx = q.get_context();
  constexpr std::size_t bytes = 1000;
  auto* p = static_cast<char*>(sycl::malloc(bytes, q, GetParam()));
  ASSERT_NE(p, nullptr);
  for (std::size_t off : {std::size_t(0), std::size_t(1), std::size_t(517), bytes - 1})
    EXPECT_EQ(sycl::get_pointer_type(p + off, ctx), GetParam()) << off;
  // A host allocation has no device of its own: the context's first device answers.
  EXPECT_EQ(sycl::get_pointer_device(p + 10, ctx), GetParam() == alloc::host ? ctx.get_devices()[0] : q.get_device());
  auto* neighbour = static_cast<char*>(sycl::malloc(16, q, alloc::device));
  EXPECT_EQ(sycl::get_pointer_type(neighbour, ctx), alloc::device);
  sycl::context other(q.get_device());
  EXPECT_EQ(sycl::get_pointer_type(p, other), alloc::unknown);
  sycl::free(p, q);
  EXPECT_EQ(sycl::get_pointer_type(p, ctx), alloc::unknown);
  EXPECT_EQ(sycl::get_pointer_type(neighbour, ctx), alloc::device);
  sycl::free(neighbour, ctx);
}

TEST(Usm, ForeignPointersAreUnknown) {
  sycl::queue q;
  int on_stack = 0;
  auto on_heap = std::make_unique<int[]>(64);
  EXPECT_EQ(sycl::get_pointer_type(&on_stack, q.get_context()), alloc::unknown);
  EXPECT_EQ(sycl::get_pointer_type(on_heap.get() + 3, q.get_context()), alloc::unknown);
  EXPECT_EQ(sycl::get_pointer_type(nullptr, q.get_context()), alloc::unknown);
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::get_pointer_device(&on_stack, q.get_context()); });
  sycl::free(nullptr, q);  // no-op
}

TEST(Usm, AllocationFormsAndAlignment) {
  sycl::queue q;
  sycl::device d = q.get_device();
  sycl::context c = q.get_context();
  std::vector<std::pair<void*, alloc>> v = {
      {sycl::malloc_device(10, q), alloc::device},
      {sycl::malloc_device<double>(10, d, c), alloc::device},
      {sycl::aligned_alloc_device(4096, 100, q), alloc::device},
      {sycl::malloc_shared<std::complex<float>>(3, q), alloc::shared},
      {sycl::aligned_alloc_shared<int>(256, 7, d, c), alloc::shared},
      {sycl::malloc_host(10, q), alloc::host},
      {sycl::malloc_host<int>(10, c), alloc::host},
      {sycl::aligned_alloc_host(1024, 10, c), alloc::host},
      {sycl::malloc<int>(5, q, alloc::shared), alloc::shared},
  };
  for (auto [p, k] : v) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sycl::get_pointer_type(p, c), k);
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v[2].first) % 4096, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v[4].first) % 256, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v[7].first) % 1024, 0u);
  for (auto [p, k] : v) sycl::free(p, c);
}

// memcpy and copy between every pair of kinds and plain host memory.
TEST(Usm, CopiesBetweenAllKinds) {
  sycl::queue q;
  constexpr std::size_t n = 3000;
  std::vector<int> plain(n);
  for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<int>(i * 7 + 1);
  std::vector<int*> ptrs = {plain.data(), sycl::malloc_host<int>(n, q), sycl::malloc_device<int>(n, q),
                            sycl::malloc_shared<int>(n, q)};
  std::vector<int> back(n);
  for (std::size_t s = 0; s < ptrs.size(); ++s)
    for (std::size_t d = 1; d < ptrs.size(); ++d) {
      if (s == d) continue;
      q.memset(ptrs[d], 0, n * sizeof(int)).wait();
      auto e = q.memcpy(ptrs[d], ptrs[s], n * sizeof(int));
      q.copy(ptrs[d], back.data(), n, e).wait();
      EXPECT_EQ(back, plain) << s << " -> " << d;
      if (s == 0) continue;
      q.copy<int>(ptrs[d], ptrs[s], n).wait();  // and back again, typed
    }
  for (std::size_t i = 1; i < ptrs.size(); ++i) sycl::free(ptrs[i], q);
}

TEST(Usm, FillMemsetAndNoOps) {
  sycl::queue q;
  constexpr std::size_t n = 1001;
  auto* z = sycl::malloc_shared<std::complex<double>>(n, q);
  auto* b = sycl::malloc_device<unsigned char>(n, q);
  auto e1 = q.fill(z, std::complex<double>(1.5, -2), n);
  auto e2 = q.memset(b, 0xab, n);
  q.prefetch(z, n * sizeof(*z)).wait();
  q.mem_advise(z, n, 0).wait();
  sycl::event::wait({e1, e2});
  std::vector<unsigned char> hb(n);
  q.memcpy(hb.data(), b, n).wait();
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(z[i], std::complex<double>(1.5, -2));
    ASSERT_EQ(hb[i], 0xab);
  }
  rt_test::expect_errc(sycl::errc::nd_range, [&] { q.fill(b, static_cast<unsigned char>(1), std::size_t(1) << 31); });
  sycl::free(z, q);
  sycl::free(b, q);
}

TEST(Usm, LimitsAndFaultInjection) {
  sycl::device dev = tessal::make_device(rt_test::small_gpu(1 << 20, 600 << 10));
  sycl::queue q(dev);
  EXPECT_EQ(sycl::malloc_device((600 << 10) + 1, q), nullptr);  // above max_mem_alloc_size
  void* a = sycl::malloc_device(500 << 10, q);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(tessal::device_memory_in_use(dev), 500u << 10);
  void* b = sycl::malloc_shared(500 << 10, q);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sycl::malloc_shared(100 << 10, q), nullptr);  // global memory exhausted
  sycl::free(b, q);
  void* c = sycl::malloc_shared(100 << 10, q);
  EXPECT_NE(c, nullptr);
  sycl::free(c, q);

  tessal::fail_next_usm_allocations(dev, 2);
  EXPECT_EQ(sycl::malloc_device(16, q), nullptr);
  EXPECT_EQ(sycl::malloc_shared<int>(4, q), nullptr);
  void* d = sycl::malloc_device(16, q);
  EXPECT_NE(d, nullptr);
  sycl::free(d, q);
  sycl::free(a, q);
  EXPECT_EQ(tessal::device_memory_in_use(dev), 0u);
}

}  // namespace
