// The explicit-SIMD CSR SpMV launcher and kernels, for both memory models, against a dense
// reference: row lengths around the 32-lane step, partial last groups of rows, one-based data,
// the beta rule, the launch geometry and kernel names, and the refused tuning parameters.
#include "decls/merge_path_analysis.hpp"
#include "decls/spmv_launchers.hpp"
#include "library_test.hpp"
#include "mtx.hpp"
#include "spmv_support.hpp"

#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse/exceptions.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;
using qs::test::spmv::combo;
using qs::test::spmv::device_array;
using qs::test::spmv::letter;
using qs::test::spmv::name_suffix;
using qs::test::spmv::write_after_delay;

namespace {

using vexa_types = qs::test::spmv::real_combos;

// A tuning record that names the explicit-SIMD kernels with the given parameters.
struct vexa_record {
  vexa_record(std::int32_t arch, std::int32_t rows_per_item, std::int32_t lanes) {
    sparse::create_gemv_internal_data(&rec);
    rec->devInfo->architecture = arch;
    rec->devInfo->isFilled = 1;
    rec->gemvKernelKind = 4;
    rec->kernelParam1 = rows_per_item;
    rec->kernelParam2 = lanes;
  }
  ~vexa_record() {
    sycl::context ctx = q.get_context();
    sparse::release_gemv_internal_data(&rec, &ctx, sparse::container_usm);
  }
  // Kernel faults (an access outside a buffer) arrive as asynchronous errors: they fail the test.
  sycl::queue q{sycl::gpu_selector_v, [](sycl::exception_list errors) {
                  for (const auto& e : errors) {
                    try {
                      std::rethrow_exception(e);
                    } catch (const std::exception& x) {
                      ADD_FAILURE() << "asynchronous error: " << x.what();
                    }
                  }
                }};
  sparse::gemvInternalData* rec = nullptr;
};

// A CSR matrix with the given row lengths: row r holds columns (r + 3k) mod ncols, k < length,
// with values in [-1, 1).
template <class I, class T>
qs::test::csr_matrix<I, T> rows_of(const std::vector<int>& lengths, I ncols, int base, std::uint64_t seed = 7) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  qs::test::csr_matrix<I, T> a;
  a.rows = static_cast<I>(lengths.size());
  a.cols = ncols;
  a.base = base;
  a.row_ptr.push_back(static_cast<I>(base));
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    for (int k = 0; k < lengths[r]; ++k) {
      a.col.push_back(static_cast<I>((static_cast<I>(r) + 3 * k) % ncols + base));
      a.val.push_back(static_cast<T>(val(gen)));
    }
    a.row_ptr.push_back(static_cast<I>(a.col.size() + static_cast<std::size_t>(base)));
  }
  return a;
}

template <class T>
std::vector<T> random_vector(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<T> v(n);
  for (auto& e : v) e = static_cast<T>(val(gen));
  return v;
}

// The matrix and vectors on the device, and one launch of the explicit-SIMD launcher.
template <class T, class I, memory_model M>
struct spmv_problem {
  spmv_problem(sycl::queue& q, const qs::test::csr_matrix<I, T>& a, const std::vector<T>& x,
               const std::vector<T>& y0)
      : rp(q, a.row_ptr), ci(q, a.col), va(q, a.val), xd(q, x), yd(q, y0) {}

  // Launches and waits; asynchronous errors are delivered before it returns.
  void run(vexa_record& r, I base, I nrows, T alpha, T beta, const std::vector<sycl::event>& deps = {}) {
    sparse::gpu::csr::kernels::sparse_gemv_vexa<T, I, M>(r.q, r.rec, rp.get(), ci.get(), va.get(), xd.get(),
                                                        yd.get(), base, nrows, alpha, beta,
                                                        sparse::container_type_of<M>, false, deps)
        .wait();
    r.q.wait_and_throw();
  }

  device_array<I, M> rp, ci;
  device_array<T, M> va, xd, yd;
};

// Checks y against alpha * A * x + beta * y0 (y0 not read when beta == 0) computed in double;
// the tolerance scales with each row's length and the magnitude of its terms.
template <class T, class I>
void expect_matches_reference(const std::vector<T>& y, const qs::test::csr_matrix<I, T>& a, const std::vector<T>& x,
                              const std::vector<T>& y0, T alpha, T beta) {
  ASSERT_EQ(y.size(), static_cast<std::size_t>(a.rows));
  int reported = 0;
  for (I r = 0; r < a.rows && reported < 10; ++r) {
    double sum = 0, mag = 0;
    const auto b = a.row_ptr[r] - a.base, e = a.row_ptr[r + 1] - a.base;
    for (auto k = b; k < e; ++k) {
      const double t = double(a.val[k]) * double(x[a.col[k] - a.base]);
      sum += t;
      mag += std::abs(t);
    }
    double want = double(alpha) * sum;
    mag *= std::abs(double(alpha));
    if (beta != T(0)) {
      want += double(beta) * double(y0[r]);
      mag += std::abs(double(beta) * double(y0[r]));
    }
    const double tol = qs::test::tolerance<T>(static_cast<std::size_t>(e - b) + 2) * std::max(1.0, mag);
    if (!(std::abs(double(y[r]) - want) <= tol)) {
      ADD_FAILURE() << "row " << r << " (" << (e - b) << " entries): got " << y[r] << ", want " << want;
      ++reported;
    }
  }
}

template <class T, class I, memory_model M>
std::string kernel_name(int rows_per_item) {
  return std::string("tessal::quor::sparse::gpu::csr::kernels::") + letter<T>() + "gemv_vexa_csr_kernel" +
         name_suffix<combo<T, I, M>>() + "<" + std::to_string(rows_per_item) + ", 32>";
}

template <class P>
class VexaSpmv : public ::testing::Test {};
TYPED_TEST_SUITE(VexaSpmv, vexa_types);

// Rows of 0, 1, 31, 32, 33 and more entries, full and partial last groups, zero- and one-based
// data and the alpha/beta table; every launch runs the instance for its B over ceil(nrows / B)
// work-items.
TYPED_TEST(VexaSpmv, MatchesDenseReference) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  const std::vector<int> all_lengths = {0, 1, 31, 32, 33, 64, 65, 97, 200, 2, 0, 5, 63};
  const T nan = std::numeric_limits<T>::quiet_NaN();
  const std::vector<std::pair<T, T>> scalars = {{1, 0}, {T(2.5), -1}, {-1, T(2.5)}, {T(0.5), T(-0.0)}};
  const I ncols = 211;
  const auto x = random_vector<T>(static_cast<std::size_t>(ncols), 11);
  for (int rows_per_item : {4, 8}) {
    vexa_record rec(6, rows_per_item, 32);
    for (std::size_t nrows : {std::size_t(13), std::size_t(12), std::size_t(8), std::size_t(3)}) {
      const std::vector<int> lengths(all_lengths.begin(), all_lengths.begin() + nrows);
      for (int base : {0, 1}) {
        const auto a = rows_of<I, T>(lengths, ncols, base);
        for (const auto& [alpha, beta] : scalars) {
          SCOPED_TRACE(::testing::Message() << "B " << rows_per_item << " nrows " << nrows << " base " << base
                                            << " alpha " << alpha << " beta " << beta);
          const auto y0 = beta == T(0) ? std::vector<T>(nrows, nan) : random_vector<T>(nrows, 5);
          spmv_problem<T, I, M> p(rec.q, a, x, y0);
          sycl::ext::tessal::launch_log log;
          p.run(rec, I(base), a.rows, alpha, beta);
          expect_matches_reference(p.yd.wait_and_read(), a, x, y0, alpha, beta);
          const auto k = log.kernels();
          ASSERT_EQ(k.size(), 1u);
          EXPECT_EQ(k[0].kernel_name, (kernel_name<T, I, M>(rows_per_item)));
          EXPECT_EQ(k[0].global[0], (nrows + rows_per_item - 1) / rows_per_item);
        }
      }
    }
  }
}

// A larger matrix with a long tail of row lengths, one-based, B = 8 and B = 4.
TYPED_TEST(VexaSpmv, LargerMatrix) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  std::mt19937_64 gen(3);
  std::geometric_distribution<int> len(0.05);
  std::vector<int> lengths(1501);
  for (auto& l : lengths) l = std::min(len(gen), 400);
  const I ncols = 997;
  const auto a = rows_of<I, T>(lengths, ncols, 1, 9);
  const auto x = random_vector<T>(static_cast<std::size_t>(ncols), 4);
  const auto y0 = random_vector<T>(lengths.size(), 8);
  for (int rows_per_item : {8, 4}) {
    SCOPED_TRACE(::testing::Message() << "B " << rows_per_item);
    vexa_record rec(5, rows_per_item, 32);
    spmv_problem<T, I, M> p(rec.q, a, x, y0);
    p.run(rec, I(1), a.rows, T(-1.5), T(0.75));
    expect_matches_reference(p.yd.wait_and_read(), a, x, y0, T(-1.5), T(0.75));
  }
}

// Matrices of the collection, rectangular and one-based among them.
TYPED_TEST(VexaSpmv, CollectionMatrices) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  vexa_record rec(6, 8, 32);
  for (const auto& [name, base] : {std::pair{"lp_e226", 0}, std::pair{"rajat19", 1}, std::pair{"494_bus", 0}}) {
    SCOPED_TRACE(name);
    const auto a = qs::test::read_mtx_csr<I, T>(std::string(QS_MATRICES_DIR) + "/" + name + ".mtx", {.base = base});
    const auto x = random_vector<T>(static_cast<std::size_t>(a.cols), 21);
    const auto y0 = random_vector<T>(static_cast<std::size_t>(a.rows), 22);
    spmv_problem<T, I, M> p(rec.q, a, x, y0);
    p.run(rec, I(base), a.rows, T(2), T(-0.5));
    expect_matches_reference(p.yd.wait_and_read(), a, x, y0, T(2), T(-0.5));
  }
}

// NaN beta reads y; alpha 0 still walks the rows, so an infinity in x gives NaN; no rows submits
// an empty launch and leaves y alone.
TYPED_TEST(VexaSpmv, SpecialValues) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
  vexa_record rec(6, 8, 32);
  const auto a = rows_of<I, T>({3, 0, 40, 1, 33}, 50, 0);
  auto x = random_vector<T>(50, 1);

  {
    spmv_problem<T, I, M> p(rec.q, a, x, std::vector<T>(5, T(1)));
    p.run(rec, I(0), a.rows, T(1), nan);
    for (T v : p.yd.wait_and_read()) EXPECT_TRUE(std::isnan(v));
  }
  {
    x[0] = inf;
    spmv_problem<T, I, M> p(rec.q, a, x, std::vector<T>(5, nan));
    p.run(rec, I(0), a.rows, T(0), T(0));
    const auto y = p.yd.wait_and_read();
    for (I r = 0; r < a.rows; ++r) {
      const bool holds_inf = std::find(a.col.begin() + a.row_ptr[r], a.col.begin() + a.row_ptr[r + 1], I(0)) !=
                             a.col.begin() + a.row_ptr[r + 1];
      if (holds_inf)
        EXPECT_TRUE(std::isnan(y[r])) << "row " << r;
      else
        EXPECT_EQ(y[r], T(0)) << "row " << r;
    }
  }
  {
    const std::vector<T> y0 = {T(4), T(5)};
    spmv_problem<T, I, M> p(rec.q, a, x, y0);
    sycl::ext::tessal::launch_log log;
    I none = 0;
    p.run(rec, I(0), none, T(1), T(0));
    EXPECT_EQ(p.yd.wait_and_read(), y0);
    const auto k = log.kernels();
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].global[0], 0u);
  }
}

// The product waits for earlier work on x and y: through the dependency list for USM data and
// through the accessors for buffers.
TYPED_TEST(VexaSpmv, OrderedAfterEarlierWork) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  vexa_record rec(6, 4, 32);
  const auto a = rows_of<I, T>({5, 40, 33, 0, 7, 64}, 64, 0);
  spmv_problem<T, I, M> p(rec.q, a, std::vector<T>(64, T(0)), std::vector<T>(6, T(0)));
  // Host tasks that write late, so that a product not ordered after them reads the old zeros.
  const std::vector<sycl::event> deps = {write_after_delay(rec.q, p.xd, std::vector<T>(64, T(2))),
                                         write_after_delay(rec.q, p.yd, std::vector<T>(6, T(3)))};
  p.run(rec, I(0), a.rows, T(1), T(-1), deps);
  expect_matches_reference(p.yd.wait_and_read(), a, std::vector<T>(64, T(2)), std::vector<T>(6, T(3)), T(1), T(-1));
}

// Tuning parameters without an instance are refused before anything is submitted.
TYPED_TEST(VexaSpmv, RefusesParametersWithoutInstance) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::model;
  struct params {
    std::int32_t arch, rows_per_item, lanes;
    bool accepted;
  };
  const std::vector<params> table = {
      {4, 8, 32, false}, {5, 8, 32, true}, {6, 8, 32, true}, {6, 4, 32, true}, {6, 8, 16, false},
      {6, 1, 32, false}, {6, 2, 32, false}, {6, 16, 32, false}, {0, 8, 32, false}, {6, 0, 0, false},
  };
  const auto a = rows_of<I, T>({2, 33}, 40, 0);
  const auto x = random_vector<T>(40, 2);
  const std::vector<T> y0 = {T(7), T(9)};
  for (const auto& c : table) {
    SCOPED_TRACE(::testing::Message() << "arch " << c.arch << " B " << c.rows_per_item << " lanes " << c.lanes);
    vexa_record rec(c.arch, c.rows_per_item, c.lanes);
    spmv_problem<T, I, M> p(rec.q, a, x, y0);
    sycl::ext::tessal::launch_log log;
    if (c.accepted) {
      p.run(rec, I(0), a.rows, T(1), T(1));
      EXPECT_EQ(log.kernels().size(), 1u);
      continue;
    }
    try {
      p.run(rec, I(0), a.rows, T(1), T(1));
      ADD_FAILURE() << "not refused";
    } catch (const tessal::quor::computation_error& e) {
      EXPECT_STREQ(e.what(), "tessal::quor::sparse::gemv csr: computation error: internal error");
    }
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(p.yd.wait_and_read(), y0);
  }
}

}  // namespace
