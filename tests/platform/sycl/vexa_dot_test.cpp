// A small explicit-SIMD kernel written the way the library writes its kernels: each work-item is
// one thread that walks B blocks of 32 lanes with block loads, takes the ragged end with a masked
// gather by 32-bit byte offsets, reduces its lanes by halving and writes one partial sum. One
// kernel body serves USM pointers and buffer surfaces through a small access layer.
#include <gtest/gtest.h>

#include <sycl/ext/tessal/vexa.hpp>
#include <sycl/sycl.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "rt_test_util.hpp"

namespace vx = sycl::ext::tessal::vexa;

namespace {

constexpr int lanes = 32;      // vector width
constexpr int blocks = 4;      // blocks of 32 elements per work-item
constexpr std::size_t per_item = lanes * blocks;

using vx::cache_hint;

// Element j of an array through a USM pointer, or through a buffer surface at byte j * sizeof(T).
template <typename T>
struct usm_array {
  const T* p;
  vx::simd<T, lanes> block(std::size_t j) const { return vx::block_load<T, lanes, cache_hint::cached, cache_hint::uncached>(p + j); }
  void prefetch(std::size_t j) const { vx::prefetch<T, lanes, cache_hint::cached, cache_hint::uncached>(p + j); }
  vx::simd<T, lanes> gather(const vx::offsets<lanes>& off, const vx::simd_mask<lanes>& m) const {
    return vx::gather(p, off, m);
  }
};
template <typename T, typename Acc>
struct surface_array {
  Acc a;
  vx::simd<T, lanes> block(std::size_t j) const {
    return vx::block_load<T, lanes, cache_hint::cached, cache_hint::uncached>(a, static_cast<std::uint32_t>(j * sizeof(T)));
  }
  void prefetch(std::size_t j) const { vx::prefetch<T, lanes>(a, static_cast<std::uint32_t>(j * sizeof(T))); }
  vx::simd<T, lanes> gather(const vx::offsets<lanes>& off, const vx::simd_mask<lanes>& m) const {
    return vx::gather<T, lanes>(a, off, m);
  }
};

// Work-item w: elements w * per_item up to per_item of them, below n.
template <typename T, typename X>
T partial_dot(std::size_t w, std::size_t n, const X& x, const X& y) {
  const std::size_t first = w * per_item, end = std::min(n, first + per_item);
  vx::simd<T, lanes> acc;
  std::size_t j = first;
  for (; j + lanes <= end; j += lanes) {
    x.prefetch(j + lanes);
    y.prefetch(j + lanes);
    acc += x.block(j) * y.block(j);
  }
  if (j < end) {
    const vx::simd<std::uint32_t, lanes> pos(static_cast<std::uint32_t>(j), 1u);
    const auto active = pos < static_cast<std::uint32_t>(end);
    const auto off = pos * static_cast<std::uint32_t>(sizeof(T));
    acc += x.gather(off, active) * y.gather(off, active);
  }
  return vx::reduce_add(acc);
}

// The USM kernel as a named function object, the buffer kernel below as a lambda.
template <typename T>
struct dot_usm {
  const T* x;
  const T* y;
  T* partial;
  std::size_t n;
  void operator()(sycl::item<1> it) const {
    partial[it.get_id(0)] = partial_dot<T>(it.get_id(0), n, usm_array<T>{x}, usm_array<T>{y});
  }
};
template <typename T> class dot_buf;

template <typename T>
class ExplicitSimdDot : public ::testing::Test {};
using value_types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ExplicitSimdDot, value_types);

template <typename T>
void check_dot(const std::vector<T>& x, const std::vector<T>& y, const std::vector<T>& partial) {
  double ref = 0, mag = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    ref += double(x[i]) * double(y[i]);
    mag += std::abs(double(x[i]) * double(y[i]));
  }
  double got = 0;
  for (T p : partial) got += p;
  EXPECT_NEAR(got, ref, 4 * std::numeric_limits<T>::epsilon() * (per_item + partial.size()) * (mag + 1))
      << "n = " << x.size();
}

TYPED_TEST(ExplicitSimdDot, UsmAndBufferFormsAgreeWithReference) {
  using T = TypeParam;
  sycl::queue q{sycl::gpu_selector_v};
  for (std::size_t n : {0, 1, 31, 32, 33, 127, 128, 129, 1000, 4099}) {
    std::vector<T> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = T(std::sin(0.37 * double(i))) * T(3);
      y[i] = T((i * 7) % 19) / T(5) - T(1.5);
    }
    const std::size_t items = (n + per_item - 1) / per_item;

    // USM: exact-size device allocations, so a read past n shows under ASan.
    T* dx = sycl::malloc_device<T>(std::max<std::size_t>(n, 1), q);
    T* dy = sycl::malloc_device<T>(std::max<std::size_t>(n, 1), q);
    T* dp = sycl::malloc_device<T>(std::max<std::size_t>(items, 1), q);
    if (n) {
      q.copy(x.data(), dx, n);
      q.copy(y.data(), dy, n);
    }
    q.wait();
    q.parallel_for(sycl::range<1>(items), vx::kernel(dot_usm<T>{dx, dy, dp, n})).wait_and_throw();
    std::vector<T> partial(items);
    if (items) q.copy(dp, partial.data(), items).wait();
    check_dot(x, y, partial);

    // Buffers: the same body through surfaces; the partial sum leaves by a one-lane scatter.
    std::vector<T> partial_buf(items, T(-7));
    {
      sycl::buffer<T, 1> bx(x.data(), sycl::range<1>(std::max<std::size_t>(n, 1)));
      sycl::buffer<T, 1> by(y.data(), sycl::range<1>(std::max<std::size_t>(n, 1)));
      sycl::buffer<T, 1> bp(partial_buf.data(), sycl::range<1>(std::max<std::size_t>(items, 1)));
      q.submit([&](sycl::handler& h) {
        sycl::accessor ax{bx, h, sycl::read_only};
        sycl::accessor ay{by, h, sycl::read_only};
        sycl::accessor ap{bp, h, sycl::read_write};
        using A = decltype(ax);
        h.parallel_for<dot_buf<T>>(sycl::range<1>(items), vx::kernel([=](sycl::item<1> it) {
          const std::uint32_t w = static_cast<std::uint32_t>(it.get_id(0));
          const T s = partial_dot<T>(w, n, surface_array<T, A>{ax}, surface_array<T, A>{ay});
          vx::scatter<T, 1>(ap, vx::offsets<1>(w * std::uint32_t(sizeof(T))), vx::simd<T, 1>(s));
        }));
      });
    }
    EXPECT_EQ(partial_buf, partial) << "n = " << n;  // one body, one order: identical sums
    sycl::free(dx, q);
    sycl::free(dy, q);
    sycl::free(dp, q);
  }
}

}  // namespace
