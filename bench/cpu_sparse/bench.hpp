// The driver's pieces: the matrix suite, the triad, the report.
#pragma once

#include "common.hpp"

#include <cstdio>
#include <vector>

namespace qsb {

// The matrices of the run for the kinds asked, smallest first within each kind.
std::vector<bench_matrix> make_suite(const options& opt);

// Largest matrix (non-zeros) each operation runs on at this scale.
double nnz_limit(const options& opt, const std::string& op);

// STREAM triad bandwidth in GB/s (1e9 bytes) over three arrays of n doubles, best of reps.
double triad_gbs(std::size_t n, int reps);

// Tables (one per operation) and the verdict on every speed target.
void print_report(std::FILE* out, const std::vector<result>& results, double triad);

}  // namespace qsb
