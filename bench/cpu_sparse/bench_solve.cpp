// Triangular solves with the lower triangle (diagonal included) of a square matrix: y = inv(L) x
// (table trsv) and C = inv(L) B for k right-hand sides in both layouts (table trsm), before and
// after hints and optimize.
#include "ops.hpp"
#include "ours.hpp"

#include <algorithm>

namespace qsb {

namespace {

// Number of level sets (longest dependency chain) of a lower triangle.
double count_levels(const csr& l) {
  std::vector<std::int32_t> level(static_cast<std::size_t>(l.rows), 0);
  std::int32_t most = 0;
  for (std::int32_t r = 0; r < l.rows; ++r) {
    std::int32_t lv = 0;
    for (std::int32_t k = l.row_ptr[r] - l.base; k < l.row_ptr[r + 1] - l.base; ++k) {
      const std::int32_t col = l.col[k] - l.base;
      if (col < r) lv = std::max(lv, level[col] + 1);
    }
    level[r] = lv;
    most = std::max(most, lv + 1);
  }
  return most;
}

struct solve_job {
  int k;  // 0: trsv
  bool row_major;
  std::vector<double> B, ref;
};

}  // namespace

void bench_solve(context& c, csr a, const bench_matrix& m) {
  if (a.rows != a.cols) return;
  csr l = qs::test::triangle(a, true, true);
  a = csr();
  const double levels = count_levels(l);
  std::vector<solve_job> jobs;
  std::vector<result> lines;
  auto add = [&](int k, bool row_major) {
    const std::size_t n = static_cast<std::size_t>(l.rows) * std::max(k, 1);
    jobs.push_back({k, row_major, random_vector(n, 20 + k), {}});
    lines.push_back(make_result(k == 0 ? "trsv" : "trsm",
                                k == 0 ? "lower" : "k=" + std::to_string(k) + (row_major ? " row" : " col"), m, l));
    lines.back().bytes = lines.back().matrix_bytes + 16.0 * n;
    lines.back().flops = 2.0 * l.nnz() * std::max(k, 1);
    lines.back().levels = levels;
  };
  if (c.opt.wants_op("trsv")) add(0, false);
  if (c.opt.wants_op("trsm"))
    for (int k : c.opt.full ? std::vector<int>{8, 32} : std::vector<int>{8})
      if (16.0 * k * l.rows <= 1.5e9)
        for (bool row_major : {true, false}) add(k, row_major);

  {
    our_matrix h(l);
    const auto& o = ours();
    auto run_all = [&](bool optimized) {
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        auto& j = jobs[i];
        auto* trsv = o.quor_sparse_d_trsv_i4;
        auto* trsm = o.quor_sparse_d_trsm_i4;
        if (!h || (j.k == 0 ? !trsv : !trsm)) {
          lines[i].note = h ? missing(j.k == 0 ? "trsv" : "trsm") : h.note();
          continue;
        }
        const int layout = j.row_major ? cpu_layout_row_major : cpu_layout_column_major;
        const int ld = j.row_major ? j.k : l.rows;
        std::vector<double> out(j.B.size());
        sparse_status_t s = SPARSE_STATUS_SUCCESS;
        const double t = measure(c.opt, [&] {
          s = j.k == 0 ? trsv(10, 1.0, h.get(), lower_descr, j.B.data(), out.data())
                       : trsm(10, 1.0, h.get(), lower_descr, layout, j.B.data(), j.k, ld, out.data(), ld);
          return s == SPARSE_STATUS_SUCCESS;
        });
        if (t < 0) {
          lines[i].note = status_note(j.k == 0 ? "trsv" : "trsm", s);
          continue;
        }
        (optimized ? lines[i].ours_opt : lines[i].ours) = t;
        if (j.ref.empty()) j.ref = std::move(out);
        else if (const double d = rel_diff(out.data(), j.ref.data(), out.size()); d > 1e-10)
          lines[i].note = "optimized result differs " + std::to_string(d);
      }
    };
    run_all(false);
    sparse_status_t s = SPARSE_STATUS_NOT_SUPPORTED;
    if (h && o.quor_sparse_set_sv_hint_i4 && o.quor_sparse_set_sm_hint_i4 && o.quor_sparse_optimize_i4) {
      s = SPARSE_STATUS_SUCCESS;
      for (const auto& j : jobs) {
        if (s != SPARSE_STATUS_SUCCESS) break;
        s = j.k == 0 ? o.quor_sparse_set_sv_hint_i4(h.get(), 10, lower_descr, 1000)
                     : o.quor_sparse_set_sm_hint_i4(h.get(), 10, lower_descr,
                                                    j.row_major ? cpu_layout_row_major : cpu_layout_column_major,
                                                    j.k, 1000);
      }
      if (s == SPARSE_STATUS_SUCCESS) s = o.quor_sparse_optimize_i4(h.get());
    }
    if (s == SPARSE_STATUS_SUCCESS) run_all(true);
    else if (h)
      for (auto& line : lines) line.note += (line.note.empty() ? "" : "; ") + status_note("sv/sm hint, optimize", s);
  }

  for (auto& p : c.peers) {
    if (!p->load(l, true)) continue;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      auto& j = jobs[i];
      std::vector<double> out(j.B.size());
      const double t = measure(c.opt, [&] {
        return j.k == 0 ? p->trsv(j.B.data(), out.data()) : p->trsm(j.row_major, j.k, j.B.data(), out.data());
      });
      if (t < 0) continue;
      lines[i].peers.emplace_back(p->name(), t);
      if (!j.ref.empty()) lines[i].add_diff(p->name(), rel_diff(j.ref.data(), out.data(), out.size()));
    }
    p->unload();
  }
  for (auto& line : lines) c.results.push_back(std::move(line));
}

}  // namespace qsb
