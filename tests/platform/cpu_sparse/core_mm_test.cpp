// mm against references over types, layouts, column counts, leading dimensions, ops and descriptors.
#include <filesystem>

#include "core_support.hpp"
#include "mtx.hpp"

namespace qs::test {
namespace {

template <class P>
class CoreMm : public ::testing::Test {};
TYPED_TEST_SUITE(CoreMm, AllTypes);

// Element (r, c) of a dense operand in `layout` with leading dimension ld.
inline size_t at(int layout, int64_t r, int64_t c, int64_t ld) {
  return size_t(layout == cpu_layout_row_major ? r * ld + c : r + c * ld);
}

// Runs mm for each op, layout and column count on `m` stored as `s`; the reference applies the
// mv reference column by column. Padding beyond the leading dimension must stay untouched.
template <class T, class I>
void check_mm(const csr_matrix<I, T>& m, Stored<T, I>& s, const std::vector<cpu_matrix_descr>& descrs,
              std::initializer_list<int64_t> column_counts, bool all_scalars = true) {
  for (int op : {cpu_op_non_transpose, cpu_op_transpose, cpu_op_conjugate_transpose})
    for (int layout : {cpu_layout_row_major, cpu_layout_column_major})
      for (int64_t n : column_counts)
        for (const cpu_matrix_descr& d : descrs)
          for (auto [alpha, beta] : scalar_pairs<T>(all_scalars)) {
            SCOPED_TRACE(::testing::Message() << "op " << op << " layout " << layout << " columns " << n << " descr "
                                              << d.type << "/" << d.mode << "/" << d.diag << " beta " << beta);
            const int64_t kb = op == cpu_op_non_transpose ? m.cols : m.rows;
            const int64_t kc = op == cpu_op_non_transpose ? m.rows : m.cols;
            const int64_t pad = 3;
            const int64_t ldb = (layout == cpu_layout_row_major ? n : kb) + pad;
            const int64_t ldc = (layout == cpu_layout_row_major ? n : kc) + pad;
            const int64_t bsz = layout == cpu_layout_row_major ? kb * ldb : n * ldb;
            const int64_t csz = layout == cpu_layout_row_major ? kc * ldc : n * ldc;
            const std::vector<T> B = values<T>(size_t(std::max<int64_t>(bsz, 1)), 21);
            std::vector<T> C = values<T>(size_t(std::max<int64_t>(csz, 1)), 22);
            if (beta == T(0))
              for (int64_t r = 0; r < kc; ++r)
                for (int64_t c = 0; c < n; ++c)
                  C[at(layout, r, c, ldc)] = T(std::numeric_limits<real_t<T>>::quiet_NaN());
            std::vector<T> want = C;
            for (int64_t c = 0; c < n; ++c) {
              std::vector<T> x(static_cast<size_t>(kb)), y0(static_cast<size_t>(kc));
              for (int64_t r = 0; r < kb; ++r) x[size_t(r)] = B[at(layout, r, c, ldb)];
              for (int64_t r = 0; r < kc; ++r) y0[size_t(r)] = C[at(layout, r, c, ldc)];
              const std::vector<T> y = reference_mv(m, op, d, alpha, x, beta, y0);
              for (int64_t r = 0; r < kc; ++r) want[at(layout, r, c, ldc)] = y[size_t(r)];
            }
            ASSERT_EQ((Api<T, I>::mm)(op, alpha, s.h, d, layout, B.data(), I(n), I(ldb), beta, C.data(), I(ldc)),
                      SPARSE_STATUS_SUCCESS);
            expect_near_vec(C, want, tolerance<T>(kb, 4.0), "C");
          }
}

TYPED_TEST(CoreMm, SmallMatrices) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  for (const auto& m : {random_csr<I, T>(19, 19, 0.25, 1), random_csr<I, T>(13, 24, 0.3, 2)})
    for (int base : {0, 1})
      for (Form f : {Form::csr3, Form::csr4, Form::coo_shuffled}) {
        SCOPED_TRACE(::testing::Message() << m.rows << "x" << m.cols << " base " << base << " " << form_name(f));
        Stored<T, I> s;
        store(m, base, f, s);
        check_mm(m, s, all_descrs(), {1, 3, 8, 16, 33, 70});
      }
}

// Large enough for several threads and the scatter and transposed paths of op 11/12.
TYPED_TEST(CoreMm, LargeMatrices) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  for (const auto& m : {banded<I, T>(1200, 8, 5, {.seed = 3}), random_csr<I, T>(1000, 900, 0.06, 4)})
    for (auto [optimized, budget] : product_configs) {
      SCOPED_TRACE(::testing::Message() << m.rows << "x" << m.cols << " optimized " << optimized << " budget "
                                        << budget);
      Budget b(budget);
      Stored<T, I> s;
      store(m, 1, Form::csr3, s);
      if (optimized) {
        ASSERT_EQ((Api<T, I>::set_mv_hint)(s.h, cpu_op_transpose, general(), 50), SPARSE_STATUS_SUCCESS);
        ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
      }
      check_mm(m, s, {general(), triangular(cpu_fill_lower, cpu_diag_unit)}, {8, 24}, false);
    }
}

// Rows reaching all over a B larger than the caches, with enough entries for several chunks (the
// kernels then fetch rows of B ahead of the entries): short and empty rows, so that the entries
// looked ahead lie in later rows.
TYPED_TEST(CoreMm, ScatteredWideOperands) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  csr_matrix<I, T> m;
  m.rows = 8000;
  m.cols = 70000;
  std::mt19937_64 g(9);
  m.row_ptr.push_back(0);
  for (int64_t i = 0; i < m.rows; ++i) {
    std::vector<I> cols;
    for (int64_t k = 0; k < i % 20; ++k) cols.push_back(I(g() % uint64_t(m.cols)));
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    for (I j : cols) {
      m.col.push_back(j);
      m.val.push_back(value<T>(g));
    }
    m.row_ptr.push_back(I(m.col.size()));
  }
  for (Form f : {Form::csr4, Form::coo_shuffled}) {
    SCOPED_TRACE(form_name(f));
    Stored<T, I> s;
    store(m, 1, f, s);
    check_mm(m, s, {general()}, {16}, false);
  }
}

TYPED_TEST(CoreMm, EmptyOperands) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const std::pair<I, I> shapes[] = {{0, 0}, {0, 4}, {4, 0}, {5, 5}};
  for (auto [r, c] : shapes) {
    csr_matrix<I, T> m;
    m.rows = r;
    m.cols = c;
    m.row_ptr.assign(size_t(r) + 1, 0);
    Stored<T, I> s;
    store(m, 0, Form::csr3, s);
    check_mm(m, s, {general(), triangular(cpu_fill_lower, cpu_diag_unit)}, {0, 2});
  }
}

}  // namespace
}  // namespace qs::test

namespace qs::test {
namespace {

TEST(CoreMmFiles, SharedMatrices) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(QS_MATRICES_DIR))
    GTEST_SKIP() << "no matrices at " << QS_MATRICES_DIR;
  int files = 0;
  for (const auto& e : fs::directory_iterator(QS_MATRICES_DIR)) {
    if (e.path().extension() != ".mtx")
      continue;
    SCOPED_TRACE(e.path().filename().string());
    using T = double;
    const csr_matrix<int32_t, T> m = read_mtx_csr<int32_t, T>(e.path().string(), {.real_part = true});
    ++files;
    double scale = 1;
    for (const T& v : m.val) scale = std::max(scale, std::abs(v));
    Stored<T, int32_t> s;
    store(m, 0, Form::csr3, s);
    // the tolerance scales with the largest value of the file
    for (int op : {cpu_op_non_transpose, cpu_op_transpose})
      for (int layout : {cpu_layout_row_major, cpu_layout_column_major}) {
        const int64_t kb = op == cpu_op_non_transpose ? m.cols : m.rows;
        const int64_t kc = op == cpu_op_non_transpose ? m.rows : m.cols;
        const int64_t n = 8;
        const std::vector<T> B = values<T>(size_t(kb * n), 1);
        std::vector<T> C(size_t(kc * n)), want(size_t(kc * n));
        for (int64_t c = 0; c < n; ++c) {
          std::vector<T> x(static_cast<size_t>(kb)), y0(static_cast<size_t>(kc));
          for (int64_t r = 0; r < kb; ++r) x[size_t(r)] = B[at(layout, r, c, layout == cpu_layout_row_major ? n : kb)];
          const std::vector<T> y = reference_mv(m, op, general(), T(1), x, T(0), y0);
          for (int64_t r = 0; r < kc; ++r)
            want[at(layout, r, c, layout == cpu_layout_row_major ? n : kc)] = y[size_t(r)];
        }
        const int32_t ldb = int32_t(layout == cpu_layout_row_major ? n : std::max<int64_t>(kb, 1));
        const int32_t ldc = int32_t(layout == cpu_layout_row_major ? n : std::max<int64_t>(kc, 1));
        ASSERT_EQ(
            (Api<T, int32_t>::mm)(op, T(1), s.h, general(), layout, B.data(), int32_t(n), ldb, T(0), C.data(), ldc),
            SPARSE_STATUS_SUCCESS);
        expect_near_vec(C, want, tolerance<T>(std::max(m.rows, m.cols), scale), "C");
      }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qs::test
