// The kernel-choice tables of the GPU gemv: first use by architecture code and precision, the
// complex rewrites, the transposed-product families, and optimize_gemv's choice with its limits.
#include "mv/gemv_gpu_choice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace {

using namespace tessal::quor::sparse::gpu;
using algo = gemv_algorithm;

struct by_arch {
  std::int32_t arch;
  gemv_choice single, dbl;
};

TEST(GemvChoice, FirstUseByArchitectureAndPrecision) {
  const by_arch table[] = {
      {1, {algo::syclvec, 256, 8}, {algo::syclvec, 256, 4}},
      {2, {algo::syclvec, 256, 16}, {algo::syclvec, 256, 16}},
      {3, {algo::subgroup, 8, 16}, {algo::subgroup, 8, 16}},
      {4, {algo::subgroup, 8, 16}, {algo::subgroup, 8, 16}},
      {5, {algo::syclvec, 4, 4}, {algo::syclvec, 4, 16}},
      {6, {algo::subgroup, 8, 32}, {algo::subgroup, 8, 32}},
      {0, {algo::syclvec, 256, 16}, {algo::syclvec, 256, 16}},
      {7, {algo::syclvec, 256, 16}, {algo::syclvec, 256, 16}},
      {-3, {algo::syclvec, 256, 16}, {algo::syclvec, 256, 16}},
  };
  for (const auto& row : table) {
    EXPECT_EQ(first_use_choice(row.arch, false), row.single) << "architecture " << row.arch;
    EXPECT_EQ(first_use_choice(row.arch, true), row.dbl) << "architecture " << row.arch;
  }
}

TEST(GemvChoice, ComplexProductsRewriteKindsWithoutAComplexKernel) {
  struct row {
    gemv_choice stored;
    std::int32_t arch;
    gemv_choice runs;
  };
  const row table[] = {
      {{algo::syclvec, 256, 16}, 2, {algo::marray, 256, 8}},  // width halved once
      {{algo::syclvec, 256, 4}, 1, {algo::marray, 256, 2}},
      {{algo::syclvec, 4, 16}, 5, {algo::marray, 4, 8}},
      {{algo::marray, 256, 8}, 2, {algo::marray, 256, 8}},
      {{algo::subgroup, 8, 32}, 6, {algo::subgroup, 8, 32}},
      {{algo::merge_path, 8, 32}, 6, {algo::merge_path, 8, 32}},
      {{algo::vexa, 8, 32}, 5, {algo::default_kernel, 8, 32}},
      {{algo::vexa, 8, 32}, 1, {algo::default_kernel, 8, 32}},
      {{algo::vexa, 8, 32}, 3, {algo::subgroup, 8, 16}},
      {{algo::default_kernel, 256, 8}, 2, {algo::subgroup, 8, 16}},
      {{algo::default_kernel, 256, 8}, 5, {algo::default_kernel, 256, 8}},
      {{static_cast<algo>(0), 1, 1}, 6, {algo::subgroup, 8, 16}},
  };
  for (const auto& r : table) {
    const gemv_choice got = complex_csr_choice(r.stored, r.arch);
    EXPECT_EQ(got, r.runs) << "kind " << static_cast<int>(r.stored.kind) << " architecture " << r.arch;
    // Applying it again changes nothing: the record, once rewritten, is stable.
    EXPECT_EQ(complex_csr_choice(got, r.arch), got);
  }
}

TEST(GemvChoice, TransposedProductFamilies) {
  EXPECT_EQ(csc_family_for(algo::syclvec, false), csc_family::syclvec);
  EXPECT_EQ(csc_family_for(algo::syclvec, true), csc_family::default_kernel);
  for (bool complex : {false, true}) {
    EXPECT_EQ(csc_family_for(algo::subgroup, complex), csc_family::subgroup_single_row);
    for (algo k : {algo::marray, algo::vexa, algo::merge_path, algo::default_kernel, static_cast<algo>(9)})
      EXPECT_EQ(csc_family_for(k, complex), csc_family::default_kernel) << static_cast<int>(k);
  }
}

TEST(GemvChoice, AnalysisByArchitectureAndRowLength) {
  struct row {
    std::int32_t arch;
    std::int64_t avg;
    bool dp, fits_and_big;
    gemv_choice want;
  };
  const row table[] = {
      {1, 3, false, false, {algo::syclvec, 256, 8}},   {1, 3, true, false, {algo::syclvec, 256, 4}},
      {2, 40, true, true, {algo::syclvec, 256, 16}},   {3, 12, false, false, {algo::syclvec, 64, 4}},
      {3, 13, false, false, {algo::subgroup, 8, 16}},  {4, 12, true, false, {algo::syclvec, 64, 4}},
      {4, 13, true, false, {algo::subgroup, 8, 16}},   {5, 7, false, false, {algo::syclvec, 4, 16}},
      {5, 7, true, false, {algo::syclvec, 4, 4}},      {6, 0, false, false, {algo::syclvec, 256, 4}},
      {6, 4, false, false, {algo::syclvec, 256, 4}},   {6, 5, false, false, {algo::syclvec, 256, 8}},
      {6, 8, true, false, {algo::syclvec, 256, 8}},    {6, 9, false, false, {algo::syclvec, 256, 16}},
      {6, 16, false, true, {algo::syclvec, 256, 16}},  {6, 17, false, false, {algo::subgroup, 8, 32}},
      {6, 17, true, true, {algo::vexa, 8, 32}},        {0, 17, false, true, {algo::syclvec, 256, 16}},
      {7, 17, true, true, {algo::syclvec, 256, 16}},   {-1, 2, false, false, {algo::syclvec, 256, 16}},
  };
  for (const auto& r : table)
    EXPECT_EQ(analysis_choice(r.arch, r.avg, r.dp, r.fits_and_big), r.want)
        << "architecture " << r.arch << " avg " << r.avg << (r.dp ? " double" : " single");
}

// The bounds are inclusive, and NaN (a matrix whose mean is 0) fails.
TEST(GemvChoice, MergePathTest) {
  EXPECT_TRUE(wants_merge_path(5.0, 5.0, 0.01));
  EXPECT_FALSE(wants_merge_path(4.999, 4.0, 0.5));
  EXPECT_FALSE(wants_merge_path(6.0, 6.01, 0.5));
  EXPECT_FALSE(wants_merge_path(6.0, 1.0, 0.0099));
  EXPECT_FALSE(wants_merge_path(std::nan(""), 1.0, 1.0));
  EXPECT_TRUE(wants_merge_path(7.0, 0.0, 1.0));  // an infinite ratio passes
}

TEST(GemvChoice, ExplicitSimdLimits) {
  struct row {
    std::size_t t, i;
    std::int64_t rows, nnz, cols;  // the largest values that pass
  };
  const row table[] = {
      {4, 8, 536870845, 536870846, 1073741758}, {4, 4, 1073741757, 1073741758, 1073741758},
      {8, 8, 536870845, 536870846, 536870846},  {8, 4, 536870845, 536870846, 536870846},
      {16, 8, 268435389, 268435390, 268435390}, {16, 4, 268435389, 268435390, 268435390},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(std::to_string(r.t) + "/" + std::to_string(r.i));
    EXPECT_TRUE(fits_vexa_limits({r.rows, r.cols, r.nnz}, r.t, r.i));
    EXPECT_FALSE(fits_vexa_limits({r.rows + 1, r.cols, r.nnz}, r.t, r.i));
    EXPECT_FALSE(fits_vexa_limits({r.rows, r.cols, r.nnz + 1}, r.t, r.i));
    EXPECT_FALSE(fits_vexa_limits({r.rows, r.cols + 1, r.nnz}, r.t, r.i));
  }
}

TEST(GemvChoice, SizeTestAgainstTheTiles) {
  // float, 64-bit indices: 256000008 bytes against 205353123.84 per tile.
  const gemv_shape m{1000000, 1000000, 20000000};
  EXPECT_TRUE(is_big_matrix(m, 4, 8, 1));
  EXPECT_FALSE(is_big_matrix(m, 4, 8, 2));
  // Around 1.02 tiles: 4 * (nnz + 1) + 4 * nnz bytes with no rows and no columns.
  const double threshold = 201326592.0 * 1.02;
  const auto nnz = static_cast<std::int64_t>(threshold / 8.0) - 1;  // just below
  EXPECT_FALSE(is_big_matrix({0, 0, nnz}, 4, 4, 1));
  EXPECT_TRUE(is_big_matrix({0, 0, nnz + 1}, 4, 4, 1));
  EXPECT_FALSE(is_big_matrix(m, 4, 8, std::numeric_limits<std::int32_t>::max()));  // no overflow
}

}  // namespace
