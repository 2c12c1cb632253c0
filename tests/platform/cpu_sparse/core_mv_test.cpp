// mv and dotmv against references over the table of types, bases, forms, ops, descriptors and scalars.
#include <filesystem>

#include "core_support.hpp"
#include "mtx.hpp"

namespace qs::test {
namespace {

template <class P>
class CoreMv : public ::testing::Test {};
TYPED_TEST_SUITE(CoreMv, AllTypes);

const Form all_forms[] = {Form::csr3, Form::csr4, Form::coo_sorted, Form::coo_shuffled};
const int all_ops[] = {cpu_op_non_transpose, cpu_op_transpose, cpu_op_conjugate_transpose};

// Runs mv for every op, descriptor and scalar pair on the stored matrix and compares with `want`.
template <class T, class I, class Want>
void check_all(const csr_matrix<I, T>& m, Stored<T, I>& s, const std::vector<cpu_matrix_descr>& descrs, Want want,
               bool all_scalars = true) {
  for (int op : all_ops)
    for (const cpu_matrix_descr& d : descrs)
      for (auto [alpha, beta] : scalar_pairs<T>(all_scalars)) {
        SCOPED_TRACE(::testing::Message() << "op " << op << " descr " << d.type << "/" << d.mode << "/" << d.diag
                                          << " alpha " << alpha << " beta " << beta);
        const int64_t nx = op == cpu_op_non_transpose ? m.cols : m.rows;
        const int64_t ny = op == cpu_op_non_transpose ? m.rows : m.cols;
        const std::vector<T> x = values<T>(size_t(nx), 11);
        std::vector<T> y = values<T>(size_t(ny), 12);
        if (beta == T(0))
          std::fill(y.begin(), y.end(), T(std::numeric_limits<real_t<T>>::quiet_NaN()));
        const std::vector<T> expected = want(op, d, alpha, x, beta, y);
        ASSERT_EQ((Api<T, I>::mv)(op, alpha, s.h, d, x.data(), beta, y.data()), SPARSE_STATUS_SUCCESS);
        const int64_t row_len = op == cpu_op_non_transpose ? m.cols : m.rows;
        expect_near_vec(y, expected, tolerance<T>(row_len, 4.0), "y");
      }
}

TYPED_TEST(CoreMv, SmallMatricesAgainstDense) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const csr_matrix<I, T> mats[] = {random_csr<I, T>(37, 37, 0.2, 1), random_csr<I, T>(23, 41, 0.3, 2),
                                   random_csr<I, T>(41, 23, 0.3, 3)};
  for (const auto& m : mats)
    for (int base : {0, 1})
      for (Form f : all_forms) {
        SCOPED_TRACE(::testing::Message() << m.rows << "x" << m.cols << " base " << base << " " << form_name(f));
        Stored<T, I> s;
        store(m, base, f, s);
        check_all(m, s, all_descrs(),
                  [&](int op, cpu_matrix_descr d, T alpha, const std::vector<T>& x, T beta, const std::vector<T>& y0) {
                    int64_t r = 0, c = 0;
                    const std::vector<T> a = dense_op(m, op, d, r, c);
                    std::vector<T> y(static_cast<size_t>(r));
                    for (int64_t i = 0; i < r; ++i) {
                      T acc{};
                      for (int64_t j = 0; j < c; ++j) acc += a[size_t(i * c + j)] * x[size_t(j)];
                      y[size_t(i)] = beta == T(0) ? alpha * acc : alpha * acc + beta * y0[size_t(i)];
                    }
                    return y;
                  });
      }
}

// Matrices large enough for several threads: banded (op 11/12 scatter into narrow buffers) and
// random (wide buffers, the transposed structure with budget 0, its value copy after optimize).
TYPED_TEST(CoreMv, LargeMatricesWithAndWithoutOptimize) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const csr_matrix<I, T> mats[] = {banded<I, T>(3000, 12, 9, {.seed = 4}), random_csr<I, T>(1500, 1400, 0.03, 5)};
  const std::vector<cpu_matrix_descr> descrs = {general(), triangular(cpu_fill_lower, cpu_diag_non_unit),
                                                triangular(cpu_fill_upper, cpu_diag_unit)};
  for (const auto& m : mats)
    for (Form f : {Form::csr3, Form::coo_shuffled})
      for (auto [optimized, budget] : product_configs) {
        SCOPED_TRACE(::testing::Message() << m.rows << "x" << m.cols << " " << form_name(f) << " optimized "
                                          << optimized << " budget " << budget);
        Budget b(budget);
        Stored<T, I> s;
        store(m, 1, f, s);
        if (optimized) {
          for (int op : all_ops) ASSERT_EQ((Api<T, I>::set_mv_hint)(s.h, op, general(), 100), SPARSE_STATUS_SUCCESS);
          ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
        }
        check_all(
            m, s, descrs,
            [&](int op, cpu_matrix_descr d, T alpha, const std::vector<T>& x, T beta, const std::vector<T>& y0) {
              return reference_mv(m, op, d, alpha, x, beta, y0);
            },
            false);
      }
}

// A matrix larger than the caches (over 32 MiB of values and indices) is cut into several parts
// per thread taken in turn: every row must be computed once, whatever part it falls into.
TEST(CoreMvStreamed, LargeBandedMatrixMatchesReference) {
  using T = double;
  using I = std::int32_t;
  const csr_matrix<I, T> m = banded<I, T>(160000, 10, 10, {.seed = 21});
  ASSERT_GT(double(m.val.size()) * double(sizeof(T) + sizeof(I)), 32.0 * 1024 * 1024);
  Stored<T, I> s;
  store(m, 0, Form::csr3, s);
  const std::vector<T> x = values<T>(size_t(m.cols), 11);
  for (T beta : {T(0), T(0.5)}) {
    std::vector<T> y(size_t(m.rows), beta == T(0) ? std::numeric_limits<T>::quiet_NaN() : T(1));
    const std::vector<T> want = reference_mv(m, cpu_op_non_transpose, general(), T(2), x, beta, y);
    ASSERT_EQ((Api<T, I>::mv)(cpu_op_non_transpose, T(2), s.h, general(), x.data(), beta, y.data()),
              SPARSE_STATUS_SUCCESS);
    expect_near_vec(y, want, tolerance<T>(21, 4.0), "y");
  }
}

// The handle reads the caller's values at every call, also after optimize prepared other paths
// (the last matrix is small enough for one thread, where real values gather over the transposed
// structure).
TYPED_TEST(CoreMv, SeesLaterValueChanges) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  csr_matrix<I, T> mats[] = {banded<I, T>(2500, 10, 10, {.seed = 6}), random_csr<I, T>(1200, 1200, 0.04, 7),
                             random_csr<I, T>(90, 70, 0.1, 8)};
  for (auto& m : mats)
    for (Form f : {Form::csr3, Form::coo_shuffled})
      for (int64_t budget : {int64_t(-1), int64_t(0)}) {
        Budget b(budget);
        Stored<T, I> s;
        store(m, 0, f, s);
        for (int op : all_ops) ASSERT_EQ((Api<T, I>::set_mv_hint)(s.h, op, general(), 10), SPARSE_STATUS_SUCCESS);
        ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
        std::vector<T> y(size_t(std::max(m.rows, m.cols)));
        const std::vector<T> x = values<T>(y.size(), 3);
        ASSERT_EQ((Api<T, I>::mv)(cpu_op_transpose, T(1), s.h, general(), x.data(), T(0), y.data()),
                  SPARSE_STATUS_SUCCESS);
        // new values in the caller's array: same permutation as the stored one, so scale in place
        for (auto& v : s.v) v *= T(-3);
        for (auto& v : m.val) v *= T(-3);
        for (int op : all_ops) {
          std::vector<T> y1(size_t(op == cpu_op_non_transpose ? m.rows : m.cols));
          ASSERT_EQ((Api<T, I>::mv)(op, T(1), s.h, general(), x.data(), T(0), y1.data()), SPARSE_STATUS_SUCCESS);
          std::vector<T> xs(x.begin(), x.begin() + (op == cpu_op_non_transpose ? m.cols : m.rows));
          expect_near_vec(y1, reference_mv(m, op, general(), T(1), xs, T(0), y1), tolerance<T>(m.rows, 8.0), "y");
        }
      }
}

TYPED_TEST(CoreMv, DotmvSumsXTimesNewY) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  for (auto m : {random_csr<I, T>(50, 50, 0.2, 8), random_csr<I, T>(900, 900, 0.05, 9)})
    for (int op : all_ops) {
      Stored<T, I> s;
      store(m, 1, Form::csr3, s);
      const std::vector<T> x = values<T>(size_t(m.cols), 1);
      std::vector<T> y = values<T>(size_t(m.rows), 2);
      const std::vector<T> want = reference_mv(m, op, general(), T(2), x, T(-1), y);
      T d{};
      ASSERT_EQ((Api<T, I>::dotmv)(op, T(2), s.h, general(), x.data(), T(-1), y.data(), &d), SPARSE_STATUS_SUCCESS);
      expect_near_vec(y, want, tolerance<T>(m.cols, 8.0), "y");
      T ref{};
      for (size_t i = 0; i < y.size(); ++i) ref += x[i] * want[i];  // no conjugation
      EXPECT_LE(std::abs(d - ref), tolerance<T>(m.rows * m.cols, 8.0)) << d << " vs " << ref;
    }
}

// Zero rows, columns or non-zeros: y is beta * y (NaN overwritten for beta 0), plus x for a unit
// diagonal; nothing reads the empty arrays.
TYPED_TEST(CoreMv, EmptyMatrices) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const std::pair<I, I> shapes[] = {{0, 0}, {0, 5}, {5, 0}, {6, 6}};
  for (auto [r, c] : shapes)
    for (Form f : {Form::csr3, Form::coo_shuffled})
      for (int op : all_ops)
        for (const cpu_matrix_descr& d : {general(), triangular(cpu_fill_upper, cpu_diag_unit)}) {
          csr_matrix<I, T> m;
          m.rows = r;
          m.cols = c;
          m.row_ptr.assign(size_t(r) + 1, 0);
          Stored<T, I> s;
          store(m, 1, f, s);
          const int64_t nx = op == cpu_op_non_transpose ? c : r, ny = op == cpu_op_non_transpose ? r : c;
          std::vector<T> x = values<T>(size_t(nx), 4);
          for (T beta : {T(0), T(2)}) {
            std::vector<T> y(size_t(ny), beta == T(0) ? T(std::numeric_limits<real_t<T>>::quiet_NaN()) : T(1));
            const std::vector<T> want = reference_mv(m, op, d, T(3), x, beta, y);
            ASSERT_EQ((Api<T, I>::mv)(op, T(3), s.h, d, x.data(), beta, y.data()), SPARSE_STATUS_SUCCESS);
            expect_near_vec(y, want, tolerance<T>(1), "y");
          }
        }
}

TEST(CoreMvFiles, SharedMatrices) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(QS_MATRICES_DIR))
    GTEST_SKIP() << "no matrices at " << QS_MATRICES_DIR;
  int files = 0;
  for (const auto& e : fs::directory_iterator(QS_MATRICES_DIR)) {
    if (e.path().extension() != ".mtx")
      continue;
    SCOPED_TRACE(e.path().filename().string());
    using T = std::complex<double>;
    const csr_matrix<int64_t, T> m = read_mtx_csr<int64_t, T>(e.path().string());
    ++files;
    for (Form f : {Form::csr3, Form::coo_shuffled})
      for (int op : all_ops) {
        Stored<T, int64_t> s;
        store(m, 1, f, s);
        const std::vector<T> x = values<T>(size_t(op == cpu_op_non_transpose ? m.cols : m.rows), 5);
        std::vector<T> y = values<T>(size_t(op == cpu_op_non_transpose ? m.rows : m.cols), 6);
        const std::vector<T> want = reference_mv(m, op, general(), T(1.5), x, T(0.5), y);
        ASSERT_EQ((Api<T, int64_t>::mv)(op, T(1.5), s.h, general(), x.data(), T(0.5), y.data()), SPARSE_STATUS_SUCCESS);
        double scale = 1;
        for (const T& v : m.val) scale = std::max(scale, std::abs(v));
        expect_near_vec(y, want, tolerance<T>(std::max(m.rows, m.cols), scale), "y");
      }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qs::test
