// Global-memory operations of the explicit-SIMD extension, in pointer and surface form, against a
// scalar reference. Pointer arrays are exact-size heap allocations and buffer storage is too, so
// under ASan any access past an end (an inactive lane that reads, a partial block that overruns)
// is reported. The surface form is exercised here through host accessors, which satisfy the same
// interface as device accessors; the kernel tests use device accessors.
#include <gtest/gtest.h>

#include <sycl/ext/tessal/vexa.hpp>
#include <sycl/sycl.hpp>

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "rt_test_util.hpp"

namespace vx = sycl::ext::tessal::vexa;

namespace {

template <typename T>
T pattern(std::size_t i, int seed) { return static_cast<T>((i * 37 + seed) % 101); }

// An array of `len` elements and the calls of one form on it; positions count elements.
template <typename T>
struct pointer_form {
  static constexpr const char* name = "pointer";
  std::unique_ptr<T[]> a;
  pointer_form(std::size_t len, int seed) : a(new T[len]) {
    for (std::size_t i = 0; i < len; ++i) a[i] = pattern<T>(i, seed);
  }
  T at(std::size_t i) const { return a[i]; }
  template <int N, typename... M> auto load(std::size_t i, const M&... m) { return vx::block_load<T, N>(a.get() + i, m...); }
  template <int N, typename... M> void store(std::size_t i, const vx::simd<T, N>& v, const M&... m) {
    vx::block_store<T, N>(a.get() + i, v, m...);
  }
  template <int N, int G, typename... M> auto gather(const vx::offsets<N>& off, const M&... m) {
    return vx::gather<T, N, G>(a.get(), off, m...);
  }
  template <int N, int G, typename... M> void scatter(const vx::offsets<N>& off, const vx::simd<T, N * G>& v, const M&... m) {
    vx::scatter<T, N, G>(a.get(), off, v, m...);
  }
};

template <typename T>
struct surface_form {
  static constexpr const char* name = "surface";
  sycl::buffer<T, 1> buf;
  sycl::host_accessor<T, 1> acc;
  surface_form(std::size_t len, int seed) : buf(sycl::range<1>(len)), acc(buf) {
    for (std::size_t i = 0; i < len; ++i) acc[i] = pattern<T>(i, seed);
  }
  T at(std::size_t i) const { return acc[i]; }
  static std::uint32_t bytes(std::size_t i) { return static_cast<std::uint32_t>(i * sizeof(T)); }
  template <int N, typename... M> auto load(std::size_t i, const M&... m) { return vx::block_load<T, N>(acc, bytes(i), m...); }
  template <int N, typename... M> void store(std::size_t i, const vx::simd<T, N>& v, const M&... m) {
    vx::block_store<T, N>(acc, bytes(i), v, m...);
  }
  template <int N, int G, typename... M> auto gather(const vx::offsets<N>& off, const M&... m) {
    return vx::gather<T, N, G>(acc, off, m...);
  }
  template <int N, int G, typename... M> void scatter(const vx::offsets<N>& off, const vx::simd<T, N * G>& v, const M&... m) {
    vx::scatter<T, N, G>(acc, off, v, m...);
  }
};

template <typename T, int N, template <typename> class F>
struct memory_case {
  using type = T;
  using form = F<T>;
  static constexpr int n = N;
};

template <typename C>
class Memory : public ::testing::Test {};

using memory_cases = ::testing::Types<
    memory_case<float, 32, pointer_form>, memory_case<double, 16, pointer_form>,
    memory_case<std::int32_t, 8, pointer_form>, memory_case<std::uint32_t, 32, pointer_form>,
    memory_case<std::int64_t, 32, pointer_form>, memory_case<std::uint64_t, 4, pointer_form>,
    memory_case<float, 32, surface_form>, memory_case<double, 16, surface_form>,
    memory_case<std::int32_t, 8, surface_form>, memory_case<std::uint64_t, 32, surface_form>>;
TYPED_TEST_SUITE(Memory, memory_cases);

// Full blocks at element (not block) alignment, and the partial block at the end of an array
// through a masked load and store whose inactive lanes never touch memory.
TYPED_TEST(Memory, BlocksAndPartialBlockAtArrayEnd) {
  using T = typename TypeParam::type;
  constexpr int N = TypeParam::n;
  const std::size_t len = 3 * N + 3;
  typename TypeParam::form src(len, 1), dst(len, 2);

  const auto full = src.template load<N>(1);
  dst.template store<N>(1, full);
  for (int i = 0; i < N; ++i) EXPECT_EQ(dst.at(1 + i), src.at(1 + i));

  const std::size_t tail = 2 * N + 1;  // N + 2 elements remain: a block from here overruns
  const int remain = static_cast<int>(len - tail - N);
  const std::size_t last = tail + N;
  const vx::simd_mask<N> m = vx::simd<int, N>(0, 1) < remain;
  const auto kept = src.template load<N>(last, m, vx::simd<T, N>(T(77)));
  const auto zeroed = src.template load<N>(last, m);
  dst.template store<N>(last, kept + T(1), m);
  for (int i = 0; i < N; ++i) {
    EXPECT_EQ(kept[i], i < remain ? src.at(last + i) : T(77));
    EXPECT_EQ(zeroed[i], i < remain ? src.at(last + i) : T(0));
  }
  for (std::size_t i = last; i < len; ++i) EXPECT_EQ(dst.at(i), static_cast<T>(src.at(i) + T(1)));
  for (std::size_t i = 1 + N; i < last; ++i) EXPECT_EQ(dst.at(i), pattern<T>(i, 2));
}

// Gathers and scatters by byte offsets, one element or G = 4 consecutive elements per lane,
// masked with pass-through or zero; inactive lanes read and write nothing.
TYPED_TEST(Memory, GatherScatterByByteOffsets) {
  using T = typename TypeParam::type;
  constexpr int N = TypeParam::n;
  constexpr int G = 4;
  const std::size_t len = 7 * N + G;
  typename TypeParam::form src(len, 3), dst(len, 4);

  std::vector<std::size_t> pos(N);
  vx::offsets<N> off;
  vx::simd_mask<N> m;
  for (int k = 0; k < N; ++k) {
    pos[k] = (static_cast<std::size_t>(k) * 5 + 3) % (len - G + 1);
    off[k] = static_cast<std::uint32_t>(pos[k] * sizeof(T));
    m[k] = k % 3 != 1;
  }
  const auto one = src.template gather<N, 1>(off);
  const auto one_masked = src.template gather<N, 1>(off, m, vx::simd<T, N>(T(9)));
  const auto groups = src.template gather<N, G>(off, m);
  for (int k = 0; k < N; ++k) {
    EXPECT_EQ(one[k], src.at(pos[k]));
    EXPECT_EQ(one_masked[k], m[k] ? src.at(pos[k]) : T(9));
    for (int e = 0; e < G; ++e) EXPECT_EQ(groups[k * G + e], m[k] ? src.at(pos[k] + e) : T(0));
  }

  // Lanes 7 elements apart, so that the G-element groups do not overlap.
  const vx::offsets<N> spread(0u, static_cast<std::uint32_t>(7 * sizeof(T)));
  dst.template scatter<N, G>(spread, groups + T(1), m);
  for (std::size_t i = 0; i < len; ++i) {
    const std::size_t k = i / 7, e = i % 7;
    const bool written = k < static_cast<std::size_t>(N) && e < G && m[static_cast<int>(k)];
    EXPECT_EQ(dst.at(i), written ? static_cast<T>(groups[static_cast<int>(k * G + e)] + T(1)) : pattern<T>(i, 4)) << i;
  }
}

TEST(MemoryOrder, ScatterToOneElementKeepsHighestActiveLane) {
  std::vector<std::int32_t> a(4, -1);
  vx::simd_mask<8> m(true);
  m[7] = false;
  vx::scatter(a.data(), vx::offsets<8>(4u), vx::simd<std::int32_t, 8>(10, 1), m);
  EXPECT_EQ(a[1], 16);
  EXPECT_EQ(a[0], -1);
}

// One lane of one 32-bit word, as the buffer kernels read and write single elements; on a buffer
// of doubles the surface is addressed by bytes, so it reads the doubles' 32-bit halves.
TEST(MemoryOrder, OneLaneWordInBothForms) {
  std::vector<std::uint32_t> a{5, 6, 7};
  EXPECT_EQ(vx::gather(a.data(), vx::offsets<1>(8u))[0], 7u);
  vx::scatter(a.data(), vx::offsets<1>(4u), vx::simd<std::uint32_t, 1>(42u));
  EXPECT_EQ(a, (std::vector<std::uint32_t>{5, 42, 7}));

  sycl::buffer<double, 1> b(sycl::range<1>(2));
  sycl::host_accessor<double, 1> h(b);
  h[0] = 1.0;
  h[1] = -2.0;
  EXPECT_EQ((vx::gather<std::uint32_t, 1>(h, vx::offsets<1>(12u))[0]), 0xc0000000u);
  vx::scatter<std::uint32_t, 1>(h, vx::offsets<1>(4u), vx::simd<std::uint32_t, 1>(0x40000000u));
  EXPECT_EQ(h[0], 2.0);
}

// Offsets of 2^31 and above lie past the base: they are added unsigned, never sign-extended.
TEST(MemoryOrder, HighByteOffsetsAreUnsigned) {
  const std::size_t span = (std::size_t{1} << 31) + (std::size_t{1} << 16);
  void* mem = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* base = static_cast<std::uint32_t*>(mem);
  const std::uint32_t high = 0x80000000u + 64;
  base[high / 4] = 123;
  const vx::offsets<2> off(std::array<std::uint32_t, 2>{high, 0xfffffff0u});
  const auto got = vx::gather(base, off, vx::simd_mask<2>(std::array<bool, 2>{true, false}));
  EXPECT_EQ(got[0], 123u);
  EXPECT_EQ(got[1], 0u);
  vx::scatter(base, vx::offsets<1>(high + 4), vx::simd<std::uint32_t, 1>(789u));
  EXPECT_EQ(base[high / 4 + 1], 789u);
  munmap(mem, span);
}

// Prefetches never fault and never read: they may name addresses past the end of an array.
TEST(MemoryOrder, PrefetchPastTheEndIsHarmless) {
  std::unique_ptr<double[]> a(new double[3]{1, 2, 3});
  vx::prefetch<double, 64, vx::cache_hint::cached, vx::cache_hint::uncached>(a.get() + 2);
  vx::prefetch<double, 16>(a.get(), vx::offsets<16>(0u, 4096u), vx::simd_mask<16>(true));
  sycl::buffer<double, 1> b(a.get(), sycl::range<1>(3));
  sycl::host_accessor<double, 1> h(b);
  vx::prefetch<double, 32, vx::cache_hint::streaming, vx::cache_hint::cached>(h, 16u);
  vx::prefetch<double, 8>(h, vx::offsets<8>(0u, 0x10000000u), vx::simd_mask<8>(true));
  EXPECT_EQ(h[2], 3.0);
}

// A surface access with any active byte outside the accessor's region is a fault; inactive
// lanes are not checked. Offsets of 2^31 and above are past the end, not before the start.
TEST(SurfaceBounds, AccessOutsideTheRegionFaults) {
  sycl::buffer<float, 1> b(sycl::range<1>(40));
  {
    sycl::host_accessor<float, 1> h(b);
    rt_test::expect_errc(sycl::errc::kernel, [&] { (void)vx::block_load<float, 16>(h, 25 * 4); });
    rt_test::expect_errc(sycl::errc::kernel, [&] { (void)vx::block_load<float, 2>(h, 4 * 39 + 2); });
    rt_test::expect_errc(sycl::errc::kernel, [&] { vx::block_store<float, 16>(h, 0x80000000u, vx::simd<float, 16>()); });
    vx::offsets<4> off(0u, 4u);
    off[3] = 0xfffffffcu;
    rt_test::expect_errc(sycl::errc::kernel, [&] { (void)vx::gather<float, 4>(h, off); });
    vx::simd_mask<4> m(true);
    m[3] = false;
    EXPECT_EQ((vx::gather<float, 4>(h, off, m)[3]), 0.0f);
    rt_test::expect_errc(sycl::errc::kernel, [&] { (void)vx::gather<float, 4, 2>(h, vx::offsets<4>(4u, 76u), m); });  // lane 2: bytes 156 to 163
  }
  // A ranged accessor: offsets still count from the start of the buffer, and only its region
  // [10, 20) may be touched.
  sycl::host_accessor<float, 1> part(b, sycl::range<1>(10), sycl::id<1>(10));
  (void)vx::block_load<float, 10>(part, 40);
  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)vx::block_load<float, 2>(part, 36); });
  rt_test::expect_errc(sycl::errc::kernel, [&] { (void)vx::block_load<float, 1>(part, 80); });
}

}  // namespace
