// Shared pieces of cpu_sparse_bench: options, timing, result records.
#pragma once

#include "sparse_csr.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qsb {

using csr = qs::test::csr_matrix<std::int32_t, double>;

struct options {
  std::vector<std::string> ops;    // mv, mvt, mm, trsv, trsm, sp2m
  std::vector<std::string> kinds;  // stencil27, lap5, banded, random, rmat, files
  std::vector<std::string> peers;  // eigen, rsb, graphblas
  bool full = false;
  double max_nnz = 0;              // 0: the scale's own limits
  double min_time = 0.2;           // seconds of repetitions per measurement
  std::string matrices_dir;
  std::string snapshot;            // file for the report so far, rewritten after each matrix
  bool wants_op(const std::string& op) const;
  bool wants_kind(const std::string& kind) const;
  bool wants_peer(const std::string& peer) const;
};

// A matrix of the run: built on demand (the large ones are built only when an op wants them).
struct bench_matrix {
  std::string name, kind;
  double nnz_estimate = 0;
  bool square = true;
  std::function<csr()> make;
};

// One measured line: our time and each peer's on one operation and matrix (seconds; < 0: not run).
struct result {
  std::string table;    // report table: "mv", "mvt", "mm", "trsv", "trsm", "sp2m"
  std::string variant;  // "op 11", "k=8 row", ...
  std::string matrix, kind;
  double rows = 0, nnz = 0, matrix_bytes = 0;
  double bytes = 0;     // bytes moved once (GB/s); 0: no bandwidth figure
  double flops = 0;     // multiply-adds x 2 (GFlop/s); 0: none
  double ours = -1;     // main figure
  double ours_opt = -1; // after hints and optimize, where the table has that column
  double ours_base = -1;  // mvt: our best op-10 time on the same matrix
  double ours_serial = -1;  // the "ours" call on one thread (mvt without hint)
  double levels = -1;       // trsv/trsm: level sets of the triangle
  std::string note;     // why something was skipped, or a fact (levels, nnz of C)
  std::vector<std::pair<std::string, double>> peers;
  double max_diff = -1; // largest relative difference to a peer's result
  double peer(const std::string& name) const;
  // Records the relative difference of a peer's result to ours; a large one is named in the note.
  void add_diff(const std::string& peer, double diff);
  double best_ours() const;  // the faster of ours and ours_opt
};

// Best time of run() over repetitions: one untimed warm-up, then at least `min_reps` timed calls
// and at least opt.min_time seconds in all. reset() runs untimed before each call. Returns -1 as
// soon as run() returns false.
double measure(const options& opt, const std::function<bool()>& run, const std::function<void()>& reset = {},
               int min_reps = 3);

double now_seconds();

// Relative difference max|a - b| / max(max|b|, tiny) over n values.
double rel_diff(const double* a, const double* b, std::size_t n);

// Vector of n values in [-1, 1), hashed from seed, filled in parallel.
std::vector<double> random_vector(std::size_t n, std::uint64_t seed);

// Weight of entry (row, col) in an order-independent checksum of a sparse result.
double checksum_weight(std::int64_t row, std::int64_t col);

// Progress lines on stderr (the report goes to stdout).
void progress(const std::string& text);

}  // namespace qsb
