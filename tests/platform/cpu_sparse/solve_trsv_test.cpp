// trsv: y = alpha * inv(op(T)) * x against a known solution, over value types, widths, storage
// forms, bases, operations, triangles and diagonals, with and without optimize; the level-set
// schedule on matrices with wide levels; what optimize keeps when values or the order change;
// argument errors; concurrent solves on one handle.
#include "solve_support.hpp"

#include "mtx.hpp"

#include <filesystem>
#include <thread>

namespace qs::test {
namespace {

template <class P> class SolveTrsv : public ::testing::Test {};
TYPED_TEST_SUITE(SolveTrsv, AllTypes);

// Solves op(T) y = x for x made from a known y and checks y = alpha * known.
template <class T, class I>
void check_trsv(const csr_matrix<I, T>& m, Stored<T, I>& s, int op, cpu_matrix_descr d, uint64_t seed,
                double scale = 4) {
  const int64_t n = m.rows;
  const std::vector<T> want = values<T>(size_t(n), seed);
  const std::vector<T> x = times_block(m, op, d, want, cpu_layout_column_major, 1, n);
  std::vector<T> y(size_t(n), T(std::numeric_limits<real_t<T>>::quiet_NaN()));
  const T alpha = test_alpha<T>();
  ASSERT_EQ((Api<T, I>::trsv)(op, alpha, s.h, d, x.data(), y.data()), SPARSE_STATUS_SUCCESS);
  expect_block(y, want, alpha, cpu_layout_column_major, n, 1, n, tolerance<T>(n, scale));
}

TYPED_TEST(SolveTrsv, MatchesKnownSolution) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const csr_matrix<I, T> m = solve_matrix<I, T>(37, 6, 3);
  for (Form f : {Form::csr3, Form::csr4, Form::coo_sorted, Form::coo_shuffled})
    for (int base : {0, 1})
      for (bool optimized : {false, true})
        for (int op : all_ops)
          for (cpu_matrix_descr d : triangles()) {
            SCOPED_TRACE(testing::Message() << form_name(f) << " base " << base << " op " << op << " mode " << d.mode
                                            << " diag " << d.diag << (optimized ? " optimized" : ""));
            Stored<T, I> s;
            store(m, base, f, s);
            if (optimized) {
              ASSERT_EQ((Api<T, I>::set_sv_hint)(s.h, op, d, 10), SPARSE_STATUS_SUCCESS);
              ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
            }
            check_trsv(m, s, op, d, 11);
          }
}

// Few levels, each thousands of rows wide: the level-set schedule runs on the whole team (or on
// one thread, whichever the handle measured faster). A chain (bidiagonal) has as many levels as
// rows and stays sequential. All give the same answers.
TYPED_TEST(SolveTrsv, WideLevelsAndChains) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  gen_options o;
  o.dominant_diagonal = true;
  const csr_matrix<I, T> wide = layered_matrix<I, T>(6, 3000, 5), chain = banded<I, T>(6000, 1, 1, o);
  for (const csr_matrix<I, T>* m : {&wide, &chain})
    for (Form f : {Form::csr3, Form::coo_shuffled})
      for (int op : all_ops)
        for (cpu_matrix_descr d : {triangular(cpu_fill_lower, cpu_diag_non_unit), triangular(cpu_fill_upper, cpu_diag_unit)}) {
          SCOPED_TRACE(testing::Message() << (m == &wide ? "wide" : "chain") << " " << form_name(f) << " op " << op
                                          << " mode " << d.mode);
          Stored<T, I> s;
          store(*m, 0, f, s);
          ASSERT_EQ((Api<T, I>::set_sv_hint)(s.h, op, d, 100), SPARSE_STATUS_SUCCESS);
          ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
          // Twice: an optimized handle times its first solve on the team, its second alone.
          check_trsv(*m, s, op, d, 21);
          check_trsv(*m, s, op, d, 22);
        }
}

// optimize keeps structure, never values: new values are solved with; do_order drops what was
// prepared from the old order.
TEST(SolveTrsvState, ValuesAndOrderAfterOptimize) {
  using T = double;
  using I = int32_t;
  csr_matrix<I, T> m = layered_matrix<I, T>(4, 3000, 9);
  for (int op : {cpu_op_non_transpose, cpu_op_transpose}) {
    const cpu_matrix_descr d = triangular(cpu_fill_lower, cpu_diag_non_unit);
    Stored<T, I> s;
    store(m, 0, Form::csr3, s);
    ASSERT_EQ((Api<T, I>::set_sv_hint)(s.h, op, d, 100), SPARSE_STATUS_SUCCESS);
    ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
    // New values, same structure, in the caller's array.
    csr_matrix<I, T> m2 = m;
    for (I i = 0; i < m2.rows; ++i)
      for (I k = m2.row_ptr[i]; k < m2.row_ptr[i + 1]; ++k) m2.val[size_t(k)] *= m2.col[size_t(k)] == i ? 2.0 : -0.5;
    std::copy(m2.val.begin(), m2.val.end(), s.v.begin());
    check_trsv(m2, s, op, d, 31);
    // Reverse every row in place: the handle now sees unsorted rows; do_order sorts them back.
    for (I i = 0; i < m2.rows; ++i) {
      std::reverse(s.c.begin() + m2.row_ptr[i], s.c.begin() + m2.row_ptr[i + 1]);
      std::reverse(s.v.begin() + m2.row_ptr[i], s.v.begin() + m2.row_ptr[i + 1]);
    }
    ASSERT_EQ((Api<T, I>::do_order)(s.h), SPARSE_STATUS_SUCCESS);
    check_trsv(m2, s, op, d, 32);
  }
}

// A non-unit solve needs every diagonal entry, non-zero; a unit solve needs none.
TEST(SolveTrsvState, MissingOrZeroDiagonal) {
  using T = double;
  using I = int64_t;
  csr_matrix<I, T> m = solve_matrix<I, T>(30, 4, 2);
  const csr_matrix<I, T> lower_no_diag = triangle(m, true, false);
  for (bool optimized : {false, true})
    for (int op : all_ops) {
      Stored<T, I> s;
      store(lower_no_diag, 0, Form::csr3, s);
      if (optimized) {
        ASSERT_EQ((Api<T, I>::set_sv_hint)(s.h, op, triangular(cpu_fill_lower, cpu_diag_non_unit), 1), SPARSE_STATUS_SUCCESS);
        ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
      }
      std::vector<T> x(30, 1.0), y(30);
      EXPECT_EQ((Api<T, I>::trsv)(op, 1.0, s.h, triangular(cpu_fill_lower, cpu_diag_non_unit), x.data(), y.data()),
                SPARSE_STATUS_INVALID_VALUE);
      check_trsv(lower_no_diag, s, op, triangular(cpu_fill_lower, cpu_diag_unit), 3);
    }
  // A stored zero on the diagonal.
  Stored<T, I> s;
  store(m, 0, Form::csr3, s);
  for (I k = m.row_ptr[7]; k < m.row_ptr[8]; ++k)
    if (m.col[size_t(k)] == 7) s.v[size_t(k)] = 0.0;
  std::vector<T> x(30, 1.0), y(30);
  EXPECT_EQ((Api<T, I>::trsv)(cpu_op_non_transpose, 1.0, s.h, triangular(cpu_fill_upper, cpu_diag_non_unit), x.data(),
                              y.data()),
            SPARSE_STATUS_INVALID_VALUE);
}

TEST(SolveTrsvArgs, Errors) {
  using T = double;
  using I = int32_t;
  const csr_matrix<I, T> m = solve_matrix<I, T>(8, 3, 1);
  Stored<T, I> s;
  store(m, 0, Form::csr3, s);
  std::vector<T> x(8, 1.0), y(8);
  const cpu_matrix_descr lo = triangular(cpu_fill_lower, cpu_diag_non_unit);
  auto trsv = [&](int op, sparse_matrix* h, cpu_matrix_descr d, const T* xp, T* yp) {
    return quor_sparse_d_trsv_i4(op, 1.0, h, d, xp, yp);
  };
  EXPECT_EQ(trsv(10, nullptr, lo, x.data(), y.data()), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(trsv(13, s.h, lo, x.data(), y.data()), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsv(10, s.h, general(), x.data(), y.data()), SPARSE_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(trsv(10, s.h, {cpu_matrix_symmetric, cpu_fill_lower, cpu_diag_non_unit}, x.data(), y.data()),
            SPARSE_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(trsv(10, s.h, triangular(cpu_fill_full, cpu_diag_unit), x.data(), y.data()), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsv(10, s.h, triangular(cpu_fill_lower, 52), x.data(), y.data()), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsv(10, s.h, {99, 0, 0}, x.data(), y.data()), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsv(10, s.h, lo, nullptr, y.data()), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(trsv(10, s.h, lo, x.data(), nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  // A handle of another value type or width.
  EXPECT_EQ(quor_sparse_s_trsv_i4(10, 1.0f, s.h, lo, nullptr, nullptr), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(quor_sparse_d_trsv_i8(10, 1.0, s.h, lo, x.data(), y.data()), SPARSE_STATUS_INVALID_VALUE);
  // Not square.
  const csr_matrix<I, T> r = random_csr<I, T>(8, 9, 0.3, 4);
  Stored<T, I> rs;
  store(r, 0, Form::csr3, rs);
  EXPECT_EQ(trsv(10, rs.h, lo, x.data(), y.data()), SPARSE_STATUS_INVALID_VALUE);
  // Nothing to solve: success, nothing touched.
  const csr_matrix<I, T> e = random_csr<I, T>(0, 0, 0.5, 1);
  Stored<T, I> es;
  store(e, 1, Form::csr3, es);
  EXPECT_EQ(trsv(11, es.h, lo, nullptr, nullptr), SPARSE_STATUS_SUCCESS);
}

// Readers of one optimized handle at once (the TSan build checks them).
TEST(SolveTrsvConcurrency, ReadersOfOneHandle) {
  using T = std::complex<double>;
  using I = int64_t;
  const csr_matrix<I, T> m = layered_matrix<I, T>(5, 2000, 4);
  for (Form f : {Form::csr3, Form::coo_shuffled}) {
    Stored<T, I> s;
    store(m, 1, f, s);
    const cpu_matrix_descr d = triangular(cpu_fill_upper, cpu_diag_non_unit);
    ASSERT_EQ((Api<T, I>::set_sv_hint)(s.h, cpu_op_conjugate_transpose, d, 100), SPARSE_STATUS_SUCCESS);
    ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
    std::vector<std::thread> th;
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t)
      th.emplace_back([&, t] {
        const int op = t % 2 ? cpu_op_conjugate_transpose : cpu_op_non_transpose;
        const std::vector<T> want = values<T>(size_t(m.rows), uint64_t(40 + t));
        const std::vector<T> x = times_block(m, op, d, want, cpu_layout_column_major, 1, m.rows);
        std::vector<T> y(size_t(m.rows));
        for (int rep = 0; rep < 3; ++rep) {
          if ((Api<T, I>::trsv)(op, T(1), s.h, d, x.data(), y.data()) != SPARSE_STATUS_SUCCESS) ++failures[t];
          for (size_t i = 0; i < y.size(); ++i)
            if (std::abs(y[i] - want[i]) > tolerance<T>(m.rows, 4)) ++failures[t];
        }
      });
    for (auto& t : th) t.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  }
}

// The shared matrices: both triangles of each square file, made solvable by a dominant diagonal.
TEST(SolveTrsvFiles, SharedMatrices) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(QS_MATRICES_DIR)) GTEST_SKIP() << "no matrices at " << QS_MATRICES_DIR;
  using T = std::complex<double>;
  using I = int32_t;
  int files = 0;
  for (const auto& e : fs::directory_iterator(QS_MATRICES_DIR)) {
    if (e.path().extension() != ".mtx") continue;
    coo_matrix<I, T> c = read_mtx<I, T>(e.path().string());
    if (c.rows != c.cols) continue;
    SCOPED_TRACE(e.path().filename().string());
    ++files;
    std::vector<double> rowsum(size_t(c.rows), 1.0);
    for (size_t k = 0; k < c.row.size(); ++k)
      if (c.row[k] != c.col[k]) rowsum[size_t(c.row[k])] += std::abs(c.val[k]) + std::abs(c.val[k]);
    // Replace the diagonal by a dominant one (files may lack some diagonal entries).
    coo_matrix<I, T> d = c;
    d.row.clear(), d.col.clear(), d.val.clear();
    for (size_t k = 0; k < c.row.size(); ++k)
      if (c.row[k] != c.col[k]) d.row.push_back(c.row[k]), d.col.push_back(c.col[k]), d.val.push_back(c.val[k]);
    for (I i = 0; i < c.rows; ++i) d.row.push_back(i), d.col.push_back(i), d.val.push_back(T(rowsum[size_t(i)], 0.5));
    const csr_matrix<I, T> m = to_csr(d);
    for (int op : all_ops)
      for (cpu_matrix_descr dsc : {triangular(cpu_fill_lower, cpu_diag_non_unit), triangular(cpu_fill_upper, cpu_diag_non_unit)}) {
        Stored<T, I> s;
        store(m, 1, Form::coo_shuffled, s);
        ASSERT_EQ((Api<T, I>::set_sv_hint)(s.h, op, dsc, 5), SPARSE_STATUS_SUCCESS);
        ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
        check_trsv(m, s, op, dsc, 8, 256);
      }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qs::test
