// Register vectors of the explicit-SIMD extension: construction, lane access, views, masks,
// conversions and reductions, each against a plain per-lane reference.
#include <gtest/gtest.h>

#include <sycl/ext/tessal/vexa.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "rt_test_util.hpp"

namespace vx = sycl::ext::tessal::vexa;

namespace {

template <typename T, int N>
std::vector<T> lanes(const vx::simd<T, N>& v) {
  return {v.array().begin(), v.array().end()};
}

template <typename T, int N>
struct lanes_case {
  using type = T;
  static constexpr int n = N;
};

template <typename C>
class SimdArithmetic : public ::testing::Test {};

using arithmetic_cases =
    ::testing::Types<lanes_case<float, 32>, lanes_case<double, 16>, lanes_case<std::int32_t, 32>,
                     lanes_case<std::uint32_t, 8>, lanes_case<std::int64_t, 64>, lanes_case<std::uint64_t, 5>,
                     lanes_case<float, 2048>>;
TYPED_TEST_SUITE(SimdArithmetic, arithmetic_cases);

// Element-wise operators, comparisons, blends and merges against the same expression per lane.
TYPED_TEST(SimdArithmetic, LaneWiseAgainstScalar) {
  using T = typename TypeParam::type;
  constexpr int N = TypeParam::n;
  vx::simd<T, N> a(T(3), T(2));  // 3, 5, 7, ...
  vx::simd<T, N> b;
  for (int i = 0; i < N; ++i) b[i] = static_cast<T>((i * 7) % 11 + 1);

  const auto sum = a + b, diff = a - b, prod = a * T(2), quot = a / b;
  const auto less = a < b * T(2), equal = a == b;
  const auto mixed = vx::blend(less, a, b);
  auto merged = a;
  merged.merge(b, less);
  for (int i = 0; i < N; ++i) {
    const T ai = static_cast<T>(3 + 2 * i), bi = static_cast<T>((i * 7) % 11 + 1);
    ASSERT_EQ(a[i], ai);
    EXPECT_EQ(sum[i], static_cast<T>(ai + bi));
    EXPECT_EQ(diff[i], static_cast<T>(ai - bi));
    EXPECT_EQ(prod[i], static_cast<T>(ai * 2));
    EXPECT_EQ(quot[i], static_cast<T>(ai / bi));
    EXPECT_EQ(less[i], ai < bi * 2);
    EXPECT_EQ(equal[i], ai == bi);
    EXPECT_EQ(mixed[i], ai < bi * 2 ? ai : bi);
    EXPECT_EQ(merged[i], ai < bi * 2 ? bi : ai);
  }
  if constexpr (std::is_integral_v<T>) {
    const auto rem = a % b, bits = (a & b) | (a ^ T(1)), shifted = (a << T(2)) >> T(1);
    for (int i = 0; i < N; ++i) {
      const T ai = a[i], bi = b[i];
      EXPECT_EQ(rem[i], static_cast<T>(ai % bi));
      EXPECT_EQ(bits[i], static_cast<T>((ai & bi) | (ai ^ 1)));
      EXPECT_EQ(shifted[i], static_cast<T>(static_cast<T>(ai << 2) >> 1));
    }
  }
}

// Lane reads and writes at run-time lane numbers, and the checks that keep them inside the vector.
TEST(Simd, RunTimeLaneIndexing) {
  vx::simd<std::int32_t, 16> v(-1);
  for (int i = 15; i >= 0; i -= 3) v[i] = i * 10;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], (15 - i) % 3 == 0 ? i * 10 : -1);
  volatile int bad = 16;
  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)v[bad]; });
  rt_test::expect_errc(sycl::errc::kernel, [&] { v[-1] = 0; });
}

// A hash table held in a register vector, read at wrapping probe positions as the hash kernels do:
// slots (col + 17 * a) & (HASH - 1) for the probes a = 1 .. 16.
TEST(Simd, LookupAtWrappingProbes) {
  constexpr int hash = 512;
  vx::simd<std::int32_t, hash> table(-1);
  for (int s = 0; s < hash; s += 3) table[s] = s * 5;
  for (std::int32_t col : {0, 7, 500, 511, 1023, 4097}) {
    const vx::simd<std::int32_t, 16> probes = (vx::simd<std::int32_t, 16>(col + 17, 17)) & (hash - 1);
    const auto seen = table.lookup(probes);
    for (int a = 0; a < 16; ++a) {
      const int slot = (col + 17 * (a + 1)) & (hash - 1);
      EXPECT_EQ(seen[a], slot % 3 == 0 ? slot * 5 : -1) << "col " << col << " probe " << a + 1;
    }
  }
  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)table.lookup(vx::simd<std::uint32_t, 4>(510u, 1u)); });
  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)table.lookup(vx::simd<std::int64_t, 2>(std::int64_t{1} << 32)); });
}

// The register hash table of the hash work estimation: home slot col & (HASH - 1), then probes
// (col + 17 a) & (HASH - 1) read 16 at a time; the first empty-or-equal probe (find-first-set on
// the comparison mask) decides, and lane counters grow by a masked vector addition. With fewer
// distinct columns than slots the count is exact.
TEST(Simd, HashTableInRegistersCountsDistinctColumns) {
  constexpr int hash = 512, sg = 16;
  vx::simd<std::int32_t, hash> table(-1);
  vx::simd<std::int32_t, sg> counters;
  std::vector<std::int32_t> cols;
  for (int i = 0; i < 700; ++i) cols.push_back((i * 7919) % 97 * 5 + (i % 3) * 512);  // repeats; c, c + 512 collide
  std::vector<std::int32_t> distinct(cols);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  ASSERT_LT(distinct.size(), std::size_t{hash});

  const vx::simd<std::int32_t, sg> steps(17, 17);
  for (std::size_t j = 0; j < cols.size(); j += sg) {
    vx::simd_mask<sg> fresh;
    for (int lane = 0; lane < sg && j + lane < cols.size(); ++lane) {
      const std::int32_t col = cols[j + lane];
      const std::int32_t home = col & (hash - 1);
      if (table[home] == -1 || table[home] == col) {
        fresh[lane] = table[home] == -1;
        table[home] = col;
        continue;
      }
      const auto probes = (steps + col) & (hash - 1);
      const auto seen = table.lookup(probes);
      const int first = vx::find_first_set(vx::pack((seen == -1) | (seen == col)));
      if (first >= 0) {
        fresh[lane] = seen[first] == -1;
        table[probes[first]] = col;
      } else {
        fresh[lane] = true;  // no slot: counted at every occurrence
      }
    }
    counters.merge(counters + 1, fresh);
  }
  EXPECT_EQ(vx::reduce_add(counters), static_cast<std::int32_t>(distinct.size()));
}

// Strided and 2-D views read and write their lanes in place; nested views compose their strides.
TEST(Simd, ViewsReadAndWriteInPlace) {
  vx::simd<int, 24> v(0, 1);
  auto odd = v.select<12, 2>(1);
  odd += 100;
  for (int i = 0; i < 24; ++i) EXPECT_EQ(v[i], i % 2 ? i + 100 : i);
  v.select<3, 4>(2) = vx::simd<int, 3>(-5);  // lanes 2, 6, 10
  odd.select<2, 3>(1) = 7;                   // odd lanes 1 and 4, that is lanes 3 and 9
  EXPECT_EQ(v[2], -5);
  EXPECT_EQ(v[6], -5);
  EXPECT_EQ(v[10], -5);
  EXPECT_EQ(v[3], 7);
  EXPECT_EQ(v[9], 7);
  v.select<4>(20) = v.select<4>(0);  // copies values, does not rebind
  EXPECT_EQ(v[20], 0);
  EXPECT_EQ(v[22], -5);

  auto m = v.as_matrix<4, 6>();
  m.row(1) = vx::simd<int, 6>(1000, 1);
  m.column(5) = -9;
  m(3, 0) = 42;
  m.block<2, 2>(2, 1) = vx::simd<int, 4>(0, 1);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(v[6 + j], 1000 + j);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(v[r * 6 + 5], -9);
  EXPECT_EQ(v[18], 42);
  EXPECT_EQ(v[13], 0);
  EXPECT_EQ(v[14], 1);
  EXPECT_EQ(v[19], 2);
  EXPECT_EQ(v[20], 3);

  const auto& cv = v;
  const vx::simd<int, 4> col = cv.as_matrix<4, 6>().column(5);
  EXPECT_EQ(lanes(col), (std::vector<int>(4, -9)));
  const vx::simd<int, 2> pair = cv.select<2, 6>(0);
  EXPECT_EQ(pair[1], 1000);
  const auto copy = (v + 1).select<2, 6>(0);  // of a temporary: a copy, not a view
  static_assert(std::is_same_v<decltype(copy), const vx::simd<int, 2>>);
  EXPECT_EQ(copy[1], 1001);

  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)v.select<4, 2>(18); });
  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)m.block<2, 2>(3, 0); });
  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)m.row(4); });
}

TEST(SimdMask, PackingAndFirstSet) {
  vx::simd<std::uint32_t, 32> v(0u, 1u);
  const auto m = (v % 5u == 3u) | (v == 31u);  // lanes 3, 8, 13, 18, 23, 28, 31
  EXPECT_EQ(vx::pack(m), 0x90842108u);
  EXPECT_EQ(vx::first_set(m), 3);
  EXPECT_EQ(vx::find_first_set(vx::pack(m)), 3);
  EXPECT_EQ(vx::count(m), 7);
  EXPECT_TRUE(vx::any(m));
  EXPECT_FALSE(vx::all(m));
  EXPECT_EQ(vx::first_set(vx::simd_mask<32>(false)), -1);
  EXPECT_EQ(vx::find_first_set(vx::pack(vx::simd_mask<8>(false))), -1);
  EXPECT_TRUE(vx::none(!vx::simd_mask<8>(true)));

  vx::simd_mask<64> wide;
  wide[63] = true;
  wide[40] = true;
  static_assert(std::is_same_v<decltype(vx::pack(wide)), std::uint64_t>);
  EXPECT_EQ(vx::pack(wide), (std::uint64_t{1} << 63) | (std::uint64_t{1} << 40));
  EXPECT_EQ(vx::find_first_set(vx::pack(wide)), 40);
}

// The halving order is part of the contract: lane k + lane k + n/2, n = 16, 8, 4, 2, 1. The values
// are chosen so that a sequential sum rounds differently.
TEST(SimdReduce, HalvingOrderFixesRounding) {
  vx::simd<float, 32> v(1.0f);
  v[0] = 1e8f;
  v[16] = -1e8f;
  // Halving: lane 0 becomes 1e8 + -1e8 = 0 first, then the 30 ones add exactly.
  EXPECT_EQ(vx::reduce_add(v), 30.0f);
  float sequential = 0;
  for (int i = 0; i < 32; ++i) sequential += v[i];
  EXPECT_NE(sequential, 30.0f);

  // ((d0 + d4) + (d2 + d6)) + ((d1 + d5) + (d3 + d7)): the big values cancel in lane 1 first,
  // while a sequential sum loses the 1.
  const vx::simd<double, 8> d(std::array<double, 8>{0, 0x1p60, 1, 0, 0, -0x1p60, 0, 0});
  EXPECT_EQ(vx::reduce_add(d), 1.0);
  EXPECT_EQ(vx::reduce(vx::simd<int, 16>(5, -1), [](int a, int b) { return a > b ? a : b; }), 5);
  EXPECT_EQ(vx::reduce_add(vx::simd<std::int64_t, 1>(9)), 9);
}

TEST(SimdConvert, ValueConversionAndBitReinterpretation) {
  const vx::simd<float, 4> f(std::array<float, 4>{-2.75f, 0.5f, 3.99f, 1e9f});
  const auto i = vx::convert<std::int32_t>(f);
  EXPECT_EQ(lanes(i), (std::vector<std::int32_t>{-2, 0, 3, 1000000000}));

  const vx::simd<std::int64_t, 3> big(std::array<std::int64_t, 3>{(std::int64_t{5} << 32) + 7, -1, 0x7fffffff});
  const auto low = vx::convert<std::uint32_t>(big);  // modulo 2^32
  EXPECT_EQ(low[0], 7u);
  EXPECT_EQ(low[1], 0xffffffffu);
  EXPECT_EQ(low[2], 0x7fffffffu);

  const vx::simd<double, 2> d(std::array<double, 2>{1.0, -0.0});
  const auto words = vx::reinterpret<std::uint32_t>(d);
  static_assert(decltype(words)::size() == 4);
  EXPECT_EQ(lanes(words), (std::vector<std::uint32_t>{0u, 0x3ff00000u, 0u, 0x80000000u}));
  const auto back = vx::reinterpret<double>(words);
  EXPECT_EQ(back[0], 1.0);
  EXPECT_TRUE(std::signbit(back[1]));
}

TEST(SimdBits, PopcountMinMax) {
  const vx::simd<std::int32_t, 4> v(std::array<std::int32_t, 4>{0, -1, 0x00f0f001, std::numeric_limits<std::int32_t>::min()});
  EXPECT_EQ(lanes(vx::popcount(v)), (std::vector<std::int32_t>{0, 32, 9, 1}));
  const vx::simd<std::uint64_t, 2> w(std::array<std::uint64_t, 2>{~std::uint64_t{0}, 0x8000000000000001ull});
  EXPECT_EQ(lanes(vx::popcount(w)), (std::vector<std::uint64_t>{64, 2}));
  const vx::simd<double, 4> a(0.0, 1.0), b(2.0, -1.0);
  EXPECT_EQ(lanes(vx::min(a, b)), (std::vector<double>{0, 1, 0, -1}));
  EXPECT_EQ(lanes(vx::max(a, b)), (std::vector<double>{2, 1, 2, 3}));
}

}  // namespace
