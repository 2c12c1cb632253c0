// Buffers: construction forms, write-back, sub-buffers, reinterpretation, accessors, copies and
// fills, storage allocation failures.
#include <complex>
#include <list>
#include <numeric>

#include "rt_test_util.hpp"

namespace tessal = sycl::ext::tessal;

namespace {

template <typename T>
class BufferTypes : public testing::Test {};
using value_types = testing::Types<int, double, std::complex<float>, std::complex<double>>;
TYPED_TEST_SUITE(BufferTypes, value_types);

// Write-back at destruction, for every element type: a kernel scales the host data in place.
TYPED_TEST(BufferTypes, WritesBackAtDestruction) {
  using T = TypeParam;
  constexpr std::size_t n = 777;
  std::vector<T> host(n);
  for (std::size_t i = 0; i < n; ++i) host[i] = T(static_cast<int>(i));
  sycl::queue q;
  {
    sycl::buffer<T> b(host.data(), sycl::range<1>(n));
    EXPECT_EQ(b.size(), n);
    EXPECT_EQ(b.byte_size(), n * sizeof(T));
    EXPECT_EQ(b.get_range(), sycl::range<1>(n));
    q.submit([&](sycl::handler& h) {
      sycl::accessor a{b, h, sycl::read_write};
      h.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { a[i] = a[i] * T(2); });
    });
  }
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(host[i], T(static_cast<int>(2 * i)));
}

TEST(Buffer, WriteBackControls) {
  sycl::queue q;
  auto run = [&](auto& b) {
    q.submit([&](sycl::handler& h) {
      sycl::accessor a{b, h, sycl::write_only, sycl::no_init};
      h.parallel_for(sycl::range<1>(8), [=](sycl::id<1> i) { a[i] = 9; });
    });
  };
  std::vector<int> src(8, 1), other(8, 0);
  {
    sycl::buffer<int> b(src.data(), sycl::range<1>(8));
    b.set_write_back(false);
    run(b);
  }
  EXPECT_EQ(src, std::vector<int>(8, 1));
  {
    sycl::buffer<int> b(src.data(), sycl::range<1>(8));
    b.set_final_data(other.data());
    run(b);
  }
  EXPECT_EQ(src, std::vector<int>(8, 1));
  EXPECT_EQ(other, std::vector<int>(8, 9));
  {
    const int* csrc = src.data();
    sycl::buffer<int> b(csrc, sycl::range<1>(8));  // const: never written back
    run(b);
  }
  EXPECT_EQ(src, std::vector<int>(8, 1));
  auto shared = std::shared_ptr<int>(new int[8](), std::default_delete<int[]>());
  {
    sycl::buffer<int> b(sycl::range<1>(8));
    b.set_final_data(shared);
    run(b);
  }
  EXPECT_EQ(shared.get()[7], 9);
}

TEST(Buffer, UseHostPtrAndIteratorsAndCopies) {
  sycl::queue q;
  alignas(256) static int mem[64];
  std::iota(mem, mem + 64, 0);
  {
    sycl::buffer<int> b(mem, sycl::range<1>(64), {sycl::property::buffer::use_host_ptr{}});
    EXPECT_TRUE(b.has_property<sycl::property::buffer::use_host_ptr>());
    sycl::host_accessor h{b, sycl::read_only};
    EXPECT_EQ(h.get_pointer(), mem);  // the host memory is the storage
  }
  std::list<double> l{1.0, 2.0, 3.0};
  sycl::buffer b2(l.begin(), l.end());
  EXPECT_EQ(b2.size(), 3u);
  sycl::buffer<double> copy = b2;  // shared
  q.submit([&](sycl::handler& h) {
    auto a = copy.get_access<sycl::access_mode::read_write>(h);
    h.single_task([=] { a[1] = 20.0; });
  });
  sycl::host_accessor h2{b2, sycl::read_only};
  EXPECT_EQ(h2[0], 1.0);
  EXPECT_EQ(h2[1], 20.0);
  EXPECT_EQ(h2[2], 3.0);
  EXPECT_TRUE(copy == b2);
}

TEST(Accessor, PlaceholdersBoundWithRequire) {
  sycl::queue q;
  std::vector<int> v(32, 1);
  {
    sycl::buffer<int> b(v.data(), sycl::range<1>(32));
    sycl::accessor<int, 1, sycl::access_mode::read_write, sycl::target::device> acc(b);
    EXPECT_TRUE(acc.is_placeholder());
    for (int round = 0; round < 3; ++round)
      q.submit([&](sycl::handler& h) {
        h.require(acc);
        h.parallel_for(sycl::range<1>(32), [=](sycl::id<1> i) { acc[i] = acc[i] * 2 + round; });
      });
  }
  EXPECT_EQ(v, std::vector<int>(32, ((1 * 2 + 0) * 2 + 1) * 2 + 2));
}

TEST(Buffer, StorageIsAlignedAndExact) {
  sycl::queue q;
  sycl::buffer<char> b(sycl::range<1>(3));
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{b, h, sycl::write_only};
    h.single_task([=] { a[0] = a[1] = a[2] = 'x'; });
  });
  sycl::host_accessor a{b};
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.get_pointer()) % 128, 0u);
}

TEST(Buffer, SubBufferAndReinterpretErrors) {
  sycl::buffer<int, 2> b(sycl::range<2>(4, 8));
  sycl::buffer<int, 2> rows(b, sycl::id<2>(1, 0), sycl::range<2>(2, 8));
  EXPECT_TRUE(rows.is_sub_buffer());
  EXPECT_FALSE(b.is_sub_buffer());
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::buffer<int, 2> s(rows, sycl::id<2>(0, 0), sycl::range<2>(1, 8)); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::buffer<int, 2> s(b, sycl::id<2>(3, 0), sycl::range<2>(2, 8)); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::buffer<int, 2> s(b, sycl::id<2>(0, 4), sycl::range<2>(1, 5)); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::buffer<int, 2> s(b, sycl::id<2>(0, 0), sycl::range<2>(2, 4)); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { b.reinterpret<double, 1>(sycl::range<1>(15)); });
  auto flat = b.reinterpret<double, 1>(sycl::range<1>(16));
  EXPECT_FALSE(flat.is_sub_buffer());
  EXPECT_EQ(flat.byte_size(), b.byte_size());
  EXPECT_TRUE((rows.reinterpret<char, 1>(sycl::range<1>(64)).is_sub_buffer()));
}

// Ranged accessors: operator[] adds the offset; get_pointer is the buffer start.
TEST(Accessor, RangedAccessAndMembers) {
  sycl::queue q;
  sycl::buffer<int, 2> b(sycl::range<2>(6, 10));
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{b, h, sycl::write_only, sycl::no_init};
    h.parallel_for(b.get_range(), [=](sycl::id<2> i) { a[i] = static_cast<int>(i[0] * 100 + i[1]); });
  });
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{b, h, sycl::range<2>(2, 3), sycl::id<2>(3, 4), sycl::read_write};
    EXPECT_EQ(a.get_offset(), sycl::id<2>(3, 4));
    EXPECT_EQ(a.get_range(), sycl::range<2>(2, 3));
    EXPECT_EQ(a.size(), 6u);
    EXPECT_EQ(a.byte_size(), 6 * sizeof(int));
    h.parallel_for(a.get_range(), [=](sycl::id<2> i) {
      a[i] = -a[i];
      if (i[0] == 0 && i[1] == 0) a.get_pointer()[0] = 7777;
    });
  });
  sycl::host_accessor h{b, sycl::read_only};
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = 0; j < 10; ++j) {
      int want = static_cast<int>(i * 100 + j);
      if (i >= 3 && i < 5 && j >= 4 && j < 7) want = -want;
      if (i == 0 && j == 0) want = 7777;
      EXPECT_EQ(h[i][j], want) << i << "," << j;
    }
}

TEST(Accessor, WriteWithoutNoInitKeepsContents) {
  sycl::queue q;
  std::vector<int> v(16, 5);
  {
    sycl::buffer<int> b(v.data(), sycl::range<1>(16));
    q.submit([&](sycl::handler& h) {
      sycl::accessor a{b, h, sycl::write_only};
      h.single_task([=] { a[3] = 1; });
    });
  }
  std::vector<int> want(16, 5);
  want[3] = 1;
  EXPECT_EQ(v, want);
}

TEST(Accessor, HostTaskSeesHostPointers) {
  sycl::queue q;
  sycl::buffer<int> b(sycl::range<1>(10));
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{b, h, sycl::write_only_host_task};
    h.host_task([=] {
      int* p = a.get_pointer();
      for (int i = 0; i < 10; ++i) p[i] = i;
      a[9] = 90;
      *(a.get_multi_ptr<sycl::access::decorated::no>() + 8) = 80;
    });
  });
  sycl::host_accessor h{b};
  EXPECT_EQ(h[1], 1);
  EXPECT_EQ(h[8], 80);
  EXPECT_EQ(h[9], 90);
}

TEST(HandlerCopy, AccessorsPointersAndFill) {
  sycl::queue q;
  std::vector<float> src(100), dst(100, 0.f);
  std::iota(src.begin(), src.end(), 0.f);
  sycl::buffer<float> a(sycl::range<1>(100)), b(sycl::range<1>(100));
  sycl::buffer<float, 2> grid(sycl::range<2>(10, 10));
  q.submit([&](sycl::handler& h) { h.copy(src.data(), sycl::accessor{a, h, sycl::write_only}); });
  q.submit([&](sycl::handler& h) { h.copy(sycl::accessor{a, h, sycl::read_only}, sycl::accessor{b, h, sycl::write_only}); });
  q.submit([&](sycl::handler& h) { h.fill(sycl::accessor{grid, h, sycl::write_only}, -1.f); });
  q.submit([&](sycl::handler& h) {  // a 3x4 window of the grid from b's first elements
    sycl::accessor win{grid, h, sycl::range<2>(3, 4), sycl::id<2>(2, 5), sycl::write_only};
    sycl::accessor from{b, h, sycl::range<1>(12), sycl::read_only};
    h.copy(from, win);
  });
  q.submit([&](sycl::handler& h) { h.copy(sycl::accessor{b, h, sycl::read_only}, dst.data()); });
  q.wait();
  EXPECT_EQ(dst, src);
  sycl::host_accessor g{grid, sycl::read_only};
  for (std::size_t i = 0; i < 10; ++i)
    for (std::size_t j = 0; j < 10; ++j) {
      const bool in = i >= 2 && i < 5 && j >= 5 && j < 9;
      EXPECT_EQ(g[i][j], in ? static_cast<float>((i - 2) * 4 + (j - 5)) : -1.f) << i << "," << j;
    }
  try {
    q.submit([&](sycl::handler& h) {
      h.copy(sycl::accessor{a, h, sycl::read_only}, sycl::accessor{b, h, sycl::range<1>(99), sycl::write_only});
    });
    ADD_FAILURE();
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::errc::invalid);
    EXPECT_STREQ(e.what(), "The destination accessor size is too small to copy the memory into.");
  }
  q.submit([&](sycl::handler& h) { h.update_host(sycl::accessor{a, h, sycl::read_only}); }).wait();
}

TEST(BufferStorage, AllocationFailureAtSubmit) {
  sycl::device dev = tessal::make_device(rt_test::small_gpu(1 << 20, 1 << 19));
  sycl::queue q(dev);
  sycl::buffer<char> big(sycl::range<1>((1 << 19) + 1)), ok(sycl::range<1>(1000));
  tessal::launch_log log;
  rt_test::expect_errc(sycl::errc::memory_allocation, [&] {
    q.submit([&](sycl::handler& h) {
      sycl::accessor a{big, h, sycl::write_only};
      h.single_task([=] { a[0] = 1; });
    });
  });
  tessal::fail_next_buffer_allocations(dev, 1);
  auto use = [&] {
    q.submit([&](sycl::handler& h) {
      sycl::accessor a{ok, h, sycl::write_only};
      h.single_task([=] { a[0] = 1; });
    });
  };
  rt_test::expect_errc(sycl::errc::memory_allocation, use);
  EXPECT_EQ(log.size(), 0u);
  use();  // the next one succeeds
  q.wait();
  EXPECT_EQ(tessal::device_memory_in_use(dev), 1000u);
}

}  // namespace
