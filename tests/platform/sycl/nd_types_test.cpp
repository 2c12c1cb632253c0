// vec, marray and the built-in functions, on the host and inside a kernel.
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "nd_test_util.hpp"

namespace {

template <typename T>
class NdVec : public testing::Test {};
using vec_types = testing::Types<std::int32_t, std::uint64_t, float, double>;
TYPED_TEST_SUITE(NdVec, vec_types);

// Loads and stores through multi_ptr, element-wise operators and comparisons, for every size.
template <typename T, int N>
void check_vec(sycl::queue& q) {
  SCOPED_TRACE(N);
  constexpr std::size_t blocks = 3;
  T* a = sycl::malloc_shared<T>(N * blocks, q);
  T* b = sycl::malloc_shared<T>(N * blocks, q);
  using rel = sycl::detail::nd::rel_t<T>;
  rel* lt = sycl::malloc_shared<rel>(N * blocks, q);
  for (std::size_t i = 0; i < N * blocks; ++i) a[i] = T(i % 7 + 1), b[i] = T(i % 5 + 2);
  q.parallel_for(sycl::nd_range<1>(blocks, 1), [=](sycl::nd_item<1> it) {
     const std::size_t k = it.get_global_linear_id();
     sycl::vec<T, N> x, y;
     x.load(k, sycl::address_space_cast<sycl::access::address_space::global_space, sycl::access::decorated::no>(
                   static_cast<const T*>(a)));
     y.load(k, sycl::global_ptr<T>(b));
     const sycl::vec<T, N> r = (x + y) * T(2) - x / y * y + (T(1) + x);
     r.store(k, sycl::global_ptr<T>(a));
     (x < y).store(k, sycl::global_ptr<rel>(lt));
   }).wait_and_throw();
  for (std::size_t i = 0; i < N * blocks; ++i) {
    const T x = T(i % 7 + 1), y = T(i % 5 + 2);
    EXPECT_EQ(a[i], T((x + y) * T(2) - x / y * y + (T(1) + x))) << i;
    EXPECT_EQ(lt[i], x < y ? rel(-1) : rel(0)) << i;
  }
  sycl::free(a, q);
  sycl::free(b, q);
  sycl::free(lt, q);
}

TYPED_TEST(NdVec, EverySize) {
  sycl::queue q{nd_test::gpu()};
  check_vec<TypeParam, 1>(q);
  check_vec<TypeParam, 2>(q);
  check_vec<TypeParam, 3>(q);
  check_vec<TypeParam, 4>(q);
  check_vec<TypeParam, 8>(q);
  check_vec<TypeParam, 16>(q);
}

TEST(NdVecMembers, AccessConversionAndLayout) {
  sycl::vec<int, 4> v(1, sycl::vec<int, 2>(2, 3), 4);
  EXPECT_EQ(v.x() + v.y() + v.z() + v.w(), 10);
  EXPECT_EQ((v.swizzle<3, 0>()[0]), 4);
  EXPECT_EQ(v.hi()[1], 4);
  EXPECT_EQ(v.even()[1], 3);
  v[2] = 7;
  EXPECT_EQ((v & 6)[2], 6);
  EXPECT_EQ((~v)[0], ~1);
  EXPECT_EQ((v << 2)[3], 16);
  EXPECT_EQ((v == 7)[2], -1);
  const sycl::vec<float, 4> f = v.convert<float>();
  EXPECT_EQ(f[2], 7.0f);
  EXPECT_EQ((v.as<sycl::vec<unsigned, 4>>()[2]), 7u);
  EXPECT_EQ(sizeof(sycl::vec<float, 3>), 16u);
  EXPECT_EQ(alignof(sycl::vec<double, 4>), 32u);
  EXPECT_EQ((sycl::vec<double, 3>::size()), 3u);
}

TEST(NdMarray, ComplexAndIntegerElements) {
  using z = std::complex<double>;
  sycl::marray<z, 3> a(z(1, 2), z(0, 1), z(-1, 0));
  const sycl::marray<z, 3> b(z(2, 0));
  const auto c = a * b + z(0, 1);
  EXPECT_EQ(c[0], z(2, 5));
  EXPECT_EQ(c[2], z(-2, 1));
  EXPECT_TRUE((a == a)[1]);
  a -= b;
  EXPECT_EQ(a[1], z(-2, 1));

  sycl::marray<int, 4> m(3, 1, 4, 1);
  const auto r = (m % 2) + (m << 1);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(r[2], 8);
  EXPECT_FALSE((m > 2)[1]);
  int sum = 0;
  for (int e : m) sum += e;
  EXPECT_EQ(sum, 9);
  EXPECT_EQ(sycl::max(m, 2)[3], 2);
}

TEST(NdBuiltins, ScalarsAndElementWise) {
  EXPECT_EQ(sycl::fabs(-2.5), 2.5);
  EXPECT_EQ(sycl::sqrt(16.0f), 4.0f);
  EXPECT_EQ(sycl::fma(2.0, 3.0, 1.0), 7.0);
  EXPECT_EQ(sycl::fmin(std::nan(""), 1.0), 1.0);
  EXPECT_EQ(sycl::fmax(-1.0f, -2.0f), -1.0f);
  EXPECT_EQ(sycl::min(3, -4), -4);
  EXPECT_EQ(sycl::max(3u, 4u), 4u);
  EXPECT_EQ(sycl::min(2.5, 1.5), 1.5);
  EXPECT_EQ(sycl::popcount(std::int32_t(-1)), 32);
  EXPECT_EQ(sycl::popcount(std::uint64_t(0xF0F0)), 8u);
  EXPECT_EQ(sycl::clz(std::uint32_t(1)), 31u);
  EXPECT_EQ(sycl::clz(std::int64_t(0)), 64);
  EXPECT_EQ(sycl::ctz(std::uint16_t(8)), 3);
  EXPECT_EQ(sycl::ctz(0u), 32u);
  EXPECT_EQ(sycl::abs(-7), 7);
  EXPECT_EQ(sycl::abs(std::int64_t(-9)), 9);
  EXPECT_EQ(sycl::abs(INT_MIN), INT_MIN);

  const sycl::vec<float, 4> v(-1.0f, 4.0f, -9.0f, 16.0f);
  const auto s = sycl::sqrt(sycl::fabs(v));
  EXPECT_EQ(s[2], 3.0f);
  EXPECT_EQ(sycl::fmin(v, 0.0f)[1], 0.0f);
  EXPECT_EQ(sycl::fma(v, v, v)[0], 0.0f);
  const sycl::marray<std::uint32_t, 3> u(1u, 6u, 0x80000000u);
  EXPECT_EQ(sycl::popcount(u)[1], 2u);
  EXPECT_EQ(sycl::clz(u)[2], 0u);
  EXPECT_EQ(sycl::ctz(u)[2], 31u);
  EXPECT_EQ(sycl::min(u, u)[0], 1u);
}

}  // namespace
