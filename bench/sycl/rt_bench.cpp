// Runtime figures: submit-and-wait latency of empty commands, and a stream triad with
// parallel_for(range) against the same loop under OpenMP.
#include <omp.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

template <typename F>
double best_of(int reps, F&& f) {  // seconds
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    auto t0 = clk::now();
    f();
    best = std::min(best, std::chrono::duration<double>(clk::now() - t0).count());
  }
  return best;
}

template <typename F>
double latency_us(F&& submit_and_wait) {
  constexpr int iters = 20000;
  for (int i = 0; i < 1000; ++i) submit_and_wait();
  std::vector<double> t(5);
  for (auto& x : t) {
    auto t0 = clk::now();
    for (int i = 0; i < iters; ++i) submit_and_wait();
    x = std::chrono::duration<double, std::micro>(clk::now() - t0).count() / iters;
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  sycl::queue q{sycl::cpu_selector_v};
  const double st = latency_us([&] { q.single_task([] {}).wait(); });
  const double ht = latency_us([&] { q.submit([](sycl::handler& h) { h.host_task([] {}); }).wait(); });
  std::printf("submit+wait empty single_task: %.2f us (target < 20)\n", st);
  std::printf("submit+wait empty host_task:   %.2f us (target < 20)\n", ht);

  constexpr std::size_t n = std::size_t(1) << 26;
  double* a = sycl::malloc_shared<double>(n, q);
  double* b = sycl::malloc_shared<double>(n, q);
  double* c = sycl::malloc_shared<double>(n, q);
  const double s = 3.0;
#pragma omp parallel for
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = 0.0;
    b[i] = 1.0;
    c[i] = 2.0;
  }
  const double t_omp = best_of(10, [&] {
#pragma omp parallel for
    for (std::size_t i = 0; i < n; ++i) a[i] = b[i] + s * c[i];
  });
  const double t_sycl = best_of(10, [&] {
    q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { a[i] = b[i] + s * c[i]; }).wait();
  });
  const double gb = 3.0 * n * sizeof(double) / 1e9;
  std::printf("triad 2^26 doubles: OpenMP %.2f ms (%.1f GB/s, %d threads), parallel_for %.2f ms (%.1f GB/s): "
              "ratio %.2f (target <= 1.2)\n",
              t_omp * 1e3, gb / t_omp, omp_get_max_threads(), t_sycl * 1e3, gb / t_sycl, t_sycl / t_omp);
  bool ok = true;
  for (std::size_t i = 0; i < n; i += 4097) ok &= a[i] == 7.0;
  sycl::free(a, q);
  sycl::free(b, q);
  sycl::free(c, q);
  return ok ? 0 : 1;
}
