// Vectorised-row CSR SpMV (one work-item per row, sycl::vec lanes) for USM and buffer data: the
// kernel and shape of every (work-group, width) pair, row lengths around the width, alpha and
// beta cases, the width fallback and refused work-group sizes, ranges, and ordering.
#include "row_spmv_support.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <sstream>

using namespace row_spmv;

namespace {

template <class C>
class SyclvecSpmv : public ::testing::Test {
 protected:
  using T = typename C::value;
  using I = typename C::index;
  static constexpr memory_model M = C::model;

  static sycl::event launch(sycl::queue& q, sparse::gemvInternalData* rec, sparse::container_ptr<I, M> rp,
                            sparse::container_ptr<I, M> ci, sparse::container_ptr<T, M> va,
                            sparse::dense_in<T, M> x, sparse::dense_out<T, M> y, I& base, I& rows, T& alpha,
                            T& beta, sparse::containerType ct, bool conj, const std::vector<sycl::event>& deps) {
    return sparse::gpu::csr::kernels::sparse_gemv_syclvec<T, I, M>(q, rec, rp, ci, va, x, y, base, rows, alpha, beta,
                                                                   ct, conj, deps);
  }

  static std::string kernel_name(int wg, int vec) {
    return std::string(1, letter<T>()) + "gemv_syclvec_csr_kernel" + name_suffix<C>() + "<" + std::to_string(wg) +
           ", " + std::to_string(vec) + ">";
  }

  // Runs the pair on a fresh copy of y and returns the launch records.
  std::vector<sycl::ext::tessal::launch_record> run(problem<C>& p, int wg, int vec, T alpha, T beta, bool conj) {
    sycl::ext::tessal::launch_log log;
    p.run(q, &SyclvecSpmv::launch, wg, vec, alpha, beta, conj).wait();
    return log.kernels();
  }

  sycl::queue q = qs::test::gpu_queue();
};

using combos = qs::test::spmv::real_combos;
TYPED_TEST_SUITE(SyclvecSpmv, combos);

// Every (WG, VEC) pair runs the kernel named with that pair over ceil(nrows / WG) groups of WG,
// on rows of length 0, below VEC, a multiple of it, one short of the next and beyond; nrows is not
// a multiple of WG, the index base alternates, beta 0 meets NaN in y, and conj changes nothing.
TYPED_TEST(SyclvecSpmv, EveryPairOverRowLengthsAroundTheWidth) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  int pair = 0;
  for (int vec : {4, 8, 16}) {
    for (int wg : {4, 64, 256}) {
      const std::vector<std::int64_t> lengths = {0, 1, vec - 1, vec, vec + 1, 2 * vec - 1, 2 * vec, 3 * vec + 2};
      const std::int64_t rows = wg + 3;
      const auto a = make_matrix<T, I>(rows, ncols, lengths, pair % 2, 11 + pair);
      const T alpha = T(pair % 2 ? 2.5 : -1);
      const T beta = T(pair % 3 == 0 ? 0 : 1.5);
      const std::string what = this->kernel_name(wg, vec);
      problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3 + pair), initial_y<T>(rows, beta, 5 + pair));
      const auto kernels = this->run(p, wg, vec, alpha, beta, pair % 4 == 1);
      ASSERT_EQ(kernels.size(), 1u) << what;
      EXPECT_TRUE(ends_with(kernels[0].kernel_name, what)) << kernels[0].kernel_name;
      EXPECT_EQ(kernels[0].global[0], static_cast<std::size_t>((rows + wg - 1) / wg * wg)) << what;
      EXPECT_EQ(kernels[0].local[0], static_cast<std::size_t>(wg)) << what;
      p.check(alpha, beta, false, what);
      ++pair;
    }
  }
}

// alpha and beta in {0, 1, -1, 2.5} (NaN in y when beta is 0), a negative-zero beta that still
// overwrites, and a NaN alpha or beta that reaches y.
TYPED_TEST(SyclvecSpmv, AlphaBetaCases) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_matrix<T, I>(70, ncols, {0, 3, 8, 9, 15, 1}, 0);
  std::vector<std::pair<T, T>> cases;
  for (T al : {0.0, 1.0, -1.0, 2.5})
    for (T be : {0.0, 1.0, -1.0, 2.5}) cases.emplace_back(al, be);
  cases.emplace_back(T(2.5), T(-0.0));
  cases.emplace_back(T(-1), nan_value<T>());
  cases.emplace_back(nan_value<T>(), T(1));
  for (const auto& [alpha, beta] : cases) {
    std::ostringstream what;
    what << "alpha " << alpha << " beta " << beta;
    problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(70, beta));
    this->run(p, 64, 8, alpha, beta, false);
    p.check(alpha, beta, false, what.str());
  }
}

// The work-group size only shapes the launch: the three WG instances of one width agree bit for
// bit, and the widths agree within rounding (checked against the reference above).
TYPED_TEST(SyclvecSpmv, WorkGroupSizeDoesNotChangeTheResult) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_matrix<T, I>(300, ncols, {0, 7, 33, 16, 5, 64}, 1, 23);
  for (int vec : {4, 8, 16}) {
    std::vector<std::vector<T>> results;
    for (int wg : {4, 64, 256}) {
      problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 4), initial_y<T>(300, T(0.5)));
      this->run(p, wg, vec, T(1.25), T(0.5), false);
      results.push_back(p.ya.read());
    }
    EXPECT_EQ(results[0], results[1]) << "VEC " << vec;
    EXPECT_EQ(results[0], results[2]) << "VEC " << vec;
  }
}

// A width other than 8 or 16 runs the width-4 instance; a work-group size other than 4, 64 or
// 256 raises the internal error before anything is submitted, and y is untouched.
TYPED_TEST(SyclvecSpmv, WidthFallbackAndRefusedWorkGroupSizes) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_matrix<T, I>(9, ncols, {2, 5, 0}, 0);
  for (int vec : {4, 0, 2, 32, -1}) {
    problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(9, T(1)));
    const auto kernels = this->run(p, 64, vec, T(2), T(1), false);
    ASSERT_EQ(kernels.size(), 1u);
    EXPECT_TRUE(ends_with(kernels[0].kernel_name, this->kernel_name(64, 4))) << kernels[0].kernel_name;
    p.check(T(2), T(1), false, "width " + std::to_string(vec));
  }
  for (const auto& [wg, vec] : std::vector<std::pair<int, int>>{{8, 4}, {16, 8}, {32, 16}, {128, 8}, {0, 4}, {-1, -1}}) {
    const std::string what = "pair (" + std::to_string(wg) + ", " + std::to_string(vec) + ")";
    problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(9, T(1)));
    sycl::ext::tessal::launch_log log;
    try {
      p.run(this->q, &TestFixture::launch, wg, vec, T(1), T(1), false);
      ADD_FAILURE() << what << " was accepted";
    } catch (const tessal::quor::computation_error& e) {
      EXPECT_STREQ(e.what(), "tessal::quor::sparse::gemv csr: computation error: internal error") << what;
    }
    EXPECT_EQ(log.size(), 0u) << what;
    EXPECT_EQ(p.ya.read(), p.y_old) << what;
  }
}

// nrows = 0 still submits one empty launch; a row count whose launch reaches 2^31 work-items is
// refused with the runtime's range error (no wrapped group count), nothing submitted.
TYPED_TEST(SyclvecSpmv, EmptyAndOversizedRowCounts) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto empty = make_matrix<T, I>(0, ncols, {1}, 0);
  {
    problem<TypeParam> p(this->q, empty, hashed_vector<T>(ncols, 3), initial_y<T>(0, T(0)));
    const auto kernels = this->run(p, 256, 16, T(2), T(0), false);
    ASSERT_EQ(kernels.size(), 1u);
    EXPECT_EQ(kernels[0].global[0], 0u);
    EXPECT_EQ(p.ya.read(), p.y_old);
  }
  auto huge = make_matrix<T, I>(3, ncols, {2}, 0);
  for (const std::int64_t rows : {std::int64_t{2147483647} - 2, std::int64_t{2147483647}}) {
    for (int wg : {4, 256}) {
      huge.rows = static_cast<I>(rows);
      problem<TypeParam> p(this->q, huge, hashed_vector<T>(ncols, 3), initial_y<T>(3, T(1)));
      sycl::ext::tessal::launch_log log;
      try {
        p.run(this->q, &TestFixture::launch, wg, 8, T(1), T(1), false);
        ADD_FAILURE() << "nrows " << rows << " was launched";
      } catch (const sycl::exception& e) {
        EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::nd_range)) << "nrows " << rows;
      }
      EXPECT_EQ(log.kernels().size(), 0u);
      EXPECT_EQ(p.ya.read(), p.y_old);
    }
  }
}

// The product runs after the caller's work on x: USM through the dependency list, buffers through
// their accessors.
TYPED_TEST(SyclvecSpmv, RunsAfterTheCallersWork) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_matrix<T, I>(21, ncols, {1, 4, 9, 17}, 1);
  problem<TypeParam> p(this->q, a, std::vector<T>(ncols, T(0)), initial_y<T>(21, T(1)));
  const std::vector<T> x_new = hashed_vector<T>(ncols, 9);
  const sycl::event writer = write_after_delay(this->q, p.xa, x_new);
  p.run(this->q, &TestFixture::launch, 4, 16, T(2), T(1), false, {writer}).wait();
  p.x = x_new;
  p.check(T(2), T(1), false, "after the writer");
}

}  // namespace
