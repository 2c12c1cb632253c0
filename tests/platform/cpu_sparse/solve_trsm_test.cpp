// trsm: C = alpha * inv(op(T)) * B for blocks of right-hand sides in both layouts, with padded
// leading dimensions, against a known solution; the level-set and column-parallel schedules on
// large matrices; argument errors of the dense operands.
#include "solve_support.hpp"

namespace qs::test {
namespace {

template <class P> class SolveTrsm : public ::testing::Test {};
TYPED_TEST_SUITE(SolveTrsm, AllTypes);

// Solves op(T) C = B for B made from a known C and checks C = alpha * known; C's padding must
// survive.
template <class T, class I>
void check_trsm(const csr_matrix<I, T>& m, Stored<T, I>& s, int op, cpu_matrix_descr d, int layout, int64_t nc,
                int64_t pad, uint64_t seed) {
  const int64_t n = m.rows;
  const int64_t ld = (layout == cpu_layout_row_major ? nc : n) + pad;
  const std::vector<T> want = values<T>(block_size(layout, n, nc, ld), seed);
  const std::vector<T> b = times_block(m, op, d, want, layout, nc, ld);
  const T guard = T(-7);
  std::vector<T> c(b.size(), guard);
  const T alpha = test_alpha<T>();
  ASSERT_EQ((Api<T, I>::trsm)(op, alpha, s.h, d, layout, b.data(), I(nc), I(ld), c.data(), I(ld)), SPARSE_STATUS_SUCCESS);
  expect_block(c, want, alpha, layout, n, nc, ld, tolerance<T>(n, 4));
  for (int64_t k = 0; k < int64_t(c.size()); ++k) {
    const int64_t inner = k % ld;
    if (inner >= (layout == cpu_layout_row_major ? nc : n)) {
      ASSERT_EQ(c[size_t(k)], guard) << "padding at " << k;
    }
  }
}

TYPED_TEST(SolveTrsm, MatchesKnownSolution) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const csr_matrix<I, T> m = solve_matrix<I, T>(29, 5, 8);
  for (Form f : {Form::csr4, Form::coo_shuffled})
    for (int base : {0, 1})
      for (bool optimized : {false, true})
        for (int layout : {cpu_layout_row_major, cpu_layout_column_major})
          for (int op : all_ops)
            for (cpu_matrix_descr d : triangles())
              for (int64_t nc : {1, 3, 37}) {
                SCOPED_TRACE(testing::Message() << form_name(f) << " base " << base << " layout " << layout << " op "
                                                << op << " mode " << d.mode << " diag " << d.diag << " columns " << nc
                                                << (optimized ? " optimized" : ""));
                Stored<T, I> s;
                store(m, base, f, s);
                if (optimized) {
                  ASSERT_EQ((Api<T, I>::set_sm_hint)(s.h, op, d, layout, I(nc), 10), SPARSE_STATUS_SUCCESS);
                  ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
                }
                check_trsm(m, s, op, d, layout, nc, nc % 2 ? 3 : 0, 17);
              }
}

// Large matrices: wide levels (level-set schedule with every column in each row, or column by
// column for a few columns of a column-major block) and a chain (sequential rows; the columns
// shared out over the team).
TEST(SolveTrsmLarge, WideLevelsAndChains) {
  using T = double;
  using I = int64_t;
  gen_options o;
  o.dominant_diagonal = true;
  const csr_matrix<I, T> wide = layered_matrix<I, T>(5, 3000, 2), chain = banded<I, T>(4000, 2, 2, o);
  for (const csr_matrix<I, T>* m : {&wide, &chain})
    for (bool optimized : {false, true})
      for (int layout : {cpu_layout_row_major, cpu_layout_column_major})
        for (int op : {cpu_op_non_transpose, cpu_op_transpose}) {
          const cpu_matrix_descr d = triangular(op == cpu_op_transpose ? cpu_fill_upper : cpu_fill_lower, cpu_diag_non_unit);
          SCOPED_TRACE(testing::Message() << (m == &wide ? "wide" : "chain") << " layout " << layout << " op " << op
                                          << (optimized ? " optimized" : ""));
          Stored<T, I> s;
          store(*m, 1, Form::csr3, s);
          if (optimized) {
            ASSERT_EQ((Api<T, I>::set_sm_hint)(s.h, op, d, layout, 40, 100), SPARSE_STATUS_SUCCESS);
            ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
          }
          for (int64_t nc : {40, 2}) {
            check_trsm(*m, s, op, d, layout, nc, 1, 23);
            check_trsm(*m, s, op, d, layout, nc, 1, 24);  // optimized: the other schedule
          }
        }
}

TEST(SolveTrsmArgs, Errors) {
  using T = float;
  using I = int64_t;
  const csr_matrix<I, T> m = solve_matrix<I, T>(6, 2, 1);
  Stored<T, I> s;
  store(m, 0, Form::csr3, s);
  std::vector<T> b(64, 1.0f), c(64);
  const cpu_matrix_descr up = triangular(cpu_fill_upper, cpu_diag_unit);
  auto trsm = [&](sparse_matrix* h, cpu_matrix_descr d, int layout, const T* bp, I nc, I ldb, T* cp, I ldc) {
    return quor_sparse_s_trsm_i8(cpu_op_non_transpose, 1.0f, h, d, layout, bp, nc, ldb, cp, ldc);
  };
  EXPECT_EQ(trsm(nullptr, up, cpu_layout_row_major, b.data(), 2, 2, c.data(), 2), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(trsm(s.h, general(), cpu_layout_row_major, b.data(), 2, 2, c.data(), 2), SPARSE_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(trsm(s.h, up, 100, b.data(), 2, 2, c.data(), 2), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsm(s.h, up, cpu_layout_row_major, b.data(), -1, 2, c.data(), 2), SPARSE_STATUS_INVALID_VALUE);
  // Leading dimensions: a row (row-major) or a column (column-major) must fit.
  EXPECT_EQ(trsm(s.h, up, cpu_layout_row_major, b.data(), 3, 2, c.data(), 3), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsm(s.h, up, cpu_layout_row_major, b.data(), 3, 3, c.data(), 2), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsm(s.h, up, cpu_layout_column_major, b.data(), 3, 5, c.data(), 6), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsm(s.h, up, cpu_layout_column_major, b.data(), 3, 6, c.data(), 5), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(trsm(s.h, up, cpu_layout_column_major, nullptr, 3, 6, c.data(), 6), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(trsm(s.h, up, cpu_layout_column_major, b.data(), 3, 6, nullptr, 6), SPARSE_STATUS_NOT_INITIALIZED);
  // No columns: nothing to do, null blocks accepted.
  EXPECT_EQ(trsm(s.h, up, cpu_layout_column_major, nullptr, 0, 6, nullptr, 6), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(trsm(s.h, up, cpu_layout_row_major, b.data(), 3, 3, c.data(), 3), SPARSE_STATUS_SUCCESS);
  // The hint checks its layout and columns too.
  EXPECT_EQ(quor_sparse_set_sm_hint_i8(s.h, cpu_op_transpose, up, 7, 3, 1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(quor_sparse_set_sm_hint_i8(s.h, cpu_op_transpose, general(), cpu_layout_row_major, 3, 1),
            SPARSE_STATUS_NOT_SUPPORTED);
}

}  // namespace
}  // namespace qs::test
