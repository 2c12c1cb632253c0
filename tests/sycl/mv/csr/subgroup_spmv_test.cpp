// CSR SpMV on sub-groups (row bundles and single rows) for USM and buffer data: which kernel the
// launcher picks and with what launch shape, what it refuses, and y against a dense reference.
#include "decls/spmv_launchers.hpp"
#include "library_test.hpp"
#include "sparse_gen.hpp"
#include "spmv_support.hpp"

#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse/exceptions.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;
using qs::test::spmv::any_nan;
using qs::test::spmv::combo;
using qs::test::spmv::dense_reference;
using qs::test::spmv::device_array;
using qs::test::spmv::hashed_vector;
using qs::test::spmv::make_matrix;
using qs::test::spmv::make_value;

namespace {

constexpr std::int64_t ncols = 40;

// The launcher's record: starting B, sub-group size and the device's hardware threads.
struct params {
  std::int32_t b0 = 8, sg = 32, threads = 1;
};

template <class C>
struct problem {
  using T = typename C::value;
  using I = typename C::index;
  static constexpr memory_model M = C::model;

  problem(sycl::queue& q, const qs::test::csr_matrix<I, T>& a, const std::vector<T>& x, std::vector<T> y0)
      : a_(a), rp(q, a.row_ptr), ci(q, a.col), va(q, a.val), xa(q, x), ya(q, y0), y_old(std::move(y0)) {}

  sycl::event run(sycl::queue& q, const params& p, T alpha, T beta, bool conj,
                  const std::vector<sycl::event>& deps = {}) {
    info.total_threads = p.threads;
    rec.devInfo = &info;
    rec.gemvKernelKind = 3;
    rec.kernelParam1 = p.b0;
    rec.kernelParam2 = p.sg;
    I base = static_cast<I>(a_.base), rows = a_.rows;
    return sparse::gpu::csr::kernels::sparse_gemv_subgroup_rowBundle<T, I, M>(
        q, &rec, rp.get(), ci.get(), va.get(), xa.get(), ya.get(), base, rows, alpha, beta,
        sparse::container_type_of<M>, conj, deps);
  }

  const qs::test::csr_matrix<I, T>& a_;
  device_array<I, M> rp, ci;
  device_array<T, M> va, xa, ya;
  std::vector<T> y_old;
  sparse::deviceInfo info;
  sparse::gemvInternalData rec;
};

// y (with `pad` trailing sentinels that no kernel may touch) after one launch, against the reference.
template <class C>
void check_product(sycl::queue& q, const qs::test::csr_matrix<typename C::index, typename C::value>& a,
                   const params& p, typename C::value alpha, typename C::value beta, bool conj,
                   const std::string& what) {
  using T = typename C::value;
  const std::size_t rows = static_cast<std::size_t>(a.rows), pad = 40;
  const std::vector<T> x = hashed_vector<T>(ncols, 3);
  std::vector<T> y0 = hashed_vector<T>(rows + pad, 5);
  const T nan = make_value<T>(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
  if (beta == T(0)) std::fill(y0.begin(), y0.begin() + static_cast<std::ptrdiff_t>(rows), nan);
  problem<C> pr(q, a, x, y0);
  pr.run(q, p, alpha, beta, conj).wait();
  const std::vector<T> got = pr.ya.read();
  const std::vector<T> want = dense_reference(a, x, alpha, beta, y0, conj);
  std::int64_t longest = 0;
  for (std::int64_t r = 0; r < a.rows; ++r) longest = std::max<std::int64_t>(longest, a.row_ptr[r + 1] - a.row_ptr[r]);
  if (any_nan(beta)) {
    for (std::size_t r = 0; r < rows; ++r) EXPECT_TRUE(any_nan(got[r])) << what << " row " << r;
    for (std::size_t r = rows; r < rows + pad; ++r) EXPECT_EQ(got[r], y0[r]) << what << " past the end, " << r;
    return;
  }
  qs::test::expect_near_vector(got, want, 4 * qs::test::tolerance<T>(static_cast<std::size_t>(longest) + 4), what);
}

using combos = qs::test::spmv::all_combos;

template <class C>
class SubgroupSpmv : public ::testing::Test {};
TYPED_TEST_SUITE(SubgroupSpmv, combos);

// Both kernels, both sub-group sizes, full and partial last bundles, rows of 0, 1, SG - 1, SG,
// SG + 1 and 2 SG + 1 entries (the last row always with a tail), zero- and one-based, the alpha and
// beta table (beta 0 and -0 over a y full of NaN, beta NaN), conjugated values for complex types.
TYPED_TEST(SubgroupSpmv, MatchesDenseReference) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr bool cplx = qs::test::is_complex_v<T>;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<T, T>> scalars = {
      {make_value<T>(1), make_value<T>(0)},       {make_value<T>(-1), make_value<T>(1)},
      {make_value<T>(2.5), make_value<T>(-1)},    {make_value<T>(0), make_value<T>(2.5)},
      {make_value<T>(1.5), make_value<T>(-0.0)},  {make_value<T>(1), make_value<T>(nan)}};
  if constexpr (cplx) {
    scalars.push_back({make_value<T>(0, 1), make_value<T>(0, 1)});
    scalars.push_back({make_value<T>(0.5, -2), make_value<T>(-0.0, 0)});
    scalars.push_back({make_value<T>(1, 0), make_value<T>(0, -0.0)});
    scalars.push_back({make_value<T>(1, 0), make_value<T>(0, nan)});
  }
  sycl::queue q = qs::test::gpu_queue();
  for (std::int32_t sg : {16, 32}) {
    const std::vector<std::int64_t> lengths = {0, 1, sg - 1, sg, sg + 1, 2 * sg + 1, 3};
    for (std::int64_t rows : {std::int64_t(3), std::int64_t(2 * sg), std::int64_t(2 * sg + 5)}) {
      for (bool bundles : {false, true}) {
        // One hardware thread puts every non-empty matrix on row bundles; many keep it on single rows.
        const params p{8, sg, bundles ? 1 : 1 << 20};
        for (std::size_t c = 0; c < scalars.size(); ++c) {
          const int base = static_cast<int>(c % 2);
          const auto a = make_matrix<T, I>(rows, ncols, lengths, base);
          for (bool conj : {false, true}) {
            if (conj && !cplx && c != 0) continue;
            const std::string what = std::string(bundles ? "bundles" : "single rows") + " SG " + std::to_string(sg) +
                                     " rows " + std::to_string(rows) + " scalars " + std::to_string(c) +
                                     (conj ? " conj" : "");
            check_product<TypeParam>(q, a, p, scalars[c].first, scalars[c].second, conj, what);
          }
        }
      }
    }
  }
}

// A larger matrix with rows up to several chunks long, through a dependency that fills x (USM).
TYPED_TEST(SubgroupSpmv, LargerMatrixAfterDependency) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  sycl::queue q = qs::test::gpu_queue();
  const auto a = make_matrix<T, I>(700, ncols, {5, 0, 70, 33, 1, 12, 64, 17, 2}, 1, 11);
  const std::vector<T> x = hashed_vector<T>(ncols, 9);
  for (const params& p : {params{8, 16, 1}, params{8, 32, 1 << 20}, params{8, 32, 2}}) {
    const std::vector<T> y0 = hashed_vector<T>(static_cast<std::size_t>(a.rows), 4);
    problem<TypeParam> pr(q, a, std::vector<T>(ncols, T(0)), y0);
    std::vector<sycl::event> deps;
    if constexpr (TypeParam::model == memory_model::usm)
      deps.push_back(q.memcpy(pr.xa.get(), x.data(), x.size() * sizeof(T)));
    else
      q.submit([&](sycl::handler& cgh) {
         sycl::accessor<T, 1, sycl::access_mode::write> xw(*pr.xa.get(), cgh);
         cgh.copy(x.data(), xw);
       }).wait();
    pr.run(q, p, make_value<T>(0.75), make_value<T>(-2), false, deps).wait();
    qs::test::expect_near_vector(pr.ya.read(), dense_reference(a, x, make_value<T>(0.75), make_value<T>(-2), y0, false),
                                 4 * qs::test::tolerance<T>(80), "SG " + std::to_string(p.sg));
  }
}

// Kernel names as the launch log shows them.
template <class C>
std::string kernel_name(bool bundles, int b, int sg) {
  using T = typename C::value;
  const char letter = std::is_same_v<T, float> ? 's' : std::is_same_v<T, double> ? 'd'
                      : std::is_same_v<T, std::complex<float>> ? 'c' : 'z';
  return std::string("tessal::quor::sparse::gpu::csr::kernels::") + letter + "gemv_subgroup_" +
         (bundles ? "rowBundle" : "singleRow") + "_csr_kernel_" +
         (sizeof(typename C::index) == 8 ? "i8" : "i4") + (C::model == memory_model::usm ? "_usm<" : "_buf<") +
         std::to_string(b) + ", " + std::to_string(sg) + ">";
}

struct choice_case {
  std::int64_t rows;
  params p;
  bool bundles;
  int b;              // sub-groups per work-group launched
  std::size_t dim0;   // global range in dimension 0: G * B
};

// The launcher's table, read from the launch log: the threshold SG * (threads - 1) and its wrap,
// the halving of B to the bundle count, the single-row groups, empty launches.
const std::vector<choice_case> choice_table = {
    {32, {8, 32, 2}, false, 8, 32},          // rows == threshold: single rows, G = 4
    {33, {8, 32, 2}, true, 2, 2},            // one more: 2 bundles, B halved to 2
    {1, {8, 32, 1}, true, 1, 1},             // one thread: threshold 0
    {512, {8, 32, 1}, true, 8, 16},          // 16 bundles keep B = 8, G = 2
    {384, {8, 32, 1}, true, 4, 12},          // 12 bundles: B = 4, G = 3
    {192, {8, 32, 1}, true, 2, 6},           // 6 bundles: B = 2, G = 3
    {224, {8, 32, 1}, true, 1, 7},           // 7 bundles: B = 1, G = 7
    {100, {8, 16, 1}, true, 1, 7},           // SG 16: 7 bundles, the last of rows 96 to 99
    {13, {8, 32, 1 << 20}, false, 8, 16},    // single rows padded to whole groups
    {13, {4, 16, 1 << 20}, false, 4, 16},    // B = 4 instances
    {0, {8, 32, 1 << 20}, false, 8, 0},      // no rows: an empty launch
    {0, {8, 32, 0}, true, 8, 0},             // no threads: negative threshold, zero bundles
    {1280, {16, 32, 1}, true, 8, 40},        // B from 16 halved to 8 for 40 bundles
    {128, {3, 32, 1}, true, 1, 4},           // B from 3 down to 1 for 4 bundles
    {64, {2, 32, 1}, true, 2, 2},            // B = 2 on the bundle path
    {5, {8, 32, (1 << 27) + 1}, true, 1, 1}, // 32 * 2^27 wraps to a threshold of 0
};

template <class C>
void check_choices() {
  using T = typename C::value;
  using I = typename C::index;
  sycl::queue q = qs::test::gpu_queue();
  for (const choice_case& k : choice_table) {
    const std::string what = "rows " + std::to_string(k.rows) + " B0 " + std::to_string(k.p.b0) + " SG " +
                             std::to_string(k.p.sg) + " threads " + std::to_string(k.p.threads);
    const auto a = make_matrix<T, I>(k.rows, ncols, {0, 1, 3, 2}, 0);
    const std::vector<T> x = hashed_vector<T>(ncols, 3);
    const std::vector<T> y0 = hashed_vector<T>(static_cast<std::size_t>(k.rows) + 8, 5);
    problem<C> pr(q, a, x, y0);
    sycl::ext::tessal::launch_log log;
    pr.run(q, k.p, make_value<T>(2), make_value<T>(0.5), false).wait();
    const auto launches = log.kernels();
    ASSERT_EQ(launches.size(), 1u) << what;
    EXPECT_EQ(launches[0].kernel_name, kernel_name<C>(k.bundles, k.b, k.p.sg)) << what;
    EXPECT_EQ(launches[0].global[0], k.dim0) << what;
    EXPECT_EQ(launches[0].global[1], static_cast<std::size_t>(k.p.sg)) << what;
    EXPECT_EQ(launches[0].local[0], static_cast<std::size_t>(k.b)) << what;
    EXPECT_EQ(launches[0].local[1], static_cast<std::size_t>(k.p.sg)) << what;
    EXPECT_EQ(launches[0].sub_group_size, static_cast<std::size_t>(k.p.sg)) << what;
    qs::test::expect_near_vector(pr.ya.read(), dense_reference(a, x, make_value<T>(2), make_value<T>(0.5), y0, false),
                                 4 * qs::test::tolerance<T>(8), what);
  }
}

TEST(SubgroupSpmvLauncher, ChoosesKernelAndShape) {
  check_choices<combo<float, std::int32_t, memory_model::usm>>();
  check_choices<combo<std::complex<double>, std::int64_t, memory_model::buffer>>();
}

// Parameters that lead to no instance are refused before anything is submitted or divided.
template <class C>
void check_refusals() {
  using T = typename C::value;
  using I = typename C::index;
  const std::vector<std::pair<std::int64_t, params>> refused = {
      {10, {8, 64, 1}},          {10, {8, 64, 1 << 20}},   {10, {8, 8, 1}},    {10, {8, 0, 1}},
      {0, {8, 0, 5}},            {10, {8, -16, 1}},        {10, {0, 32, 1}},   {10, {-8, 32, 1}},
      {10, {2, 32, 1 << 20}},    {10, {1, 16, 1 << 20}},   {10, {16, 32, 1 << 20}},
      {1536, {16, 32, 1}},       {96, {3, 32, 1}}};
  sycl::queue q = qs::test::gpu_queue();
  for (const auto& [rows, p] : refused) {
    const std::string what = "rows " + std::to_string(rows) + " B0 " + std::to_string(p.b0) + " SG " +
                             std::to_string(p.sg) + " threads " + std::to_string(p.threads);
    const auto a = make_matrix<T, I>(rows, ncols, {1}, 0);
    const std::vector<T> y0 = hashed_vector<T>(static_cast<std::size_t>(rows), 5);
    problem<C> pr(q, a, hashed_vector<T>(ncols, 3), y0);
    sycl::ext::tessal::launch_log log;
    try {
      pr.run(q, p, make_value<T>(1), make_value<T>(0), false);
      ADD_FAILURE() << what << ": not refused";
    } catch (const tessal::quor::computation_error& e) {
      EXPECT_STREQ(e.what(), "tessal::quor::sparse::gemv csr: computation error: internal error") << what;
    }
    EXPECT_EQ(log.size(), 0u) << what;
    EXPECT_EQ(pr.ya.read(), y0) << what;
  }
  // A record without its device description.
  const auto a = make_matrix<T, I>(4, ncols, {1}, 0);
  problem<C> pr(q, a, hashed_vector<T>(ncols, 3), hashed_vector<T>(4, 5));
  I base = 0, rows = 4;
  T alpha = make_value<T>(1), beta = make_value<T>(0);
  sparse::gemvInternalData bare;
  for (sparse::gemvInternalData* rec : {static_cast<sparse::gemvInternalData*>(nullptr), &bare}) {
    auto call = [&] {
      sparse::gpu::csr::kernels::sparse_gemv_subgroup_rowBundle<T, I, C::model>(
          q, rec, pr.rp.get(), pr.ci.get(), pr.va.get(), pr.xa.get(), pr.ya.get(), base, rows, alpha, beta,
          sparse::container_type_of<C::model>, false, {});
    };
    EXPECT_THROW(call(), tessal::quor::computation_error);
  }
}

TEST(SubgroupSpmvLauncher, RefusesParametersWithoutInstance) {
  check_refusals<combo<double, std::int64_t, memory_model::usm>>();
  check_refusals<combo<std::complex<float>, std::int32_t, memory_model::buffer>>();
}

}  // namespace
