// Multi-array CSR SpMV (one work-item per row, sycl::marray lanes) for USM and buffer data: the
// kernel each (work-group, width) pair launches and its shape, every row length around the width,
// alpha and beta cases, refused pairs and ranges, and ordering after the caller's work.
#include "row_spmv_support.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <sstream>

using namespace row_spmv;

namespace {

template <class C>
class MarraySpmv : public ::testing::Test {
 protected:
  using T = typename C::value;
  using I = typename C::index;
  static constexpr memory_model M = C::model;
  // The widths of the value type: v0, 2 v0, 4 v0.
  static constexpr int v0 = qs::test::is_complex_v<T> ? 2 : 4;

  static sycl::event launch(sycl::queue& q, sparse::gemvInternalData* rec, sparse::container_ptr<I, M> rp,
                            sparse::container_ptr<I, M> ci, sparse::container_ptr<T, M> va,
                            sparse::dense_in<T, M> x, sparse::dense_out<T, M> y, I& base, I& rows, T& alpha,
                            T& beta, sparse::containerType ct, bool conj, const std::vector<sycl::event>& deps) {
    return sparse::gpu::csr::kernels::sparse_gemv_marray<T, I, M>(q, rec, rp, ci, va, x, y, base, rows, alpha, beta,
                                                                  ct, conj, deps);
  }

  static std::string kernel_name(int wg, int vec) {
    return std::string(1, letter<T>()) + "gemv_marray_csr_kernel" + name_suffix<C>() + "<" + std::to_string(wg) +
           ", " + std::to_string(vec) + ">";
  }

  sycl::queue q = qs::test::gpu_queue();
};

using combos = qs::test::spmv::all_combos;
TYPED_TEST_SUITE(MarraySpmv, combos);

// Every (WG, VEC) pair runs the kernel named with exactly that pair over ceil(nrows / WG) groups,
// on rows of length 0, below VEC, a multiple of it, one short of the next multiple and beyond;
// nrows is not a multiple of WG, the index base alternates, and conj changes nothing.
TYPED_TEST(MarraySpmv, EveryPairOverRowLengthsAroundTheWidth) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  int pair = 0;
  for (int vec : {this->v0, 2 * this->v0, 4 * this->v0}) {
    for (int wg : {4, 64, 256}) {
      const std::vector<std::int64_t> lengths = {0, 1, vec - 1, vec, vec + 1, 2 * vec - 1, 2 * vec, 3 * vec + 1};
      const std::int64_t rows = wg + 3;
      const auto a = make_matrix<T, I>(rows, ncols, lengths, pair % 2, 11 + pair);
      const T alpha = make_value<T>(1.5, -0.5), beta = make_value<T>(-1, 0.25);
      const bool conj = pair % 3 == 0;
      const std::string what = this->kernel_name(wg, vec);
      problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3 + pair), initial_y<T>(rows, beta, 5 + pair));
      sycl::ext::tessal::launch_log log;
      p.run(this->q, &TestFixture::launch, wg, vec, alpha, beta, conj).wait();
      const auto kernels = log.kernels();
      ASSERT_EQ(kernels.size(), 1u) << what;
      EXPECT_TRUE(ends_with(kernels[0].kernel_name, what)) << kernels[0].kernel_name;
      EXPECT_EQ(kernels[0].global[0], static_cast<std::size_t>((rows + wg - 1) / wg * wg)) << what;
      EXPECT_EQ(kernels[0].local[0], static_cast<std::size_t>(wg)) << what;
      p.check(alpha, beta, false, what);
      ++pair;
    }
  }
}

// alpha and beta in {0, 1, -1, 2.5} (NaN in y when beta is 0: it must not survive), a signed-zero
// beta, a NaN beta and, for complex values, beta = i.
TYPED_TEST(MarraySpmv, AlphaBetaCases) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const int vec = 2 * this->v0;
  const auto a = make_matrix<T, I>(70, ncols, {0, 3, vec, vec + 1, 2 * vec - 1, 1}, 0);
  std::vector<std::pair<T, T>> cases;
  for (double al : {0.0, 1.0, -1.0, 2.5})
    for (double be : {0.0, 1.0, -1.0, 2.5}) cases.emplace_back(make_value<T>(al), make_value<T>(be));
  cases.emplace_back(make_value<T>(2.5), make_value<T>(-0.0, -0.0));
  cases.emplace_back(make_value<T>(-1), nan_value<T>());
  if constexpr (qs::test::is_complex_v<T>) {
    cases.emplace_back(make_value<T>(0.5, 2), make_value<T>(0, 1));
    cases.emplace_back(make_value<T>(1), make_value<T>(0, std::numeric_limits<double>::quiet_NaN()));
  }
  for (const auto& [alpha, beta] : cases) {
    std::ostringstream what;
    what << "alpha " << alpha << " beta " << beta;
    problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(70, beta));
    p.run(this->q, &TestFixture::launch, 64, vec, alpha, beta, false).wait();
    p.check(alpha, beta, false, what.str());
  }
}

// A shared real matrix (irregular rows; complex for complex types), one-based, at the smallest
// and the largest width.
TYPED_TEST(MarraySpmv, SharedMatrix) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = shared_matrix<T, I>(1);
  const T alpha = make_value<T>(-0.5, 1), beta = make_value<T>(2.5);
  for (const auto& [wg, vec] : {std::pair{256, this->v0}, std::pair{64, 4 * this->v0}}) {
    problem<TypeParam> p(this->q, a, hashed_vector<T>(static_cast<std::size_t>(a.cols), 3),
                         initial_y<T>(static_cast<std::size_t>(a.rows), beta));
    p.run(this->q, &TestFixture::launch, wg, vec, alpha, beta, false).wait();
    p.check(alpha, beta, false, this->kernel_name(wg, vec));
  }
}

// Pairs without an instance raise the internal error before anything is submitted; y is untouched.
TYPED_TEST(MarraySpmv, RefusesPairsWithoutInstance) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const int v0 = this->v0;
  const std::vector<std::pair<int, int>> bad = {{128, v0},     {32, 2 * v0}, {8, 4 * v0}, {0, v0},
                                                {4, 8 * v0},   {256, v0 / 2}, {256, 32},  {-1, -1}};
  const auto a = make_matrix<T, I>(9, ncols, {2, 5}, 0);
  for (const auto& [wg, vec] : bad) {
    const std::string what = "pair (" + std::to_string(wg) + ", " + std::to_string(vec) + ")";
    problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(9, make_value<T>(1)));
    sycl::ext::tessal::launch_log log;
    try {
      p.run(this->q, &TestFixture::launch, wg, vec, make_value<T>(1), make_value<T>(1), false);
      ADD_FAILURE() << what << " was accepted";
    } catch (const tessal::quor::computation_error& e) {
      EXPECT_STREQ(e.what(), "tessal::quor::sparse::gemv csr: computation error: internal error") << what;
    }
    EXPECT_EQ(log.size(), 0u) << what;
    EXPECT_EQ(p.ya.read(), p.y_old) << what;
  }
}

// nrows = 0 still submits one empty launch; a row count whose launch exceeds 2^31 - 1 work-items
// is refused by the runtime at submission (no overflow on the way), with y untouched.
TYPED_TEST(MarraySpmv, EmptyAndOversizedRowCounts) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  auto empty = make_matrix<T, I>(0, ncols, {1}, 0);
  {
    problem<TypeParam> p(this->q, empty, hashed_vector<T>(ncols, 3), initial_y<T>(0, make_value<T>(0)));
    sycl::ext::tessal::launch_log log;
    p.run(this->q, &TestFixture::launch, 256, this->v0, make_value<T>(2), make_value<T>(0), false).wait();
    ASSERT_EQ(log.kernels().size(), 1u);
    EXPECT_EQ(log.kernels()[0].global[0], 0u);
    EXPECT_EQ(p.ya.read(), p.y_old);
  }
  auto huge = make_matrix<T, I>(3, ncols, {2}, 0);
  for (const std::int64_t rows : {std::int64_t{std::numeric_limits<I>::max()}, std::int64_t{1} << 31}) {
    if (rows > std::numeric_limits<I>::max()) continue;
    huge.rows = static_cast<I>(rows);
    problem<TypeParam> p(this->q, huge, hashed_vector<T>(ncols, 3), initial_y<T>(3, make_value<T>(1)));
    sycl::ext::tessal::launch_log log;
    try {
      p.run(this->q, &TestFixture::launch, 256, this->v0, make_value<T>(1), make_value<T>(1), false);
      ADD_FAILURE() << "nrows " << rows << " was launched";
    } catch (const sycl::exception& e) {
      EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::nd_range)) << "nrows " << rows;
    }
    EXPECT_EQ(log.kernels().size(), 0u);
    EXPECT_EQ(p.ya.read(), p.y_old);
  }
}

// The product runs after the caller's work on x: USM through the dependency list, buffers
// through their accessors.
TYPED_TEST(MarraySpmv, RunsAfterTheCallersWork) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_matrix<T, I>(21, ncols, {1, 4, 9}, 1);
  const T alpha = make_value<T>(2), beta = make_value<T>(1);
  problem<TypeParam> p(this->q, a, std::vector<T>(ncols, T(0)), initial_y<T>(21, beta));
  const std::vector<T> x_new = hashed_vector<T>(ncols, 9);
  const sycl::event writer = write_after_delay(this->q, p.xa, x_new);
  p.run(this->q, &TestFixture::launch, 4, this->v0, alpha, beta, false, {writer}).wait();
  p.x = x_new;
  p.check(alpha, beta, false, "after the writer");
}

}  // namespace
