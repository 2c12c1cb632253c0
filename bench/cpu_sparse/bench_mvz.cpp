// Conjugate transpose where it differs from the transpose: our complex<double> mv with op 12
// against our own op 10 on the same matrix (rows "z op 12" of table mvt; no peer).
#include "ops.hpp"
#include "ours.hpp"
#include "sparse_gen.hpp"

namespace qsb {

void bench_mvz(context& c, const csr& a, const bench_matrix& m) {
  using z = std::complex<double>;
  const auto& o = ours();
  result line = make_result("mvt", "z op 12", m, a);
  line.matrix_bytes = static_cast<double>(a.row_ptr.size() * 4 + a.col.size() * 20);
  line.bytes = line.matrix_bytes + 16.0 * (a.rows + a.cols);
  line.flops = 8.0 * a.nnz();
  if (!o.quor_sparse_z_create_csr_i4 || !o.quor_sparse_z_mv_i4 || !o.quor_sparse_destroy_i4) {
    line.note = missing("z create_csr/mv");
    c.results.push_back(line);
    return;
  }
  auto b = qs::test::convert<std::int32_t, z>(a, a.base);
  for (std::size_t k = 0; k < b.val.size(); ++k) b.val[k] += z(0, qs::test::hashed_value<double>(9, 0, static_cast<std::int64_t>(k)));
  std::vector<z> x(static_cast<std::size_t>(std::max(a.rows, a.cols)), z(0.5, -0.25)), y(x.size());
  sparse_matrix* h = nullptr;
  sparse_status_t s = o.quor_sparse_z_create_csr_i4(&h, b.base, b.rows, b.cols, b.row_ptr.data(), b.row_ptr.data() + 1,
                                                    b.col.data(), b.val.data());
  if (s != SPARSE_STATUS_SUCCESS) {
    line.note = status_note("z create_csr", s);
    c.results.push_back(line);
    return;
  }
  auto time = [&](int op) {
    const double t = measure(c.opt, [&] {
      return (s = o.quor_sparse_z_mv_i4(op, z(1), h, general_descr, x.data(), z(0), y.data())) == SPARSE_STATUS_SUCCESS;
    });
    if (t < 0) line.note += status_note("z mv", s) + " ";
    return t;
  };
  const double op10 = time(10);
  line.ours = time(12);
  if (o.quor_sparse_set_mv_hint_i4 && o.quor_sparse_optimize_i4 &&
      o.quor_sparse_set_mv_hint_i4(h, 10, general_descr, 1000) == SPARSE_STATUS_SUCCESS &&
      o.quor_sparse_set_mv_hint_i4(h, 12, general_descr, 1000) == SPARSE_STATUS_SUCCESS &&
      o.quor_sparse_optimize_i4(h) == SPARSE_STATUS_SUCCESS) {
    const double op10_opt = time(10);
    line.ours_opt = time(12);
    line.ours_base = op10 < 0 ? op10_opt : op10_opt < 0 ? op10 : std::min(op10, op10_opt);
  } else {
    line.ours_base = op10;
  }
  o.quor_sparse_destroy_i4(h);
  c.results.push_back(line);
}

}  // namespace qsb
