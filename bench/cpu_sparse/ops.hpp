// The measured operations. Each runs ours first (on a handle over the matrix's arrays), then every
// peer in turn on its own copy, freeing each copy before the next, and appends result lines.
#pragma once

#include "common.hpp"
#include "peers.hpp"

#include <memory>
#include <vector>

namespace qsb {

struct context {
  const options& opt;
  std::vector<std::unique_ptr<peer>>& peers;
  std::vector<result>& results;
};

// A result line for matrix m with its sizes filled in.
result make_result(const std::string& table, const std::string& variant, const bench_matrix& m, const csr& a);

void bench_mv(context& c, csr& a, const bench_matrix& m);      // tables mv and (when asked) mvt
void bench_mvz(context& c, const csr& a, const bench_matrix& m);  // complex op 10 / 12 rows of table mvt
void bench_mm(context& c, csr& a, const bench_matrix& m);      // table mm
void bench_solve(context& c, csr a, const bench_matrix& m);  // tables trsv, trsm (lower triangle); frees a
void bench_sp2m(context& c, csr& a, const bench_matrix& m);    // table sp2m (A * A)

}  // namespace qsb
