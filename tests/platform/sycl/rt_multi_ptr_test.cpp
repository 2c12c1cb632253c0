// multi_ptr: address spaces, decorations, conversions and arithmetic over accessor and raw memory.
#include <type_traits>

#include "rt_test_util.hpp"

namespace {

using sycl::access::address_space;
using sycl::access::decorated;

TEST(MultiPtr, ConversionsAndArithmetic) {
  int data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  auto g = sycl::address_space_cast<address_space::global_space, decorated::no>(data);
  static_assert(std::is_same_v<decltype(g), sycl::raw_global_ptr<int>>);
  EXPECT_EQ(g.get(), data);
  EXPECT_EQ(g[3], 3);
  EXPECT_EQ(*(g + 5), 5);
  auto h = g;
  ++h;
  h += 2;
  EXPECT_EQ(h - g, 3);
  EXPECT_EQ(*h--, 3);
  EXPECT_TRUE(g < h && h != g);
  sycl::decorated_global_ptr<const int> c = g;  // to const, decorated
  EXPECT_EQ(c.get_raw(), data);
  sycl::generic_ptr<int, decorated::no> gen = g;  // any space converts to generic
  EXPECT_EQ(gen.get_decorated(), data);
  sycl::multi_ptr<void, address_space::global_space, decorated::no> v = g;
  EXPECT_EQ(v.get(), static_cast<void*>(data));
  sycl::local_ptr<int> l(data + 1);
  sycl::private_ptr<int> p(data + 2);
  EXPECT_EQ(*l + *p, 3);
  int* raw = l;  // legacy pointers convert implicitly
  EXPECT_EQ(raw, data + 1);
  sycl::global_ptr<int> null;
  EXPECT_TRUE(null == nullptr);
  EXPECT_FALSE(static_cast<bool>(null));
  g.prefetch(4);  // a hint, nothing observable
  static_assert(!std::is_convertible_v<sycl::local_ptr<int>, sycl::global_ptr<int>>);
}

TEST(MultiPtr, FromAccessors) {
  sycl::queue q;
  sycl::buffer<float> b{sycl::range<1>(16)};
  q.submit([&](sycl::handler& h) {
    sycl::accessor a{b, h, sycl::write_only, sycl::no_init};
    h.single_task([=] {
      auto mp = a.get_multi_ptr<decorated::yes>();
      static_assert(std::is_same_v<decltype(mp), sycl::decorated_global_ptr<float>>);
      sycl::global_ptr<float> gp(a);
      for (int i = 0; i < 16; ++i) mp[i] = static_cast<float>(i);
      gp[15] = -1.f;
    });
  });
  sycl::host_accessor h{b, sycl::read_only};
  EXPECT_EQ(h[3], 3.f);
  EXPECT_EQ(h[15], -1.f);
  EXPECT_EQ(h.get_multi_ptr<decorated::no>().get(), h.get_pointer());
}

}  // namespace
