// The report: one table per operation (times in ms, ratios peer time / our time, so > 1 means we
// are faster), then the verdict on each speed target.
#include "bench.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace qsb {

namespace {

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}
std::string ms(double t) { return t < 0 ? "-" : fmt(t < 1e-3 ? "%.4f" : t < 0.1 ? "%.3f" : "%.1f", t * 1e3); }
std::string ratio(double num, double den) { return num < 0 || den <= 0 ? "-" : fmt("%.2f", num / den); }
std::string gbs(double bytes, double t) { return t <= 0 || bytes <= 0 ? "-" : fmt("%.1f", bytes / t / 1e9); }
std::string pct(double part) { return part < 0 ? "-" : fmt("%.0f%%", part * 100); }
std::string count(double v) {
  return v >= 1e6 ? fmt("%.1fM", v / 1e6) : v >= 1e4 ? fmt("%.0fk", v / 1e3) : fmt("%.0f", v);
}

struct column {
  std::string head;
  int width;
  std::function<std::string(const result&)> cell;
};

// The time peers are compared with in each table.
double ours_for(const result& r) {
  if (r.table == "sp2m") return r.ours;
  if (r.table == "trsv" || r.table == "trsm" || r.table == "mvt") return r.ours_opt >= 0 ? r.ours_opt : r.ours;
  return r.best_ours();
}

void print_table(std::FILE* out, const std::string& table, const std::string& title, std::vector<column> cols,
                 const std::vector<result>& results) {
  std::vector<const result*> rows;
  std::vector<std::string> peers;
  for (const auto& r : results) {
    if (r.table != table) continue;
    rows.push_back(&r);
    for (const auto& p : r.peers)
      if (std::find(peers.begin(), peers.end(), p.first) == peers.end()) peers.push_back(p.first);
  }
  if (rows.empty()) return;
  std::vector<column> all = {
      {"matrix", -20, [](const result& r) { return r.matrix; }},
      {"variant", -9, [](const result& r) { return r.variant; }},
      {"rows", 7, [](const result& r) { return count(r.rows); }},
      {"nnz", 7, [](const result& r) { return count(r.nnz); }},
      {"MB", 7, [](const result& r) { return fmt("%.1f", r.matrix_bytes / 1e6); }}};
  all.insert(all.end(), cols.begin(), cols.end());
  for (const auto& p : peers) {
    all.push_back({p + " ms", 10, [p](const result& r) { return ms(r.peer(p)); }});
    all.push_back({p + "/us", static_cast<int>(p.size()) + 3, [p](const result& r) { return ratio(r.peer(p), ours_for(r)); }});
  }
  all.push_back({"diff", 8, [](const result& r) { return r.max_diff < 0 ? "-" : fmt("%.0e", r.max_diff); }});
  all.push_back({"note", -1, [](const result& r) { return r.note; }});
  std::fprintf(out, "\n== %s\n", title.c_str());
  for (const auto& c : all) std::fprintf(out, "%*s ", c.width, c.head.c_str());
  std::fprintf(out, "\n");
  for (const auto* r : rows) {
    for (const auto& c : all) std::fprintf(out, "%*s ", c.width, c.cell(*r).c_str());
    std::fprintf(out, "\n");
  }
}

struct verdict {
  int pass = 0, fail = 0;
  std::string worst;
  double worst_value = 1e300;
  void add(bool ok, double value, const std::string& what) {
    ok ? ++pass : ++fail;
    if (value < worst_value) worst_value = value, worst = what;
  }
  void print(std::FILE* out, const std::string& target, const std::string& value_name) const {
    if (pass + fail == 0) {
      std::fprintf(out, "[n/a ] %s: not measured in this run\n", target.c_str());
      return;
    }
    std::fprintf(out, "[%s] %s: %d of %d; lowest %s %.2f (%s)\n", fail ? "FAIL" : "PASS", target.c_str(), pass,
                pass + fail, value_name.c_str(), worst_value, worst.c_str());
  }
};

std::string where(const result& r) { return r.matrix + (r.variant.empty() ? "" : " " + r.variant); }

void print_targets(std::FILE* out, const std::vector<result>& results, double triad) {
  std::fprintf(out, "\n== Speed targets (ratios: peer time / our time unless stated)\n");
  verdict big, peers_mv, hint, parallel, mm, solve_wide, solve_chain, gb, eigen_sp2m;
  for (const auto& r : results) {
    const double us = ours_for(r);
    if (us < 0) continue;
    if (r.table == "mv") {
      const double frac = r.bytes / us / 1e9 / triad;
      if ((r.kind == "stencil27" || r.kind == "lap5" || r.kind == "banded") && r.matrix_bytes >= 2e9)
        big.add(frac >= 0.8, frac, where(r));
      for (const auto& [name, t] : r.peers) peers_mv.add(t >= us, t / us, where(r) + " vs " + name);
    }
    if (r.table == "mvt") {
      if (r.ours_opt >= 0 && r.ours_base >= 0) hint.add(r.ours_base / r.ours_opt >= 0.6, r.ours_base / r.ours_opt, where(r));
      if (r.ours >= 0 && r.ours_serial >= 0 && r.nnz >= 1e6)
        parallel.add(r.ours_serial / r.ours >= 2, r.ours_serial / r.ours, where(r));
    }
    if (r.table == "mm") {
      const auto k = std::stoi(r.variant.substr(2));
      if (k >= 8 && k <= 64)
        for (const auto& [name, t] : r.peers) mm.add(t > us, t / us, where(r) + " vs " + name);
    }
    if ((r.table == "trsv" || r.table == "trsm") && r.levels > 0) {
      const double t = r.peer("eigen");
      if (t < 0) continue;
      if (r.rows / r.levels >= 64) solve_wide.add(t > us, t / us, where(r));
      else solve_chain.add(t / us >= 1 / 1.1, t / us, where(r));
    }
    if (r.table == "sp2m") {
      if (const double t = r.peer("graphblas"); t >= 0) gb.add(t / us >= 0.8, t / us, where(r));
      if (const double t = r.peer("eigen"); t >= 0) eigen_sp2m.add(t > us, t / us, where(r));
    }
  }
  big.print(out, "mv op 10, stencil/banded >= 2 GB: >= 80% of triad", "fraction of triad");
  peers_mv.print(out, "mv op 10, every matrix: at least as fast as Eigen and librsb", "ratio");
  hint.print(out, "mv op 11/12 after hint + optimize: >= 60% of the op-10 rate", "rate / op-10 rate");
  parallel.print(out, "mv op 11/12 without hint: parallel (>= 2x one thread, >= 1M nnz)", "speedup over one thread");
  mm.print(out, "mm, 8..64 right-hand sides, both layouts: faster than librsb and Eigen", "ratio");
  solve_wide.print(out, "trsv/trsm after optimize, wide levels (rows/levels >= 64): faster than Eigen", "ratio");
  solve_chain.print(out, "trsv/trsm after optimize, chain-like: within 10% of Eigen", "ratio");
  gb.print(out, "sp2m: >= 0.8x GraphBLAS GrB_mxm (plus-times)", "ratio");
  eigen_sp2m.print(out, "sp2m: faster than Eigen", "ratio");
}

}  // namespace

void print_report(std::FILE* out, const std::vector<result>& results, double triad) {
  auto pct_triad = [triad](const result& r, double t) { return t <= 0 ? "-" : pct(r.bytes / t / 1e9 / triad); };
  print_table(out, "mv", "mv: y = A x (op 10), double, 32-bit CSR; GB/s over values + columns + row pointers + x + y;"
              " peers against the faster of ms and +opt ms",
              {{"ms", 9, [](const result& r) { return ms(r.ours); }},
               {"GB/s", 6, [](const result& r) { return gbs(r.bytes, r.ours); }},
               {"triad", 5, [=](const result& r) { return pct_triad(r, r.ours); }},
               {"+opt ms", 9, [](const result& r) { return ms(r.ours_opt); }},
               {"GB/s", 6, [](const result& r) { return gbs(r.bytes, r.ours_opt); }},
               {"triad", 5, [=](const result& r) { return pct_triad(r, r.ours_opt); }}},
              results);
  print_table(out, "mvt", "mvt: y = op(A) x, op 11 and 12; 'op10%' is the rate against our best op-10 rate",
              {{"ms", 9, [](const result& r) { return ms(r.ours); }},
               {"op10%", 5, [](const result& r) { return r.ours < 0 ? "-" : pct(r.ours_base / r.ours); }},
               {"1thr x", 6, [](const result& r) { return ratio(r.ours_serial, r.ours); }},
               {"+opt ms", 9, [](const result& r) { return ms(r.ours_opt); }},
               {"op10%", 5, [](const result& r) { return r.ours_opt < 0 ? "-" : pct(r.ours_base / r.ours_opt); }},
               {"GB/s", 6, [](const result& r) { return gbs(r.bytes, ours_for(r)); }},
               {"triad", 5, [=](const result& r) { return pct_triad(r, ours_for(r)); }}},
              results);
  print_table(out, "mm", "mm: C = A B, k right-hand sides, row- or column-major; GB/s over A + B + C; peers against the faster"
              " of ms and +opt ms",
              {{"ms", 9, [](const result& r) { return ms(r.ours); }},
               {"+opt ms", 9, [](const result& r) { return ms(r.ours_opt); }},
               {"GB/s", 6, [](const result& r) { return gbs(r.bytes, r.best_ours()); }},
               {"triad", 5, [=](const result& r) { return pct_triad(r, r.best_ours()); }},
               {"GF/s", 6, [](const result& r) { return gbs(r.flops, r.best_ours()); }}},
              results);
  for (const char* t : {"trsv", "trsm"})
    print_table(out, t, std::string(t) + ": lower triangle with diagonal; '+opt' after hint and optimize (level sets), which the"
                " peers and targets are judged against; GB/s over L + right-hand sides + solutions",
                {{"levels", 8, [](const result& r) { return count(r.levels); }},
                 {"width", 7, [](const result& r) { return count(r.rows / r.levels); }},
                 {"ms", 9, [](const result& r) { return ms(r.ours); }},
                 {"+opt ms", 9, [](const result& r) { return ms(r.ours_opt); }},
                 {"GB/s", 6, [](const result& r) { return gbs(r.bytes, ours_for(r)); }},
                 {"triad", 5, [=](const result& r) { return pct_triad(r, ours_for(r)); }}},
                results);
  print_table(out, "sp2m", "sp2m: C = A A; 'ms' one call (stage 90), '91+92' count then finalize",
              {{"ms", 9, [](const result& r) { return ms(r.ours); }},
               {"GF/s", 6, [](const result& r) { return gbs(r.flops, r.ours); }},
               {"91+92", 9, [](const result& r) { return ms(r.ours_opt); }}},
              results);
  print_targets(out, results, triad);
}

}  // namespace qsb
