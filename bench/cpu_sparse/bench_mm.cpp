// C = A B for k dense right-hand sides, both layouts (table mm).
#include "ops.hpp"
#include "ours.hpp"

namespace qsb {

void bench_mm(context& c, csr& a, const bench_matrix& m) {
  const std::vector<int> ks = c.opt.full ? std::vector<int>{8, 16, 32, 64} : std::vector<int>{8, 64};
  struct job {
    int k;
    bool row_major;
    std::vector<double> B, C;
  };
  std::vector<job> jobs;
  std::vector<result> lines;
  for (int k : ks) {
    // B and C together stay within about 1.5 GB.
    if (8.0 * k * (a.rows + a.cols) > 1.5e9) continue;
    for (bool row_major : {true, false}) {
      jobs.push_back({k, row_major, random_vector(static_cast<std::size_t>(a.cols) * k, 10 + k), {}});
      jobs.back().C.assign(static_cast<std::size_t>(a.rows) * k, 0.0);
      lines.push_back(make_result("mm", "k=" + std::to_string(k) + (row_major ? " row" : " col"), m, a));
      lines.back().bytes = lines.back().matrix_bytes + 8.0 * k * (a.rows + a.cols);
      lines.back().flops = 2.0 * a.nnz() * k;
    }
  }
  {
    our_matrix h(a);
    const auto& o = ours();
    auto run_all = [&](bool optimized) {
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        auto& j = jobs[i];
        if (!h || !o.quor_sparse_d_mm_i4) {
          lines[i].note = h ? missing("mm") : h.note();
          continue;
        }
        const int layout = j.row_major ? cpu_layout_row_major : cpu_layout_column_major;
        const int ldb = j.row_major ? j.k : a.cols, ldc = j.row_major ? j.k : a.rows;
        std::vector<double> out(j.C.size());
        sparse_status_t s = SPARSE_STATUS_SUCCESS;
        const double t = measure(c.opt, [&] {
          return (s = o.quor_sparse_d_mm_i4(10, 1.0, h.get(), general_descr, layout, j.B.data(), j.k, ldb, 0.0,
                                            out.data(), ldc)) == SPARSE_STATUS_SUCCESS;
        });
        if (t < 0) lines[i].note = status_note("mm", s);
        if (optimized) {
          lines[i].ours_opt = t;
        } else {
          lines[i].ours = t;
          j.C = std::move(out);
        }
      }
    };
    run_all(false);
    if (h && o.quor_sparse_set_mv_hint_i4 && o.quor_sparse_optimize_i4 &&
        o.quor_sparse_set_mv_hint_i4(h.get(), 10, general_descr, 1000) == SPARSE_STATUS_SUCCESS &&
        o.quor_sparse_optimize_i4(h.get()) == SPARSE_STATUS_SUCCESS)
      run_all(true);
  }
  for (auto& p : c.peers) {
    if (!p->load(a, false)) continue;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      auto& j = jobs[i];
      std::vector<double> out(j.C.size());
      const double t = measure(c.opt, [&] { return p->mm(j.row_major, j.k, j.B.data(), out.data()); });
      if (t < 0) continue;
      lines[i].peers.emplace_back(p->name(), t);
      if (lines[i].ours >= 0) lines[i].add_diff(p->name(), rel_diff(j.C.data(), out.data(), out.size()));
    }
    p->unload();
  }
  for (auto& l : lines) c.results.push_back(std::move(l));
}

}  // namespace qsb
