#include "common.hpp"

#include "sparse_gen.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace qsb {

namespace {
bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
}  // namespace

bool options::wants_op(const std::string& op) const { return contains(ops, op); }
bool options::wants_kind(const std::string& kind) const { return contains(kinds, kind); }
bool options::wants_peer(const std::string& peer) const { return contains(peers, peer); }

double result::peer(const std::string& name) const {
  for (const auto& [n, t] : peers)
    if (n == name) return t;
  return -1;
}

void result::add_diff(const std::string& peer, double diff) {
  max_diff = std::max(max_diff, diff);
  if (diff > 1e-8) note += (note.empty() ? "" : "; ") + peer + " differs " + std::to_string(diff);
}

double result::best_ours() const {
  if (ours < 0) return ours_opt;
  if (ours_opt < 0) return ours;
  return std::min(ours, ours_opt);
}

double now_seconds() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double measure(const options& opt, const std::function<bool()>& run, const std::function<void()>& reset,
               int min_reps) {
  if (reset) reset();
  if (!run()) return -1;
  double best = 1e300, total = 0;
  for (int rep = 0; rep < min_reps || (total < opt.min_time && rep < 10000); ++rep) {
    if (reset) reset();
    const double t0 = now_seconds();
    const bool ok = run();
    const double t = now_seconds() - t0;
    if (!ok) return -1;
    best = std::min(best, t);
    total += t;
  }
  return best;
}

double rel_diff(const double* a, const double* b, std::size_t n) {
  double diff = 0, scale = 1e-300;
  for (std::size_t i = 0; i < n; ++i) {
    diff = std::max(diff, std::abs(a[i] - b[i]));
    scale = std::max(scale, std::abs(b[i]));
  }
  return diff / scale;
}

std::vector<double> random_vector(std::size_t n, std::uint64_t seed) {
  std::vector<double> v(n);
  const auto len = static_cast<std::int64_t>(n);
#pragma omp parallel for schedule(static)
  for (std::int64_t i = 0; i < len; ++i) v[i] = qs::test::unit_value(qs::test::hash3(seed, 3, static_cast<std::uint64_t>(i)));
  return v;
}

double checksum_weight(std::int64_t row, std::int64_t col) {
  return qs::test::unit_value(qs::test::hash3(77, static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(col)));
}

void progress(const std::string& text) {
  static const double start = now_seconds();
  std::cerr << "  .. " << static_cast<int>(now_seconds() - start) << " s: " << text << std::endl;
}

}  // namespace qsb
