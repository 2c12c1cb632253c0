// Default CSR SpMV for complex values (one work-item per row) for USM and buffer data: the kernel
// it launches, conjugation, alpha and beta cases (alpha == 0 reads nothing of A or x, beta == 0
// overwrites y), empty and refused row counts, and ordering after the caller's work.
#include "row_spmv_support.hpp"

#include <sstream>

using namespace row_spmv;

namespace {

template <class C>
class DefaultSpmv : public ::testing::Test {
 protected:
  using T = typename C::value;
  using I = typename C::index;
  static constexpr memory_model M = C::model;

  static sycl::event launch(sycl::queue& q, sparse::gemvInternalData* rec, sparse::container_ptr<I, M> rp,
                            sparse::container_ptr<I, M> ci, sparse::container_ptr<T, M> va,
                            sparse::dense_in<T, M> x, sparse::dense_out<T, M> y, I& base, I& rows, T& alpha,
                            T& beta, sparse::containerType ct, bool conj, const std::vector<sycl::event>& deps) {
    return sparse::gpu::csr::kernels::sparse_gemv_default<T, I, M>(q, rec, rp, ci, va, x, y, base, rows, alpha,
                                                                   beta, ct, conj, deps);
  }

  sycl::queue q = qs::test::gpu_queue();
};

using combos = qs::test::spmv::complex_combos;
TYPED_TEST_SUITE(DefaultSpmv, combos);

// The kernel of the instance over one work-item per row, with and without conjugation of the
// stored values, zero- and one-based, on a row count the runtime may round up; empty rows,
// repeated columns and y longer than nrows (untouched past it).
TYPED_TEST(DefaultSpmv, ProductWithAndWithoutConjugation) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const std::string name = std::string(1, letter<T>()) + "gemv_default_csr_kernel" + name_suffix<TypeParam>();
  const T alpha = make_value<T>(1.5, -0.5), beta = make_value<T>(-1, 0.25);
  for (const int base : {0, 1}) {
    for (const bool conj : {false, true}) {
      const std::string what = "base " + std::to_string(base) + (conj ? " conj" : "");
      const auto a = make_matrix<T, I>(1025, ncols, {0, 1, 5, 40, 2}, base, 13 + base);
      problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(1025, beta));
      sycl::ext::tessal::launch_log log;
      p.run(this->q, &TestFixture::launch, -1, -1, alpha, beta, conj).wait();
      ASSERT_EQ(log.kernels().size(), 1u) << what;
      EXPECT_TRUE(ends_with(log.kernels()[0].kernel_name, name)) << log.kernels()[0].kernel_name;
      p.check(alpha, beta, conj, what);
    }
  }
}

// A shared complex matrix, one-based, conjugated.
TYPED_TEST(DefaultSpmv, SharedMatrix) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = shared_matrix<T, I>(1);
  const T alpha = make_value<T>(-0.5, 1), beta = make_value<T>(0);
  problem<TypeParam> p(this->q, a, hashed_vector<T>(static_cast<std::size_t>(a.cols), 3),
                       initial_y<T>(static_cast<std::size_t>(a.rows), beta));
  p.run(this->q, &TestFixture::launch, -1, -1, alpha, beta, true).wait();
  p.check(alpha, beta, true, "shared matrix");
}

// alpha and beta in {0, 1, -1, 2.5} and complex values; NaN in y when beta is 0 (it must not
// survive); NaN in x, which alpha == 0 must not read; a NaN part of alpha or beta propagates.
TYPED_TEST(DefaultSpmv, AlphaBetaCases) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_matrix<T, I>(67, ncols, {0, 3, 8, 1}, 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<T, T>> cases;
  for (double al : {0.0, 1.0, -1.0, 2.5})
    for (double be : {0.0, 1.0, -1.0, 2.5}) cases.emplace_back(make_value<T>(al), make_value<T>(be));
  cases.emplace_back(make_value<T>(-0.0, -0.0), make_value<T>(0.5, -2));
  cases.emplace_back(make_value<T>(0.5, 2), make_value<T>(0, 1));
  cases.emplace_back(make_value<T>(0, nan), make_value<T>(1));
  cases.emplace_back(make_value<T>(1), make_value<T>(nan, 0));
  for (const bool nan_in_x : {false, true}) {
    for (const auto& [alpha, beta] : cases) {
      const bool alpha_zero = alpha == T(0);
      if (nan_in_x && !alpha_zero) continue;
      std::ostringstream what;
      what << "alpha " << alpha << " beta " << beta << (nan_in_x ? " NaN in x" : "");
      std::vector<T> x = hashed_vector<T>(ncols, 3);
      if (nan_in_x) std::fill(x.begin(), x.end(), make_value<T>(nan, nan));
      problem<TypeParam> p(this->q, a, x, initial_y<T>(67, beta));
      p.run(this->q, &TestFixture::launch, -1, -1, alpha, beta, false).wait();
      if (nan_in_x) p.x = hashed_vector<T>(ncols, 3);  // unread: any finite x gives the same y
      p.check(alpha, beta, false, what.str());
    }
  }
}

// nrows = 0 submits one empty launch; a negative or too large row count is refused by the
// runtime at submission, with y untouched.
TYPED_TEST(DefaultSpmv, EmptyAndRefusedRowCounts) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  auto a = make_matrix<T, I>(0, ncols, {1}, 0);
  {
    problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(0, make_value<T>(0)));
    sycl::ext::tessal::launch_log log;
    p.run(this->q, &TestFixture::launch, -1, -1, make_value<T>(2), make_value<T>(0), false).wait();
    ASSERT_EQ(log.kernels().size(), 1u);
    EXPECT_EQ(log.kernels()[0].global[0], 0u);
    EXPECT_EQ(p.ya.read(), p.y_old);
  }
  a = make_matrix<T, I>(3, ncols, {2}, 0);
  for (const std::int64_t rows : {std::int64_t{-1}, std::int64_t{1} << 31}) {
    if (rows > std::numeric_limits<I>::max()) continue;
    a.rows = static_cast<I>(rows);
    problem<TypeParam> p(this->q, a, hashed_vector<T>(ncols, 3), initial_y<T>(3, make_value<T>(1)));
    sycl::ext::tessal::launch_log log;
    try {
      p.run(this->q, &TestFixture::launch, -1, -1, make_value<T>(1), make_value<T>(1), false);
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
TYPED_TEST(DefaultSpmv, RunsAfterTheCallersWork) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_matrix<T, I>(21, ncols, {1, 4, 9}, 1);
  const T alpha = make_value<T>(2, 1), beta = make_value<T>(1);
  problem<TypeParam> p(this->q, a, std::vector<T>(ncols, T(0)), initial_y<T>(21, beta));
  const std::vector<T> x_new = hashed_vector<T>(ncols, 9);
  const sycl::event writer = write_after_delay(this->q, p.xa, x_new);
  p.run(this->q, &TestFixture::launch, -1, -1, alpha, beta, true, {writer}).wait();
  p.x = x_new;
  p.check(alpha, beta, true, "after the writer");
}

}  // namespace
