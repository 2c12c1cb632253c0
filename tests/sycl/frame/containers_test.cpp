// Containers of both memory models: allocation (with failures injected), copy, fill, and the
// joining of dependency events.
#include "library_test.hpp"
#include "frame/event_list.hpp"
#include "spblas_sycl_usm.hpp"

#include <sycl/ext/tessal/platform.hpp>

#include <chrono>
#include <complex>
#include <thread>

namespace sparse = tessal::quor::sparse;
namespace tessal_ext = sycl::ext::tessal;

namespace {

using container_fn = void* (*)(std::size_t, sycl::queue&, sparse::containerType);

bool complete(const sycl::event& e) { return sparse::event_list::is_complete(e); }

template <class T>
struct ContainerTyped : ::testing::Test {};
using element_types = ::testing::Types<std::int32_t, std::int64_t, float, double, std::complex<float>,
                                       std::complex<double>>;
TYPED_TEST_SUITE(ContainerTyped, element_types);

// USM containers: right kind and alignment, usable by a kernel, freed through the queue.
TYPED_TEST(ContainerTyped, UsmKindsAndAlignment) {
  using T = TypeParam;
  for (sycl::queue q : {qs::test::gpu_queue(), qs::test::cpu_queue()}) {
    const std::size_t big = q.get_device().is_gpu() ? 4096 : 64;
    const struct {
      container_fn allocate;
      sycl::usm::alloc kind;
      std::size_t align;
    } cases[] = {{sparse::allocate_device_container<T>, sycl::usm::alloc::device, big},
                 {sparse::allocate_shared_container<T>, sycl::usm::alloc::shared, big},
                 {sparse::allocate_host_container<T>, sycl::usm::alloc::host, 64}};
    for (const auto& c : cases) {
      void* p = c.allocate(1000, q, sparse::container_usm);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(sycl::get_pointer_type(p, q.get_context()), c.kind);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u);
      sparse::fill_container(q, static_cast<T*>(p), T(3), 1000, {}).wait();
      std::vector<T> back(1000);
      sparse::copy_container(q, static_cast<const T*>(p), back.data(), 1000, {}).wait();
      EXPECT_EQ(back, std::vector<T>(1000, T(3)));
      sparse::deallocate_container(p, q, sparse::container_usm);
    }
  }
}

TEST(Containers, DeviceAndSharedFallBackToHostMemory) {
  sycl::queue q = qs::test::gpu_queue();
  for (container_fn allocate : {sparse::allocate_device_container<double>, sparse::allocate_shared_container<double>}) {
    tessal_ext::fail_next_usm_allocations(q.get_device(), 1);
    void* p = allocate(100, q, sparse::container_usm);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(sycl::get_pointer_type(p, q.get_context()), sycl::usm::alloc::host);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    sparse::deallocate_container(p, q.get_context(), sparse::container_usm);
  }
  tessal_ext::fail_next_usm_allocations(q.get_device(), 0);
}

TEST(Containers, ImpossibleSizesAndZeroElements) {
  sycl::queue q = qs::test::gpu_queue();
  const std::size_t too_many = SIZE_MAX / 8 + 2;  // its byte size overflows
  for (sparse::containerType type : {sparse::container_usm, sparse::container_buffer}) {
    EXPECT_EQ(sparse::allocate_device_container<double>(too_many, q, type), nullptr);
    EXPECT_EQ(sparse::allocate_shared_container<double>(too_many, q, type), nullptr);
    EXPECT_EQ(sparse::allocate_host_container<std::int64_t>(too_many, q, type), nullptr);
    // Zero elements are not a failure.
    void* empty = sparse::allocate_device_container<double>(0, q, type);
    EXPECT_NE(empty, nullptr);
    sparse::deallocate_container(empty, q, type);
  }
}

// Buffer containers of any element type are destroyed through their void*, after their work.
TEST(Containers, BufferContainersOfMixedTypes) {
  sycl::queue q = qs::test::gpu_queue();
  for (sparse::containerType type : {sparse::container_buffer, sparse::container_unset}) {
    std::vector<void*> values{sparse::allocate_device_container<std::complex<double>>(64, q, type),
                              sparse::allocate_shared_container<float>(64, q, type)};
    std::vector<void*> indices{sparse::allocate_host_container<std::int32_t>(64, q, type), nullptr};
    std::vector<void*> none;
    auto* b = static_cast<sycl::buffer<std::complex<double>, 1>*>(values[0]);
    EXPECT_EQ(b->size(), 64u);
    // A slow writer still running when the containers are given back.
    q.submit([&](sycl::handler& cgh) {
      sycl::accessor acc(*b, cgh, sycl::write_only, sycl::no_init);
      cgh.host_task([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (std::size_t i = 0; i < 64; ++i) acc[i] = std::complex<double>(double(i), 1.0);
      });
    });
    sparse::deallocate_container(values, indices, none, q, type);
  }
  sparse::deallocate_container(nullptr, q, sparse::container_buffer);
  sparse::deallocate_container(nullptr, q.get_context(), sparse::container_usm);
}

TEST(Containers, BufferAllocationFailureSurfacesAtFirstUse) {
  sycl::queue q = qs::test::gpu_queue();
  tessal_ext::fail_next_buffer_allocations(q.get_device(), 1);
  void* c = sparse::allocate_device_container<float>(16, q, sparse::container_buffer);
  ASSERT_NE(c, nullptr);  // storage comes on first use
  EXPECT_THROW(sparse::fill_container(q, static_cast<sycl::buffer<float, 1>*>(c), 1.0f, 16, {}), sycl::exception);
  sparse::deallocate_container(c, q, sparse::container_buffer);
  tessal_ext::fail_next_buffer_allocations(q.get_device(), 0);
}

TEST(Containers, UsmCopyAfterDependenciesAndWithinCount) {
  sycl::queue q = qs::test::gpu_queue();
  qs::test::usm_array<std::int32_t> src(q, 8, sycl::usm::alloc::device);
  std::vector<std::int32_t> host(8, -1);
  sycl::event written = q.submit([&](sycl::handler& cgh) {
    cgh.host_task([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  });
  written = q.submit([&](sycl::handler& cgh) {
    cgh.depends_on(written);
    auto* s = src.get();
    cgh.parallel_for(sycl::range<1>(8), [=](sycl::id<1> i) { s[i] = static_cast<std::int32_t>(i[0]) * 10; });
  });
  sparse::copy_container(q, static_cast<const std::int32_t*>(src.get()), host.data(), 5, {written}).wait();
  EXPECT_EQ(host, (std::vector<std::int32_t>{0, 10, 20, 30, 40, -1, -1, -1}));
  // Count 0 still submits and completes.
  sparse::copy_container(q, static_cast<const std::int32_t*>(src.get()), host.data(), 0, {}).wait();
}

TEST(Containers, BufferCopyTakesTheRequestedCount) {
  sycl::queue q = qs::test::gpu_queue();
  std::vector<double> a{1, 2, 3, 4}, b(6, -1.0);
  {
    sycl::buffer<double, 1> from(a.data(), sycl::range<1>(4));
    sycl::buffer<double, 1> to(b.data(), sycl::range<1>(6));
    sparse::copy_container(q, &from, &to, 3, {});
    EXPECT_THROW(sparse::copy_container(q, &from, &to, 5, {}), sycl::exception);  // beyond the source
  }
  EXPECT_EQ(b, (std::vector<double>{1, 2, 3, -1, -1, -1}));
}

TEST(Containers, FillWritesEveryByteOfTheValue) {
  sycl::queue q = qs::test::gpu_queue();
  const std::complex<double> v(1.5, -2.25);
  qs::test::usm_array<std::complex<double>> usm(q, 33);
  sparse::fill_container(q, usm.get(), v, 32, {}).wait();
  auto got = usm.to_host();
  EXPECT_EQ(std::vector<std::complex<double>>(got.begin(), got.begin() + 32),
            std::vector<std::complex<double>>(32, v));
  std::vector<std::int64_t> host(10, 0);
  {
    sycl::buffer<std::int64_t, 1> b(host.data(), sycl::range<1>(10));
    sparse::fill_container(q, &b, std::int64_t{-1}, 3, {});  // the whole buffer, whatever the count
  }
  EXPECT_EQ(host, std::vector<std::int64_t>(10, -1));
}

TEST(Containers, CoalesceJoinsOnlyUsmDependencies) {
  sycl::queue q = qs::test::gpu_queue();
  tessal_ext::launch_log log;
  // Nothing to join: a complete default event and no command.
  EXPECT_TRUE(complete(sparse::coalesce_events(q, sparse::container_usm, {}, false)));
  std::atomic<bool> released{false};
  sycl::event slow = q.submit([&](sycl::handler& cgh) {
    cgh.host_task([&] {
      while (!released) std::this_thread::yield();
    });
  });
  log.clear();
  for (sparse::containerType type : {sparse::container_buffer, sparse::container_unset})
    sparse::coalesce_events(q, type, {slow}, false).wait();  // returns at once: not joined
  EXPECT_EQ(log.size(), 0u);
  sycl::event by_task = sparse::coalesce_events(q, sparse::container_usm, {slow}, false);
  sycl::event by_kernel = sparse::coalesce_events(q, sparse::container_usm, {slow, by_task}, true);
  const auto records = log.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, tessal_ext::command_kind::host_task);
  EXPECT_EQ(records[1].kind, tessal_ext::command_kind::kernel);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(complete(by_task));
  EXPECT_FALSE(complete(by_kernel));
  released = true;
  by_kernel.wait();
  EXPECT_TRUE(complete(by_task));
}

}  // namespace
