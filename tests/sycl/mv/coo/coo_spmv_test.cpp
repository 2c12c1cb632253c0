// COO SpMV for USM and buffer data: every operation with alpha and beta cases against a dense
// reference, the kernel chosen by where y lives, ranges refused before anything runs, empty
// matrices, and ordering after the caller's work.
#include "spmv_support.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <optional>
#include <sstream>

namespace {

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;
using tessal::quor::transpose;
using qs::test::spmv::combo;
using qs::test::spmv::any_nan;
using qs::test::spmv::ends_with;
using qs::test::spmv::hashed_vector;
using qs::test::spmv::letter;
using qs::test::spmv::make_value;
using qs::test::spmv::name_suffix;
using qs::test::spmv::nan_value;

constexpr std::size_t sentinels = 4;

// Triplets in stored order (unsorted, with repeated positions), base 0 or 1.
template <class T, class I>
qs::test::coo_matrix<I, T> make_coo(I rows, I cols, std::int64_t nnz, int base, std::uint64_t seed) {
  qs::test::coo_matrix<I, T> a;
  a.rows = rows;
  a.cols = cols;
  a.base = base;
  for (std::int64_t k = 0; k < nnz; ++k) {
    const std::uint64_t h = qs::test::hash3(seed, static_cast<std::uint64_t>(k), 1);
    // Every fifth entry repeats the position of the entry before it.
    const std::size_t from = a.row.size() - 1;
    const bool repeat = k % 5 == 4;
    a.row.push_back(repeat ? a.row[from] : static_cast<I>(static_cast<I>(h % static_cast<std::uint64_t>(rows)) + base));
    a.col.push_back(repeat ? a.col[from]
                           : static_cast<I>(static_cast<I>((h >> 20) % static_cast<std::uint64_t>(cols)) + base));
    a.val.push_back(qs::test::hashed_value<T>(seed + 1, k, 3));
  }
  return a;
}

// y = alpha * op(A) x + beta * y in double precision over a dense copy of op(A); beta == 0
// overwrites y. `touched` marks the entries of y that some stored entry reaches.
template <class T, class I>
std::vector<T> reference(const qs::test::coo_matrix<I, T>& a, transpose op, const std::vector<T>& x, T alpha, T beta,
                         const std::vector<T>& y, std::vector<bool>& touched) {
  using W = std::conditional_t<qs::test::is_complex_v<T>, std::complex<double>, double>;
  const bool nontrans = op == transpose::nontrans;
  const std::size_t m = static_cast<std::size_t>(nontrans ? a.rows : a.cols);
  const std::size_t n = static_cast<std::size_t>(nontrans ? a.cols : a.rows);
  std::vector<W> dense(m * n, W(0));
  touched.assign(m, false);
  for (std::size_t k = 0; k < a.row.size(); ++k) {
    const auto r = static_cast<std::size_t>(a.row[k] - a.base), c = static_cast<std::size_t>(a.col[k] - a.base);
    const std::size_t i = nontrans ? r : c, j = nontrans ? c : r;
    dense[i * n + j] += static_cast<W>(op == transpose::conjtrans ? qs::test::conj_if_complex(a.val[k]) : a.val[k]);
    touched[i] = true;
  }
  std::vector<T> out(y);
  for (std::size_t i = 0; i < m; ++i) {
    W s(0);
    for (std::size_t j = 0; j < n; ++j) s += dense[i * n + j] * static_cast<W>(x[j]);
    const W old = beta == T(0) ? W(0) : static_cast<W>(beta) * static_cast<W>(y[i]);
    out[i] = static_cast<T>(touched[i] ? static_cast<W>(alpha) * s + old : old);
  }
  return out;
}

template <class C>
class CooSpmv : public ::testing::Test {
 public:
  using T = typename C::value;
  using I = typename C::index;
  static constexpr memory_model M = C::model;
  template <class E>
  using array = qs::test::spmv::device_array<E, M>;

  static std::string kernel_name(bool atomic) {
    return std::string(1, letter<T>()) + (atomic ? "gemv_coo_default_kernel" : "gemv_coo_default_non_atomics_kernel") +
           name_suffix<C>();
  }

  // The operands of one product on the device; y has sentinels past its length.
  struct operands {
    operands(sycl::queue& q, const qs::test::coo_matrix<I, T>& a, transpose op, std::uint64_t seed, T beta,
             sycl::usm::alloc y_kind = sycl::usm::alloc::shared)
        : a(a), op(op), x(hashed_vector<T>(in_len(), seed)), y_old(initial_y(seed, beta)),
          ri(q, a.row), ci(q, a.col), va(q, a.val), xa(q, x), ya(q, y_old, y_kind) {}

    std::size_t out_len() const { return static_cast<std::size_t>(op == transpose::nontrans ? a.rows : a.cols); }
    std::size_t in_len() const { return static_cast<std::size_t>(op == transpose::nontrans ? a.cols : a.rows); }
    std::vector<T> initial_y(std::uint64_t seed, T beta) const {
      std::vector<T> y = hashed_vector<T>(out_len() + sentinels, seed + 7);
      if (beta == T(0)) std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(out_len()), nan_value<T>());
      return y;
    }

    // `rows` replaces the row count (to hand the launcher sizes the arrays do not have).
    sycl::event run(sycl::queue& q, T alpha, T beta, I nnz, const std::vector<sycl::event>& deps = {},
                    std::optional<I> rows = std::nullopt) {
      sparse::containerType ct = sparse::container_type_of<M>;
      const I base = static_cast<I>(a.base);
      return sparse::gpu::coo::kernels::sparse_gemv_default<T, I, M>(q, op, rows.value_or(a.rows), a.cols, nnz, base, alpha,
                                                                     ri.get(), ci.get(), va.get(), xa.get(), beta,
                                                                     ya.get(), ct, deps);
    }
    sycl::event run(sycl::queue& q, T alpha, T beta) { return run(q, alpha, beta, a.nnz()); }

    // y against the reference (NaN where it is NaN); entries that no stored entry reaches are not
    // compared under a NaN alpha; the sentinels keep their values.
    void check(T alpha, T beta, const std::string& what) {
      std::vector<bool> touched;
      const std::vector<T> want = reference(a, op, x, alpha, beta, y_old, touched);
      const std::vector<T> got = ya.read();
      const double tol = 4 * std::max({1.0, double(std::abs(alpha)), double(std::abs(beta))}) *
                         qs::test::tolerance<T>(a.row.size() + 4);
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (i >= out_len()) {
          EXPECT_EQ(got[i], y_old[i]) << what << ": sentinel " << i;
        } else if (!touched[i] && any_nan(alpha)) {
          continue;
        } else if (any_nan(want[i])) {
          EXPECT_TRUE(any_nan(got[i])) << what << " element " << i << ": got " << got[i];
        } else {
          EXPECT_LE(std::abs(got[i] - want[i]), tol * std::max(1.0, double(std::abs(want[i]))))
              << what << " element " << i << ": got " << got[i] << ", want " << want[i];
        }
      }
    }

    const qs::test::coo_matrix<I, T>& a;
    transpose op;
    std::vector<T> x, y_old;
    array<I> ri, ci;
    array<T> va, xa, ya;
  };

  // Where y may live: any USM kind for USM data, the buffer itself otherwise.
  static std::vector<sycl::usm::alloc> y_kinds() {
    if constexpr (M == memory_model::usm)
      return {sycl::usm::alloc::shared, sycl::usm::alloc::device, sycl::usm::alloc::host};
    else
      return {sycl::usm::alloc::shared};
  }

  sycl::queue q = qs::test::gpu_queue();
};

using combos = qs::test::spmv::all_combos;
TYPED_TEST_SUITE(CooSpmv, combos);

// Every operation, alpha and beta case and place of y: the beta pass alone when alpha is zero,
// otherwise the atomic kernel, or the kernel without atomics for y in USM host memory. beta 0
// meets NaN in y; a NaN beta or alpha reaches y; complex cases conjugate under conjtrans.
TYPED_TEST(CooSpmv, OperationsScalarsAndPlacesOfY) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  std::vector<std::pair<T, T>> cases = {{T(1), T(0)},  {T(2.5), T(-1)}, {T(-1), T(2.5)}, {T(0), T(2.5)},
                                        {T(0), T(0)},  {T(1), T(-0.0)}, {T(1), nan_value<T>()},
                                        {nan_value<T>(), T(1)}};
  if constexpr (qs::test::is_complex_v<T>) cases.emplace_back(make_value<T>(0.5, 2), make_value<T>(0, 1));
  int seed = 0;
  for (transpose op : {transpose::nontrans, transpose::trans, transpose::conjtrans}) {
    const auto a = make_coo<T, I>(23, 17, 90, seed % 2, 31 + seed);
    for (const auto& [alpha, beta] : cases) {
      for (sycl::usm::alloc kind : TestFixture::y_kinds()) {
        std::ostringstream what;
        what << "op " << int(op) << " alpha " << alpha << " beta " << beta << " y kind " << int(kind);
        typename TestFixture::operands p(this->q, a, op, static_cast<std::uint64_t>(++seed), beta, kind);
        sycl::ext::tessal::launch_log log;
        p.run(this->q, alpha, beta).wait();
        const auto kernels = log.kernels();
        const bool product = !(alpha == T(0));
        ASSERT_EQ(kernels.size(), product ? 2u : 1u) << what.str();
        if (product) {
          const bool atomic = kind != sycl::usm::alloc::host;
          EXPECT_TRUE(ends_with(kernels[1].kernel_name, TestFixture::kernel_name(atomic))) << kernels[1].kernel_name;
          EXPECT_EQ(kernels[1].global[0], atomic ? a.row.size() : p.out_len()) << what.str();
        }
        p.check(alpha, beta, what.str());
      }
    }
  }
}

// No stored entries, or an empty y: the beta pass alone decides y; sentinels stay.
TYPED_TEST(CooSpmv, EmptyMatrixAndEmptyOutput) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  for (sycl::usm::alloc kind : TestFixture::y_kinds()) {
    const auto none = make_coo<T, I>(11, 6, 0, 1, 5);
    for (T beta : {T(0), T(-2)}) {
      typename TestFixture::operands p(this->q, none, transpose::nontrans, 3, beta, kind);
      p.run(this->q, T(2), beta).wait();
      p.check(T(2), beta, "no entries, y kind " + std::to_string(int(kind)));
    }
    const auto flat = make_coo<T, I>(0, 6, 0, 0, 5);
    typename TestFixture::operands p(this->q, flat, transpose::nontrans, 4, T(1), kind);
    p.run(this->q, T(2), T(1)).wait();
    p.check(T(2), T(1), "no rows");
  }
}

// A range the runtime would refuse (the entry count or the length of y) is refused before the
// beta pass is submitted: nothing runs and y keeps its values.
TYPED_TEST(CooSpmv, RefusedRangesLeaveYUntouched) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_coo<T, I>(8, 8, 12, 0, 9);
  std::vector<std::pair<I, I>> bad = {{I(-1), I(8)}};  // (nnz, rows)
  bad.emplace_back(I(12), I(-3));
  if constexpr (sizeof(I) == 8) bad.emplace_back(I(std::int64_t{1} << 31), I(8));
  for (const auto& [nnz, rows] : bad) {
    typename TestFixture::operands p(this->q, a, transpose::nontrans, 2, T(1));
    sycl::ext::tessal::launch_log log;
    try {
      p.run(this->q, T(1), T(2), nnz, {}, rows);
      ADD_FAILURE() << "nnz " << nnz << " rows " << rows << " was launched";
    } catch (const sycl::exception& e) {
      EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::nd_range));
    }
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(p.ya.read(), p.y_old);
  }
}

// The product runs after the caller's work on x: USM through the dependency list, buffers
// through their accessors.
TYPED_TEST(CooSpmv, RunsAfterTheCallersWork) {
  using T = typename TestFixture::T;
  using I = typename TestFixture::I;
  const auto a = make_coo<T, I>(19, 13, 60, 1, 17);
  typename TestFixture::operands p(this->q, a, transpose::trans, 6, T(1));
  const std::vector<T> x_new = hashed_vector<T>(p.in_len(), 99);
  sycl::event writer = qs::test::spmv::write_after_delay(this->q, p.xa, x_new);
  p.run(this->q, T(2), T(1), a.nnz(), {writer}).wait();
  p.x = x_new;
  p.check(T(2), T(1), "after the writer");
}

// y that SYCL did not allocate is served by the kernel without atomics.
TEST(CooSpmvForeignY, KernelWithoutAtomics) {
  using T = std::complex<double>;
  using I = std::int32_t;
  sycl::queue q = qs::test::gpu_queue();
  const auto a = make_coo<T, I>(9, 7, 30, 0, 3);
  CooSpmv<combo<T, I, memory_model::usm>>::operands p(q, a, transpose::conjtrans, 8, T(1));
  std::vector<T> y = p.y_old;
  sycl::ext::tessal::launch_log log;
  const I base = 0, nnz = a.nnz();
  sparse::containerType ct = sparse::container_usm;
  sparse::gpu::coo::kernels::sparse_gemv_default<T, I, memory_model::usm>(q, transpose::conjtrans, a.rows, a.cols,
                                                                         nnz, base, T(1.5, -1), p.ri.get(), p.ci.get(),
                                                                         p.va.get(), p.xa.get(), T(0.5), y.data(), ct,
                                                                         {})
      .wait();
  ASSERT_EQ(log.kernels().size(), 2u);
  EXPECT_TRUE(ends_with(log.kernels()[1].kernel_name, "zgemv_coo_default_non_atomics_kernel_i4_usm"));
  std::vector<bool> touched;
  const auto want = reference(a, transpose::conjtrans, p.x, T(1.5, -1), T(0.5), p.y_old, touched);
  qs::test::expect_near_vector(y, want, 8 * qs::test::tolerance<T>(40), "foreign y");
}

}  // namespace
