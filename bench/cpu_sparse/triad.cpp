// STREAM triad a = b + s c with OpenMP over arrays far larger than the last-level cache: the
// machine's attainable memory bandwidth, against which the bandwidth-bound routines are judged.
#include "bench.hpp"

#include <algorithm>
#include <memory>

namespace qsb {

double triad_gbs(std::size_t n, int reps) {
  // new[] leaves the pages untouched, so the parallel initialisation places them (first touch).
  std::unique_ptr<double[]> a(new double[n]), b(new double[n]), c(new double[n]);
  const auto len = static_cast<std::int64_t>(n);
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < len; ++i) a[i] = 0, b[i] = 1, c[i] = 2;
  const double s = 3;
  double best = 1e300;
  for (int r = 0; r < reps; ++r) {
    const double t0 = now_seconds();
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < len; ++i) a[i] = b[i] + s * c[i];
    best = std::min(best, now_seconds() - t0);
  }
  if (a[n / 2] != 7) return -1;  // keeps the loop and checks it ran
  return 3.0 * 8.0 * static_cast<double>(n) / best / 1e9;
}

}  // namespace qsb
