// y = op(A) x: op 10 (table mv) and op 11, 12 (table mvt), before and after hints and optimize.
#include "ops.hpp"
#include "ours.hpp"

#include <omp.h>

namespace qsb {

result make_result(const std::string& table, const std::string& variant, const bench_matrix& m, const csr& a) {
  result r;
  r.table = table;
  r.variant = variant;
  r.matrix = m.name;
  r.kind = m.kind;
  r.rows = a.rows;
  r.nnz = a.nnz();
  r.matrix_bytes = static_cast<double>(a.bytes());
  return r;
}

namespace {

// Our mv with op on h, one thread when serial; -1 with a note when the routine is absent or fails.
double our_mv(const options& opt, sparse_matrix* h, int op, const double* x, double* y, std::string& note) {
  const auto mv = ours().quor_sparse_d_mv_i4;
  if (!mv) {
    note = missing("mv");
    return -1;
  }
  sparse_status_t s = SPARSE_STATUS_SUCCESS;
  const double t = measure(opt, [&] { return (s = mv(op, 1.0, h, general_descr, x, 0.0, y)) == SPARSE_STATUS_SUCCESS; });
  if (t < 0) note = status_note("mv", s);
  return t;
}

}  // namespace

void bench_mv(context& c, csr& a, const bench_matrix& m) {
  const bool transposed = c.opt.wants_op("mvt");
  const int ops[] = {10, 11, 12};
  const int nops = transposed ? 3 : 1;
  const double vec_bytes = 8.0 * (a.rows + a.cols);
  std::vector<result> lines;
  for (int i = 0; i < nops; ++i) {
    lines.push_back(make_result(i == 0 ? "mv" : "mvt", "op " + std::to_string(ops[i]), m, a));
    lines.back().bytes = lines.back().matrix_bytes + vec_bytes;
    lines.back().flops = 2.0 * a.nnz();
  }
  const auto x = random_vector(static_cast<std::size_t>(a.cols), 1);
  const auto xt = random_vector(static_cast<std::size_t>(a.rows), 2);
  std::vector<std::vector<double>> y(nops);
  {
    our_matrix h(a);
    for (int i = 0; i < nops; ++i) {
      y[i].assign(static_cast<std::size_t>(i == 0 ? a.rows : a.cols), 0.0);
      if (!h) {
        lines[i].note = h.note();
        continue;
      }
      const double* in = i == 0 ? x.data() : xt.data();
      lines[i].ours = our_mv(c.opt, h.get(), ops[i], in, y[i].data(), lines[i].note);
      if (i > 0 && lines[i].ours >= 0 && a.nnz() >= 1e6 && a.nnz() <= 30e6) {
        // Without hints the transposed product must still use every thread: the same call on one.
        const int threads = omp_get_max_threads();
        omp_set_num_threads(1);
        std::string ignored;
        std::vector<double> tmp(y[i].size());
        lines[i].ours_serial = our_mv(c.opt, h.get(), ops[i], in, tmp.data(), ignored);
        omp_set_num_threads(threads);
      }
    }
    const auto& o = ours();
    if (h && o.quor_sparse_set_mv_hint_i4 && o.quor_sparse_optimize_i4) {
      sparse_status_t s = SPARSE_STATUS_SUCCESS;
      for (int i = 0; i < nops && s == SPARSE_STATUS_SUCCESS; ++i)
        s = o.quor_sparse_set_mv_hint_i4(h.get(), ops[i], general_descr, 1000);
      if (s == SPARSE_STATUS_SUCCESS) s = o.quor_sparse_optimize_i4(h.get());
      for (int i = 0; i < nops; ++i) {
        if (s != SPARSE_STATUS_SUCCESS) {
          lines[i].note += (lines[i].note.empty() ? "" : "; ") + status_note("hint/optimize", s);
          continue;
        }
        std::vector<double> tmp(y[i].size());
        std::string note;
        lines[i].ours_opt = our_mv(c.opt, h.get(), ops[i], i == 0 ? x.data() : xt.data(), tmp.data(), note);
        if (lines[i].ours >= 0 && lines[i].ours_opt >= 0) {
          const double d = rel_diff(tmp.data(), y[i].data(), tmp.size());
          if (d > 1e-10) lines[i].note += (lines[i].note.empty() ? "" : "; ") + std::string("optimized result differs ") + std::to_string(d);
        }
      }
    } else if (h) {
      for (auto& l : lines) l.note += missing("set_mv_hint/optimize");
    }
  }
  for (int i = 1; i < nops; ++i) lines[i].ours_base = lines[0].best_ours();

  for (auto& p : c.peers) {
    if (!p->load(a, false)) continue;
    for (int i = 0; i < nops; ++i) {
      std::vector<double> out(y[i].size());
      const double* in = i == 0 ? x.data() : xt.data();
      const double t = measure(c.opt, [&] { return p->mv(ops[i], in, out.data()); });
      if (t < 0) continue;
      lines[i].peers.emplace_back(p->name(), t);
      if (lines[i].ours >= 0) lines[i].add_diff(p->name(), rel_diff(y[i].data(), out.data(), out.size()));
    }
    p->unload();
  }
  for (auto& l : lines) c.results.push_back(std::move(l));
}

}  // namespace qsb
