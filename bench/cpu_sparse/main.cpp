// cpu_sparse_bench: our CPU sparse library against Eigen, librsb and GraphBLAS on generated and
// Matrix Market matrices, with a STREAM triad of the same run as the bandwidth reference.
//
//   cpu_sparse_bench [--full] [--ops mv,mvt,mm,trsv,trsm,sp2m] [--kinds stencil27,lap5,banded,random,rmat,files]
//                    [--peers eigen,rsb,graphblas] [--max-nnz N] [--min-time S] [--matrices DIR]
//                    [--snapshot FILE]   (the report so far, rewritten after each matrix)
//
// The default (quick) scale runs in about a minute: matrices up to ~20 M non-zeros for mv (~2 M
// for the other operations). --full goes up to ~200 M non-zeros (2.4 GB of CSR data), ~20 M for mm
// and sp2m, and more right-hand sides.
#include "bench.hpp"
#include "ops.hpp"
#include "ours.hpp"
#include "peers.hpp"

#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#ifndef QSB_MATRICES_DIR
#define QSB_MATRICES_DIR "../shared/matrices"
#endif

namespace {

using namespace qsb;

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

[[noreturn]] void usage(const char* msg) {
  std::fprintf(stderr,
               "%s\nusage: cpu_sparse_bench [--full] [--ops LIST] [--kinds LIST] [--peers LIST] [--max-nnz N]\n"
               "                        [--min-time SECONDS] [--matrices DIR] [--snapshot FILE]\n"
               "  ops:   mv,mvt,mm,trsv,trsm,sp2m\n  kinds: stencil27,lap5,banded,random,rmat,files\n"
               "  peers: eigen,rsb,graphblas\n",
               msg);
  std::exit(2);
}

options parse(int argc, char** argv) {
  options o;
  o.ops = {"mv", "mvt", "mm", "trsv", "trsm", "sp2m"};
  o.kinds = {"stencil27", "lap5", "banded", "random", "rmat", "files"};
  o.peers = {"eigen", "rsb", "graphblas"};
  o.matrices_dir = QSB_MATRICES_DIR;
  o.min_time = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value after " + a).c_str());
      return argv[++i];
    };
    if (a == "--full") o.full = true;
    else if (a == "--quick") o.full = false;
    else if (a == "--ops") o.ops = split(value());
    else if (a == "--kinds") o.kinds = split(value());
    else if (a == "--peers") o.peers = split(value());
    else if (a == "--max-nnz") o.max_nnz = std::atof(value().c_str());
    else if (a == "--min-time") o.min_time = std::atof(value().c_str());
    else if (a == "--matrices") o.matrices_dir = value();
    else if (a == "--snapshot") o.snapshot = value();
    else usage(("unknown option " + a).c_str());
  }
  // at least 0.2 s per measurement: shorter ones let one preempted thread decide a threaded ratio
  if (o.min_time < 0) o.min_time = o.full ? 0.3 : 0.2;
  return o;
}

// Last-level cache in MiB as the kernel reports it (glibc's sysconf misreads it in some VMs).
double l3_mib() {
  std::ifstream f("/sys/devices/system/cpu/cpu0/cache/index3/size");
  double kib = 0;
  if (f >> kib) return kib / 1024;
  return static_cast<double>(sysconf(_SC_LEVEL3_CACHE_SIZE)) / (1 << 20);
}

// One-minute load average: other work on the machine skews every figure of the run.
std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string one;
  f >> one;
  return one.empty() ? "?" : one;
}

void print_header(const options& o) {
  std::printf("cpu_sparse_bench (%s scale): %d OpenMP threads, L3 %.0f MiB, load average %s\n",
              o.full ? "full" : "quick", omp_get_max_threads(), l3_mib(), load_average().c_str());
  std::printf("times: best of the repetitions of each measurement (>= 2 or 3 and >= %.2f s); "
              "peer/us = peer time / our time (> 1: ours faster)\n",
              o.min_time);
  std::string absent;
#define QSB_CHECK(name) \
  if (!ours().name) absent += std::string(absent.empty() ? "" : ", ") + #name;
  QSB_OUR_ROUTINES(QSB_CHECK)
#undef QSB_CHECK
  std::printf("our routines missing: %s\n", absent.empty() ? "none" : absent.c_str());
  std::string peers;
  for (const auto& p : available_peers()) peers += " " + p;
  std::printf("peers built in:%s\n", peers.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const options opt = parse(argc, argv);
  print_header(opt);
  std::fflush(stdout);
  const std::size_t triad_n = std::size_t(1) << (opt.full ? 26 : 25);
  const double triad_start = triad_gbs(triad_n, 20);
  progress("triad " + std::to_string(triad_start) + " GB/s");

  auto peers = make_peers(opt);
  std::vector<result> results;
  context ctx{opt, peers, results};
  for (const auto& m : make_suite(opt)) {
    auto runs = [&](const std::string& op) {
      return opt.wants_op(op) && m.nnz_estimate <= nnz_limit(opt, op) &&
             (m.square || op == "mv" || op == "mvt" || op == "mm") &&
             !(m.kind == "files" && (op == "trsv" || op == "trsm"));
    };
    const bool mv = runs("mv") || runs("mvt"), mm = runs("mm"), solve = runs("trsv") || runs("trsm"),
               sp2m = runs("sp2m");
    if (!mv && !mm && !solve && !sp2m) continue;
    progress("building " + m.name);
    csr a;
    try {
      a = m.make();
    } catch (const std::exception& e) {
      progress("skipped " + m.name + ": " + e.what());
      continue;
    }
    if (mv) progress("mv " + m.name), bench_mv(ctx, a, m);
    if (runs("mvt") && m.nnz_estimate <= nnz_limit(opt, "mvz")) progress("mv complex " + m.name), bench_mvz(ctx, a, m);
    if (mm) progress("mm " + m.name), bench_mm(ctx, a, m);
    if (sp2m) progress("sp2m " + m.name), bench_sp2m(ctx, a, m);
    // Last: the solves need only the lower triangle, and the full matrix is freed meanwhile.
    if (solve) progress("trsv/trsm " + m.name), bench_solve(ctx, std::move(a), m);
    if (!opt.snapshot.empty())
      if (std::FILE* f = std::fopen(opt.snapshot.c_str(), "w")) {
        std::fprintf(f, "partial report, up to %s; triad at the start %.1f GB/s\n", m.name.c_str(), triad_start);
        print_report(f, results, triad_start);
        std::fclose(f);
      }
  }
  const double triad_end = triad_gbs(triad_n, 20);
  const double triad = std::max(triad_start, triad_end);
  std::printf("\nSTREAM triad (3 x %zu MiB arrays): %.1f GB/s at the start, %.1f GB/s at the end; reference %.1f GB/s"
              " (load average now %s)\n",
              triad_n * 8 >> 20, triad_start, triad_end, triad, load_average().c_str());
  print_report(stdout, results, triad);
  return 0;
}
