// C = A * A (table sp2m): ours in one call (stage 90) and in two (91 then 92), against the peers.
// Every product is checked by its non-zero count and, where readable, a weighted checksum.
#include "ops.hpp"
#include "ours.hpp"

#include <cmath>

namespace qsb {

namespace {

// Multiply-adds and exact non-zeros of A * A (a marker array per thread).
void product_size(const csr& a, double& madds, double& nnz) {
  double m = 0, n = 0;
#pragma omp parallel reduction(+ : m, n)
  {
    std::vector<std::int32_t> mark(static_cast<std::size_t>(a.cols), -1);
#pragma omp for schedule(dynamic, 256)
    for (std::int32_t r = 0; r < a.rows; ++r)
      for (std::int32_t p = a.row_ptr[r] - a.base; p < a.row_ptr[r + 1] - a.base; ++p) {
        const std::int32_t k = a.col[p] - a.base;
        m += a.row_ptr[k + 1] - a.row_ptr[k];
        for (std::int32_t q = a.row_ptr[k] - a.base; q < a.row_ptr[k + 1] - a.base; ++q)
          if (mark[a.col[q] - a.base] != r) mark[a.col[q] - a.base] = r, n += 1;
      }
  }
  madds = m;
  nnz = n;
}

// Non-zeros and checksum of our product handle.
bool our_product(sparse_matrix* h, double& nnz, double& sum) {
  const auto exp = ours().quor_sparse_d_export_csr_i4;
  int base = 0;
  std::int32_t rows = 0, cols = 0, *start = nullptr, *end = nullptr, *col = nullptr;
  double* val = nullptr;
  if (!exp || exp(h, &base, &rows, &cols, &start, &end, &col, &val) != SPARSE_STATUS_SUCCESS) return false;
  nnz = 0;
  sum = 0;
  for (std::int32_t r = 0; r < rows; ++r) {
    nnz += end[r] - start[r];
    if (val)
      for (std::int32_t p = start[r] - base; p < end[r] - base; ++p) sum += val[p] * checksum_weight(r, col[p] - base);
  }
  return true;
}

}  // namespace

void bench_sp2m(context& c, csr& a, const bench_matrix& m) {
  if (a.rows != a.cols) return;
  double madds = 0, nnz_c = 0;
  product_size(a, madds, nnz_c);
  result line = make_result("sp2m", "A*A", m, a);
  line.flops = 2 * madds;
  line.note = "nnz(C) " + std::to_string(static_cast<long long>(nnz_c));
  // Ours, GraphBLAS and Eigen each hold one C at a time; 12-16 bytes per entry.
  if (nnz_c > (c.opt.full ? 160e6 : 20e6)) {
    progress("sp2m skipped on " + m.name + ": C too large");
    return;
  }
  const auto& o = ours();
  double ref_sum = 0;
  bool have_sum = false;
  {
    our_matrix h(a);
    if (!h || !o.quor_sparse_sp2m_i4) {
      line.note += "; " + (h ? missing("sp2m") : h.note());
    } else {
      sparse_matrix* C = nullptr;
      sparse_status_t s = SPARSE_STATUS_SUCCESS;
      auto release = [&] {
        if (C) o.quor_sparse_destroy_i4(C);
        C = nullptr;
      };
      auto stages = [&](std::initializer_list<int> list) {
        for (int stage : list)
          if ((s = o.quor_sparse_sp2m_i4(10, general_descr, h.get(), 10, general_descr, h.get(), stage, &C)) !=
              SPARSE_STATUS_SUCCESS)
            return false;
        return true;
      };
      line.ours = measure(c.opt, [&] { return stages({cpu_stage_full_product}); }, release, 2);
      if (line.ours < 0) line.note += "; " + status_note("sp2m 90", s);
      double n = 0;
      if (line.ours >= 0 && our_product(C, n, ref_sum)) {
        have_sum = true;
        if (n != nnz_c) line.note += "; ours nnz " + std::to_string(static_cast<long long>(n));
      }
      release();
      line.ours_opt = measure(c.opt, [&] { return stages({cpu_stage_count, cpu_stage_finalize}); }, release, 2);
      if (line.ours_opt < 0) line.note += "; " + status_note("sp2m 91+92", s);
      release();
    }
  }
  for (auto& p : c.peers) {
    if (!p->load(a, false)) continue;
    const double t = measure(c.opt, [&] { return p->sp2m(); }, [&] { p->sp2m_release(); }, 2);
    if (t >= 0) {
      line.peers.emplace_back(p->name(), t);
      if (p->sp2m_nnz() != nnz_c) line.note += std::string("; ") + p->name() + " nnz " + std::to_string(p->sp2m_nnz());
      double sum = 0;
      if (have_sum && p->sp2m_checksum(sum))
        line.add_diff(p->name(), std::abs(sum - ref_sum) / std::max(std::abs(ref_sum), 1e-300));
    }
    p->sp2m_release();
    p->unload();
  }
  c.results.push_back(std::move(line));
}

}  // namespace qsb
