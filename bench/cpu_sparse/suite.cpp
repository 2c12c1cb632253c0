// The matrices: generated kinds at sizes from in-cache (about 0.1 M non-zeros) to about 200 M
// non-zeros (2.4 GB of CSR data), and the Matrix Market files of the shared folder.
#include "bench.hpp"
#include "mtx.hpp"
#include "sparse_gen.hpp"

#include <algorithm>
#include <filesystem>

namespace qsb {

double nnz_limit(const options& opt, const std::string& op) {
  // quick: ~20 M non-zeros for mv, ~2 M for the rest; full: ~200 M, ~20 M for mm and sp2m.
  const bool mv = op == "mv" || op == "mvt", heavy = op == "mm" || op == "sp2m" || op == "mvz";
  double limit = opt.full ? (heavy ? 25e6 : 250e6) : (mv ? 25e6 : 2.5e6);
  if (opt.max_nnz > 0) limit = std::min(limit, opt.max_nnz);
  return limit;
}

namespace {

using qs::test::gen_options;
const gen_options gen{1, 0, true, true};  // square kinds carry a dominant diagonal for the solves

std::string cube(int n, const char* dims) { return std::to_string(n) + dims; }

}  // namespace

std::vector<bench_matrix> make_suite(const options& opt) {
  std::vector<bench_matrix> s;
  if (opt.wants_kind("stencil27"))
    for (int n : {16, 40, 90, 195})
      s.push_back({"stencil27 " + cube(n, "^3"), "stencil27", 27.0 * n * n * n, true,
                   [n] { return qs::test::stencil27_3d<std::int32_t, double>(n, n, n, gen); }});
  if (opt.wants_kind("lap5"))
    for (int n : {150, 700, 2000, 6300})
      s.push_back({"lap5 " + cube(n, "^2"), "lap5", 5.0 * n * n, true,
                   [n] { return qs::test::laplacian5_2d<std::int32_t, double>(n, n, gen); }});
  if (opt.wants_kind("banded"))
    for (int n : {5000, 100000, 1000000, 9500000})
      s.push_back({"banded " + std::to_string(n) + " w21", "banded", 21.0 * n, true,
                   [n] { return qs::test::banded<std::int32_t, double>(n, 10, 10, gen); }});
  if (opt.wants_kind("random"))
    for (int n : {8192, 131072, 1250000, 12500000})
      s.push_back({"random " + std::to_string(n) + " k16", "random", 17.0 * n, true,
                   [n] { return qs::test::random_sparse<std::int32_t, double>(n, n, 16, gen); }});
  if (opt.wants_kind("rmat"))
    for (int scale : {13, 17, 20, 23})
      s.push_back({"rmat s" + std::to_string(scale) + " e16", "rmat", 16.0 * (1 << scale), true,
                   [scale] { return qs::test::rmat<std::int32_t, double>(scale, 16, gen); }});
  if (opt.wants_kind("files") && std::filesystem::is_directory(opt.matrices_dir)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(opt.matrices_dir))
      if (e.path().extension() == ".mtx") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      const auto info = qs::test::read_mtx_info(f.string());
      qs::test::mtx_options mo;
      mo.real_part = true;  // complex files: the real part, for the double-precision runs
      s.push_back({"file " + f.stem().string(), "files", static_cast<double>(info.entries), info.rows == info.cols,
                   [p = f.string(), mo] { return qs::test::read_mtx_csr<std::int32_t, double>(p, mo); }});
    }
  }
  return s;
}

}  // namespace qsb
