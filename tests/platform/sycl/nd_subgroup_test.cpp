// Sub-group collectives over every value type, sub-group sizes 8, 16 and 32, full and partial
// sub-groups, checked against the sub-group mapping computed on the host.
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "nd_test_util.hpp"

namespace {

enum field : int {
  bcast_leader, bcast_lane3, sum, mn, mx, bits_or, bits_xor, bits_and, excl, excl_init, incl, incl_init, preds,
  select, shl1, shl3, shr2, xor5, field_count
};

template <typename T>
T value_of(std::size_t group, std::size_t lid) {
  const long v = long((lid * 7 + group * 3) % 11);
  return std::is_unsigned_v<T> ? T(v) : T(v - 5);
}

template <typename T>
void run_case(std::size_t sg, std::size_t wg) {
  SCOPED_TRACE("sub-group " + std::to_string(sg) + ", work-group " + std::to_string(wg));
  sycl::queue q{nd_test::gpu({.max_wg = 1024, .sub_groups = {8, 16, 32}, .default_sg = sg})};
  constexpr std::size_t groups = 3;
  const std::size_t n = wg * groups;
  auto* out = sycl::malloc_shared<T>(n * field_count, q);
  q.parallel_for(sycl::nd_range<1>(n, wg), [=](sycl::nd_item<1> it) {
     const sycl::sub_group s = it.get_sub_group();
     const T v = value_of<T>(it.get_group_linear_id(), it.get_local_linear_id());
     T* o = out + it.get_global_linear_id() * field_count;
     const std::uint32_t lane = s.get_local_linear_id(), range = s.get_local_linear_range();
     o[bcast_leader] = sycl::group_broadcast(s, v);
     o[bcast_lane3] = range > 3 ? sycl::group_broadcast(s, v, 3u) : T(0);
     o[sum] = sycl::reduce_over_group(s, v, sycl::plus<T>());
     o[mn] = sycl::reduce_over_group(s, v, sycl::minimum<>());
     o[mx] = sycl::reduce_over_group(s, v, T(0), sycl::maximum<T>());
     if constexpr (std::is_integral_v<T>) {
       o[bits_or] = sycl::reduce_over_group(s, v, sycl::bit_or<T>());
       o[bits_xor] = sycl::reduce_over_group(s, v, sycl::bit_xor<T>());
       o[bits_and] = sycl::exclusive_scan_over_group(s, v, sycl::bit_and<T>());
     }
     o[excl] = sycl::exclusive_scan_over_group(s, v, sycl::plus<T>());
     o[excl_init] = sycl::exclusive_scan_over_group(s, v, T(2), sycl::plus<T>());
     o[incl] = sycl::inclusive_scan_over_group(s, v, sycl::plus<T>());
     o[incl_init] = sycl::inclusive_scan_over_group(s, v, sycl::maximum<T>(), T(1));
     o[preds] = T(sycl::any_of_group(s, v == T(3)) + 2 * sycl::all_of_group(s, v, [](T x) { return x != T(4); }) +
                  4 * sycl::none_of_group(s, lane >= range));
     o[select] = sycl::select_from_group(s, v, sycl::id<1>((lane * 5 + 1) % range));
     o[shl1] = sycl::shift_group_left(s, v);
     o[shl3] = sycl::shift_group_left(s, v, 3);
     o[shr2] = sycl::shift_group_right(s, v, 2);
     o[xor5] = sycl::permute_group_by_xor(s, v, 5);
   }).wait_and_throw();

  for (std::size_t g = 0; g < groups; ++g) {
    for (std::size_t first = 0; first < wg; first += sg) {
      const std::size_t k = std::min(sg, wg - first);
      std::vector<T> v(k);
      for (std::size_t i = 0; i < k; ++i) v[i] = value_of<T>(g, first + i);
      T s = 0, m = v[0], x = v[0], bo = 0, bx = 0, ba = T(-1), ex = 0, exi = 2, in = 0, ini = 1;
      for (auto e : v) {
        m = std::min(m, e), x = std::max(x, e);
        if constexpr (std::is_integral_v<T>) bo |= e, bx ^= e;
      }
      const bool any3 = std::count(v.begin(), v.end(), T(3)) > 0;
      const bool no4 = std::count(v.begin(), v.end(), T(4)) == 0;
      for (std::size_t i = 0; i < k; ++i) s += v[i];
      for (std::size_t i = 0; i < k; ++i) {
        SCOPED_TRACE("group " + std::to_string(g) + " lane " + std::to_string(first + i));
        const T* o = out + (g * wg + first + i) * field_count;
        in += v[i];
        ini = std::max(ini, v[i]);
        EXPECT_EQ(o[bcast_leader], v[0]);
        if (k > 3) {
          EXPECT_EQ(o[bcast_lane3], v[3]);
        }
        EXPECT_EQ(o[sum], s);
        EXPECT_EQ(o[mn], m);
        EXPECT_EQ(o[mx], std::max(T(0), x));
        if constexpr (std::is_integral_v<T>) {
          EXPECT_EQ(o[bits_or], bo);
          EXPECT_EQ(o[bits_xor], bx);
          EXPECT_EQ(o[bits_and], ba);
          ba &= v[i];
        }
        EXPECT_EQ(o[excl], ex);
        EXPECT_EQ(o[excl_init], exi);
        EXPECT_EQ(o[incl], in);
        EXPECT_EQ(o[incl_init], ini);
        EXPECT_EQ(o[preds], T(any3 + 2 * no4 + 4));
        EXPECT_EQ(o[select], v[(i * 5 + 1) % k]);
        if (i + 1 < k) {
          EXPECT_EQ(o[shl1], v[i + 1]);
        }
        if (i + 3 < k) {
          EXPECT_EQ(o[shl3], v[i + 3]);
        }
        if (i >= 2) {
          EXPECT_EQ(o[shr2], v[i - 2]);
        }
        if ((i ^ 5) < k) {
          EXPECT_EQ(o[xor5], v[i ^ 5]);
        }
        ex += v[i];
        exi += v[i];
      }
    }
  }
  sycl::free(out, q);
}

template <typename T>
class NdSubGroup : public testing::Test {};
using value_types = testing::Types<signed char, unsigned char, short, unsigned short, int, unsigned, long, unsigned long,
                                   long long, unsigned long long, float, double>;
TYPED_TEST_SUITE(NdSubGroup, value_types);

TYPED_TEST(NdSubGroup, EveryCollective) {
  for (std::size_t sg : {8u, 16u, 32u}) {
    run_case<TypeParam>(sg, 4 * sg);      // whole sub-groups
    run_case<TypeParam>(sg, 3 * sg + 5);  // a partial last sub-group
  }
}

// Broadcast, select and the shifts move any trivially copyable value.
struct triple {
  std::int16_t a;
  double b;
  char c;
};

TEST(NdSubGroupShuffle, AnyTriviallyCopyableType) {
  sycl::queue q{nd_test::gpu({.default_sg = 16})};
  constexpr std::size_t n = 64;
  auto* z = sycl::malloc_shared<std::complex<double>>(n, q);
  auto* t = sycl::malloc_shared<triple>(n, q);
  q.parallel_for(sycl::nd_range<1>(n, 32), [=](sycl::nd_item<1> it) {
     const auto s = it.get_sub_group();
     const std::size_t i = it.get_global_linear_id();
     const std::complex<double> mine(double(i), -double(i));
     z[i] = sycl::shift_group_left(s, mine, 1) + sycl::group_broadcast(s, mine, 2u);
     t[i] = sycl::select_from_group(s, triple{std::int16_t(i), 0.5 * double(i), char('a' + i % 26)},
                                    sycl::id<1>(15 - s.get_local_linear_id()));
   }).wait_and_throw();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t base = i / 16 * 16, lane = i % 16;
    if (lane < 15) {
      EXPECT_EQ(z[i], std::complex<double>(double(i + 1 + base + 2), -double(i + 1 + base + 2)));
    }
    const std::size_t src = base + 15 - lane;
    EXPECT_EQ(t[i].a, std::int16_t(src));
    EXPECT_EQ(t[i].b, 0.5 * double(src));
    EXPECT_EQ(t[i].c, char('a' + src % 26));
  }
  sycl::free(z, q);
  sycl::free(t, q);
}

}  // namespace
