// nd_range figures: a work-group reduction against an OpenMP reduction, an nd_range kernel with
// no barrier against the same parallel_for(range), and the cost of one barrier per work-item.
//
//   bench_sycl_nd_bench [reduction] [triad] [barrier] [--repetitions=N]
//
// Runs the named parts (all by default) N times (default 1) and prints each run and, for N > 1,
// the medians: on a machine shared with other work single runs vary widely.
#include <omp.h>
#include <time.h>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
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

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

constexpr std::size_t wg = 256;

// Each work-item sums 32 elements strided by the group size, then the group combines its partial
// sums in local memory with a barrier per step; one atomic add per group gives the total. Without
// `combine` the barrier steps are left out (the total is then wrong): the time of the sums alone.
double group_reduce(sycl::queue& q, const double* x, std::size_t n, double* total, bool combine = true) {
  constexpr std::size_t per_item = 32;
  *total = 0.0;
  q.submit([&](sycl::handler& h) {
     sycl::local_accessor<double, 1> part(sycl::range<1>(wg), h);
     h.parallel_for(sycl::nd_range<1>(n / per_item, wg), [=](sycl::nd_item<1> it) {
       const std::size_t l = it.get_local_id(0);
       const double* base = x + it.get_group(0) * wg * per_item + l;
       double s = 0.0;
       for (std::size_t k = 0; k < per_item; ++k) s += base[k * wg];
       part[l] = s;
       for (std::size_t step = combine ? wg / 2 : 0; step > 0; step /= 2) {
         sycl::group_barrier(it.get_group());
         if (l < step) part[l] += part[l + step];
       }
       if (l == 0)
         sycl::atomic_ref<double, sycl::memory_order::relaxed, sycl::memory_scope::device>(*total).fetch_add(part[0]);
     });
   }).wait_and_throw();
  return *total;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t k = v.size();
  return k % 2 ? v[k / 2] : 0.5 * (v[k / 2 - 1] + v[k / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 1;
  std::vector<std::string> parts;
  for (int a = 1; a < argc; ++a) {
    if (std::strncmp(argv[a], "--repetitions=", 14) == 0) repetitions = std::max(1, std::atoi(argv[a] + 14));
    else parts.emplace_back(argv[a]);
  }
  auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  std::vector<double> red_ratio, triad_ratio, barrier_wall, barrier_cpu;

  sycl::queue q{sycl::gpu_selector_v};
  const int threads = omp_get_max_threads();
  // The barrier part alone needs little memory.
  const bool large = wanted("reduction") || wanted("triad");
  const std::size_t n = large ? std::size_t(1) << 26 : (std::size_t(threads) << 14) + 256;
  double* x = sycl::malloc_shared<double>(n, q);
  double* y = sycl::malloc_shared<double>(n, q);
  double* z = sycl::malloc_shared<double>(n, q);
  double* total = sycl::malloc_shared<double>(1, q);
#pragma omp parallel for
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = double(i % 1000) * 0.5;
    y[i] = 1.0;
    z[i] = 2.0;
  }

  for (int rep = 0; rep < repetitions; ++rep) {
    if (wanted("reduction")) {
      // 1. Work-group reduction against OpenMP.
      double omp_sum = 0.0;
      const double t_omp = best_of(7, [&] {
        double s = 0.0;
#pragma omp parallel for reduction(+ : s)
        for (std::size_t i = 0; i < n; ++i) s += x[i];
        omp_sum = s;
      });
      double nd_sum = 0.0;
      const double t_red = best_of(7, [&] { nd_sum = group_reduce(q, x, n, total); });
      const double t_sums = best_of(7, [&] { group_reduce(q, x, n, total, false); });
      red_ratio.push_back(t_red / t_omp);
      std::printf("reduction of 2^26 doubles: nd_range %.2f ms, OpenMP %.2f ms, ratio %.2f (target < 3), |diff| %.3g; "
                  "the same kernel without its barrier steps %.2f ms\n",
                  t_red * 1e3, t_omp * 1e3, t_red / t_omp, std::fabs(nd_sum - omp_sum) / omp_sum, t_sums * 1e3);
    }
    if (wanted("triad")) {
      // 2. No-barrier nd_range against parallel_for(range): a triad.
      const double s = 3.0;
      const double t_range = best_of(7, [&] {
        q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { x[i] = y[i] + s * z[i]; }).wait();
      });
      const double t_nd = best_of(7, [&] {
        q.parallel_for(sycl::nd_range<1>(n, wg), [=](sycl::nd_item<1> it) {
           const std::size_t i = it.get_global_id(0);
           x[i] = y[i] + s * z[i];
         }).wait();
      });
      triad_ratio.push_back(t_nd / t_range);
      std::printf("triad over 2^26 doubles: nd_range %.2f ms, range %.2f ms, ratio %.2f (target < 1.5)\n", t_nd * 1e3,
                  t_range * 1e3, t_nd / t_range);
    }
    if (wanted("barrier")) {
      // 3. Barrier cost: groups of 256 items crossing many barriers, against the same kernel without
      // them; the difference per barrier and work-item, in thread time (wall time times workers, and
      // the process's CPU time, which is the fairer figure on a machine shared with other work).
      constexpr int barriers = 200;
      const std::size_t groups = 64 * std::size_t(threads);
      const std::size_t items = groups * wg;
      auto run = [&](bool with_barrier) {
        q.parallel_for(sycl::nd_range<1>(items, wg), [=](sycl::nd_item<1> it) {
           double acc = 0.0;
           for (int b = 0; b < barriers; ++b) {
             acc += y[it.get_global_id(0) + b];
             if (with_barrier) sycl::group_barrier(it.get_group());
           }
           z[it.get_global_id(0)] = acc;
         }).wait();
      };
      constexpr int reps = 5;
      auto cpu_of = [&](bool with_barrier) {
        const double c0 = cpu_seconds();
        for (int r = 0; r < reps; ++r) run(with_barrier);
        return (cpu_seconds() - c0) / reps;
      };
      const double t_with = best_of(reps, [&] { run(true); });
      const double t_without = best_of(reps, [&] { run(false); });
      const double c_with = cpu_of(true), c_without = cpu_of(false);
      const double per = 1e9 / (double(items) * barriers);
      const std::size_t workers = sycl::detail::worker_count();
      barrier_wall.push_back((t_with - t_without) * per * double(workers));
      barrier_cpu.push_back((c_with - c_without) * per);
      std::printf("barrier: %.1f ns per work-item and barrier by wall time x %zu workers, %.1f ns by CPU time "
                  "(target < 30)\n",
                  (t_with - t_without) * per * double(workers), workers, (c_with - c_without) * per);
    }
  }
  if (repetitions > 1) {
    std::printf("medians of %d runs:", repetitions);
    if (!red_ratio.empty()) std::printf(" reduction ratio %.2f;", median(red_ratio));
    if (!triad_ratio.empty()) std::printf(" triad ratio %.2f;", median(triad_ratio));
    if (!barrier_cpu.empty())
      std::printf(" barrier %.1f ns (wall x workers), %.1f ns (CPU time);", median(barrier_wall), median(barrier_cpu));
    std::printf("\n");
  }

  sycl::free(x, q);
  sycl::free(y, q);
  sycl::free(z, q);
  sycl::free(total, q);
}
