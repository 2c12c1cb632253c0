// Transposed and conjugate-transposed products on CSR arrays read as CSC: the default, vectorised
// and sub-group single-row launchers, for every value and index type and both memory models,
// against a dense reference.
#include "csc_spmv_support.hpp"
#include "mtx.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <algorithm>
#include <limits>

namespace {

using namespace qs::test;
using namespace qs::test::csc;
namespace ext = sycl::ext::tessal;

using cases = ::testing::Types<
    combo<float, std::int32_t, memory_model::usm>, combo<double, std::int64_t, memory_model::usm>,
    combo<std::complex<float>, std::int32_t, memory_model::usm>,
    combo<std::complex<double>, std::int64_t, memory_model::usm>,
    combo<float, std::int64_t, memory_model::buffer>, combo<double, std::int32_t, memory_model::buffer>,
    combo<std::complex<float>, std::int64_t, memory_model::buffer>,
    combo<std::complex<double>, std::int32_t, memory_model::buffer>>;

template <class C>
class CscSpmv : public ::testing::Test {};
TYPED_TEST_SUITE(CscSpmv, cases);

// Row lengths around every vector width and sub-group size (0, below, equal, one past), one long
// row, and a row count that is a multiple of no work-group size.
std::vector<std::int64_t> table_rows() {
  std::vector<std::int64_t> lengths{0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 0, 2, 300, 0, 6};
  for (std::int64_t r = 0; lengths.size() < 45; ++r) lengths.push_back(static_cast<std::int64_t>(hash3(5, r, 1) % 12));
  return lengths;
}

template <class V>
V nan_value() {
  return V(std::numeric_limits<real_t<V>>::quiet_NaN());
}

// Every launcher choice, both index bases, alpha and beta with beta 0 (NaN in y) and not, trans
// and conjtrans; y beyond ncols stays untouched, and the log shows the beta pass, then the scatter
// of the chosen instance.
TYPED_TEST(CscSpmv, TransposedProductsMatchDenseReference) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  sycl::queue q = gpu_queue();
  const std::int64_t ncols = 37;
  struct scalars {
    V alpha, beta;
  };
  std::vector<scalars> scalar_table{{V(2.5), V(0)}, {V(-1), V(2.5)}};
  if constexpr (is_complex_v<V>) scalar_table.push_back({V(1.5, -0.5), V(0.5, 2)});

  for (int base : {0, 1}) {
    const auto p0 = make_problem<V, I>(table_rows(), ncols, base, 40 + base);
    for (const launch_choice& c : all_choices<V>()) {
      for (const scalars& s : scalar_table) {
        for (bool conj : {false, true}) {
          if (!is_complex_v<V> && conj && s.beta != V(0)) continue;  // conj changes nothing for real types
          auto p = p0;
          if (s.beta == V(0))
            for (std::int64_t i = 0; i < ncols; ++i) p.y[i] = nan_value<V>();
          device_problem<V, I, M> d(q, p);
          ext::launch_log log;
          d.run(c, s.alpha, s.beta, conj).wait();
          const std::string what = to_string(c) + " base " + std::to_string(base) + " conj " + std::to_string(conj) +
                                   " beta " + (s.beta == V(0) ? "0" : "nonzero");
          expect_matches_reference(d.y.read(), p, s.alpha, s.beta, conj, what);
          const auto kernels = log.kernels();
          ASSERT_EQ(kernels.size(), 2u) << what;
          EXPECT_NE(kernels[0].kernel_name.find("spmv_beta_pass<"), std::string::npos) << kernels[0].kernel_name;
          EXPECT_NE(kernels[1].kernel_name.find(scatter_prefix(c)), std::string::npos) << kernels[1].kernel_name;
        }
      }
    }
  }
}

// Many rows adding into one column under contention, beta 0 over NaN: the scatter must find y
// already overwritten. A second product on the same y with beta 1 follows without a host wait
// (events for USM, the buffer's accessors otherwise) and must see the first one's result.
TYPED_TEST(CscSpmv, ContendedColumnAfterBetaPassAndChainedCalls) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  sycl::queue q = gpu_queue();
  const std::int64_t rows = 1500, ncols = 3;
  problem<V, I> p;
  p.a.rows = static_cast<I>(rows);
  p.a.cols = static_cast<I>(ncols);
  for (std::int64_t r = 0; r <= rows; ++r) p.a.row_ptr.push_back(static_cast<I>(2 * r));
  for (std::int64_t r = 0; r < rows; ++r) {
    p.a.col.insert(p.a.col.end(), {I(1), I(1)});
    p.a.val.insert(p.a.val.end(), {V(1), V(2)});
  }
  p.x.assign(rows, V(1));
  p.y.assign(ncols + sentinels, nan_value<V>());
  const V alpha = V(1);
  std::vector<launch_choice> choices{{family::default_kernel, 0, 0}, {family::subgroup, 8, 16}};
  if constexpr (!is_complex_v<V>) choices.push_back({family::syclvec, 64, 8});
  for (const launch_choice& c : choices) {
    device_problem<V, I, M> d(q, p);
    sycl::event first = d.run(c, alpha, V(0), false);
    std::vector<sycl::event> deps{first};
    run<V, I, M>(q, c, d.rec, d.rp, d.ci, d.val, d.x, d.y, I(0), p.a.cols, p.a.rows, alpha, V(1), true, deps).wait();
    const auto y = d.y.read();
    EXPECT_EQ(y[0], V(0)) << to_string(c);
    EXPECT_EQ(y[1], V(2 * 3 * rows)) << to_string(c);  // exact: small integers in any order
    EXPECT_EQ(y[2], V(0)) << to_string(c);
    for (std::size_t s = 0; s < sentinels; ++s) EXPECT_TRUE(std::isnan(std::real(y[ncols + s]))) << to_string(c);
  }
}

// Empty shapes: no stored rows leaves y = beta * y; no columns touches nothing. Both kernels are
// still launched.
TYPED_TEST(CscSpmv, EmptyShapes) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  sycl::queue q = gpu_queue();
  for (const launch_choice& c : all_choices<V>()) {
    {
      auto p = make_problem<V, I>({}, 9, 0, 3);
      device_problem<V, I, M> d(q, p);
      d.run(c, V(2), V(-1.5), false).wait();
      expect_matches_reference(d.y.read(), p, V(2), V(-1.5), false, to_string(c));
    }
    {
      auto p = make_problem<V, I>({0, 0, 0, 0, 0}, 0, 0, 3);
      device_problem<V, I, M> d(q, p);
      ext::launch_log log;
      d.run(c, V(2), V(0), false).wait();
      EXPECT_EQ(d.y.read(), p.y) << to_string(c);
      EXPECT_EQ(log.kernels().size(), 2u) << to_string(c);
    }
  }
}

// Real matrices (square and rectangular, irregular rows), read as CSC of their transposes.
TYPED_TEST(CscSpmv, RealMatrices) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  sycl::queue q = gpu_queue();
  std::vector<std::string> files{"lp_e226.mtx", "rajat19.mtx"};
  if constexpr (is_complex_v<V>) files = {"lp_e226.mtx", "young1c.mtx"};
  const std::vector<launch_choice> choices{{family::default_kernel, 0, 0},
                                           {family::syclvec, 256, 16},
                                           {family::subgroup, 8, 32},
                                           {family::subgroup, 4, 16}};
  const V alpha = V(0.75), beta = V(-0.5);
  for (const std::string& file : files) {
    problem<V, I> p;
    p.a = read_mtx_csr<I, V>(std::string(QS_MATRICES_DIR) + "/" + file);
    for (I r = 0; r < p.a.rows; ++r) p.x.push_back(hashed_value<V>(8, r, 1));
    for (I c = 0; c < p.a.cols; ++c) p.y.push_back(hashed_value<V>(9, c, 2));
    p.y.insert(p.y.end(), sentinels, V(-7));
    for (const launch_choice& c : choices) {
      if (is_complex_v<V> && c.kind == family::syclvec) continue;
      for (bool conj : {false, true}) {
        device_problem<V, I, M> d(q, p);
        d.run(c, alpha, beta, conj).wait();
        expect_matches_reference(d.y.read(), p, alpha, beta, conj, file + " " + to_string(c));
      }
    }
  }
}

}  // namespace
