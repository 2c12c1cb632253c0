// Handles: creation over the caller's arrays, export, do_order, hints and optimize, and the status
// of every argument error.
#include <quor/cpu_sparse_test.h>

#include "core_support.hpp"

namespace qs::test {
namespace {

template <class P>
class CoreHandle : public ::testing::Test {
 protected:
  void SetUp() override { quor_test_reset(); }
  void TearDown() override { quor_test_reset(); }
};
TYPED_TEST_SUITE(CoreHandle, AllTypes);

TYPED_TEST(CoreHandle, ExportReturnsTheCallersArrays) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const auto m = random_csr<I, T>(9, 7, 0.4, 1);
  Stored<T, I> s;
  store(m, 1, Form::csr4, s);
  int base = -1;
  I rows = -1, cols = -1, *rs = nullptr, *re = nullptr, *ci = nullptr;
  T* v = nullptr;
  ASSERT_EQ((Api<T, I>::export_csr)(s.h, &base, &rows, &cols, &rs, &re, &ci, &v), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(base, 1);
  EXPECT_EQ(rows, 9);
  EXPECT_EQ(cols, 7);
  EXPECT_EQ(rs, s.a.data());
  EXPECT_EQ(re, s.b.data());
  EXPECT_EQ(ci, s.c.data());
  EXPECT_EQ(v, s.v.data());

  Stored<T, I> coo;
  store(m, 0, Form::coo_sorted, coo);
  EXPECT_EQ((Api<T, I>::export_csr)(coo.h, &base, &rows, &cols, &rs, &re, &ci, &v), SPARSE_STATUS_NOT_SUPPORTED);
}

// Rows sorted in the caller's own arrays, values moved along; derived structures rebuilt after.
TYPED_TEST(CoreHandle, DoOrderSortsTheCallersArrays) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const auto m = random_csr<I, T>(60, 80, 0.5, 2);  // rows long enough for both sorting paths
  for (Form f : {Form::csr3, Form::csr4, Form::coo_shuffled})
    for (int base : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << form_name(f) << " base " << base);
      Stored<T, I> s;
      store(m, base, f, s);
      // scramble each CSR row (COO is shuffled already); optimize on the scrambled order first
      std::mt19937_64 g(3);
      if (f != Form::coo_shuffled)
        for (I i = 0; i < m.rows; ++i) {
          const size_t b = size_t(f == Form::csr3 ? s.a[size_t(i)] : s.a[size_t(i)]) - size_t(base);
          const size_t e = size_t(f == Form::csr3 ? s.a[size_t(i) + 1] : s.b[size_t(i)]) - size_t(base);
          for (size_t k = e; k > b + 1; --k) {
            const size_t o = b + g() % (k - b);
            std::swap(s.c[k - 1], s.c[o]);
            std::swap(s.v[k - 1], s.v[o]);
          }
        }
      ASSERT_EQ((Api<T, I>::set_mv_hint)(s.h, cpu_op_transpose, general(), 5), SPARSE_STATUS_SUCCESS);
      ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
      ASSERT_EQ((Api<T, I>::do_order)(s.h), SPARSE_STATUS_SUCCESS);
      if (f == Form::coo_shuffled) {
        const coo_matrix<I, T> want = to_coo(rebase(m, base));
        EXPECT_EQ(s.a, want.row);
        EXPECT_EQ(s.c, want.col);
        EXPECT_EQ(s.v, want.val);
      } else {
        for (I i = 0; i < m.rows; ++i) {
          const size_t b = size_t(s.a[size_t(i)]) - size_t(base);
          for (I k = m.row_ptr[i]; k < m.row_ptr[i + 1]; ++k) {
            ASSERT_EQ(s.c[b + size_t(k - m.row_ptr[i])], m.col[size_t(k)] + I(base));
            ASSERT_EQ(s.v[b + size_t(k - m.row_ptr[i])], m.val[size_t(k)]);
          }
        }
      }
      for (int op : {cpu_op_non_transpose, cpu_op_transpose}) {
        const std::vector<T> x = values<T>(size_t(op == cpu_op_non_transpose ? m.cols : m.rows), 4);
        std::vector<T> y(size_t(op == cpu_op_non_transpose ? m.rows : m.cols));
        ASSERT_EQ((Api<T, I>::mv)(op, T(1), s.h, general(), x.data(), T(0), y.data()), SPARSE_STATUS_SUCCESS);
        expect_near_vec(y, reference_mv(m, op, general(), T(1), x, T(0), y), tolerance<T>(80), "y");
      }
    }
}

TYPED_TEST(CoreHandle, ArgumentErrors) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  using A = Api<T, I>;
  I p[3] = {0, 1, 1}, c[1] = {0};
  T v[1] = {T(1)};
  sparse_matrix* h = nullptr;
  // creation: null arrays, negative sizes, bad base; *A untouched on failure
  EXPECT_EQ(A::create_csr(nullptr, 0, 2, 2, p, p + 1, c, v), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::create_csr(&h, 0, 2, 2, nullptr, p + 1, c, v), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::create_csr(&h, 0, 2, 2, p, nullptr, c, v), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::create_csr(&h, 0, 2, 2, p, p + 1, nullptr, v), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::create_csr(&h, 0, 2, 2, p, p + 1, c, nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::create_csr(&h, 0, -1, 2, p, p + 1, c, v), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::create_csr(&h, 0, 2, -1, p, p + 1, c, v), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::create_csr(&h, 2, 2, 2, p, p + 1, c, v), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::create_coo(&h, 0, 2, 2, -1, c, c, v), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::create_coo(&h, 0, 2, 2, 1, nullptr, c, v), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::create_coo(&h, -1, 2, 2, 1, c, c, v), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(h, nullptr);
  quor_test_fail_mallocs(1);
  EXPECT_EQ(A::create_csr(&h, 0, 2, 2, p, p + 1, c, v), SPARSE_STATUS_ALLOC_FAILED);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(A::create_csr(&h, 0, 2, 2, p, p + 1, c, v), SPARSE_STATUS_SUCCESS);

  const T x[2] = {T(1), T(2)};
  T y[2] = {}, d{};
  const cpu_matrix_descr g = general();
  // null handle, bad op, null vectors, descriptors
  EXPECT_EQ(A::mv(cpu_op_non_transpose, T(1), nullptr, g, x, T(0), y), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::mv(13, T(1), h, g, x, T(0), y), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::mv(cpu_op_non_transpose, T(1), h, g, nullptr, T(0), y), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::mv(cpu_op_non_transpose, T(1), h, g, x, T(0), nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::dotmv(cpu_op_non_transpose, T(1), h, g, x, T(0), y, nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  const std::pair<cpu_matrix_descr, sparse_status_t> descrs[] = {
      {{cpu_matrix_symmetric, cpu_fill_lower, cpu_diag_non_unit}, SPARSE_STATUS_NOT_SUPPORTED},
      {{cpu_matrix_diagonal, cpu_fill_lower, cpu_diag_non_unit}, SPARSE_STATUS_NOT_SUPPORTED},
      {{99, cpu_fill_lower, cpu_diag_non_unit}, SPARSE_STATUS_INVALID_VALUE},
      {{cpu_matrix_triangular, cpu_fill_full, cpu_diag_non_unit}, SPARSE_STATUS_INVALID_VALUE},
      {{cpu_matrix_triangular, cpu_fill_lower, 52}, SPARSE_STATUS_INVALID_VALUE},
      {{cpu_matrix_general, 12345, -7}, SPARSE_STATUS_SUCCESS},  // mode and diag not read
  };
  for (auto [dd, st] : descrs) {
    EXPECT_EQ(A::mv(cpu_op_non_transpose, T(1), h, dd, x, T(0), y), st) << dd.type << "/" << dd.mode;
    EXPECT_EQ(A::dotmv(cpu_op_transpose, T(1), h, dd, x, T(0), y, &d), st);
    EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, dd, cpu_layout_row_major, x, 1, 1, T(0), y, 1), st);
    EXPECT_EQ(A::set_mv_hint(h, cpu_op_non_transpose, dd, 1), st);
  }
  // mm: layout, columns, leading dimensions, null operands
  const int rm = cpu_layout_row_major, cm = cpu_layout_column_major;
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, 100, x, 1, 1, T(0), y, 1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, rm, x, -1, 1, T(0), y, 1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, rm, x, 2, 1, T(0), y, 2), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, rm, x, 2, 2, T(0), y, 1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, cm, x, 1, 1, T(0), y, 2), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, cm, x, 1, 2, T(0), y, 1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, cm, nullptr, 1, 2, T(0), y, 2), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, cm, x, 1, 2, T(0), nullptr, 2), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::mm(cpu_op_non_transpose, T(1), h, g, cm, x, 1, 2, T(0), y, 2), SPARSE_STATUS_SUCCESS);
  // hints and optimize
  EXPECT_EQ(A::set_mv_hint(nullptr, cpu_op_non_transpose, g, 1), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::set_mv_hint(h, 9, g, 1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::set_mv_hint(h, cpu_op_non_transpose, g, -1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::set_sv_hint(h, cpu_op_non_transpose, g, 1), SPARSE_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(A::set_sm_hint(h, cpu_op_non_transpose, triangular(cpu_fill_lower, cpu_diag_unit), 7, 1, 1),
            SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(A::optimize(nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::do_order(nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  // export: null outputs
  int base;
  I r, cc, *rs, *re, *ci;
  T* vv;
  EXPECT_EQ(A::export_csr(nullptr, &base, &r, &cc, &rs, &re, &ci, &vv), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::export_csr(h, &base, &r, &cc, &rs, &re, &ci, nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(A::destroy(h), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(A::destroy(nullptr), SPARSE_STATUS_SUCCESS);
}

// A handle of another value type or index width is refused, not misread.
TEST(CoreHandleMismatch, OtherTypeOrWidthIsInvalid) {
  int32_t p[2] = {0, 1}, c[1] = {0};
  double v[1] = {1};
  sparse_matrix* h = nullptr;
  ASSERT_EQ(quor_sparse_d_create_csr_i4(&h, 0, 1, 1, p, p + 1, c, v), SPARSE_STATUS_SUCCESS);
  float xf[1] = {1}, yf[1];
  double x[1] = {1}, y[1];
  int64_t r;
  EXPECT_EQ(quor_sparse_s_mv_i4(cpu_op_non_transpose, 1.f, h, general(), xf, 0.f, yf), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(quor_sparse_d_mv_i8(cpu_op_non_transpose, 1., h, general(), x, 0., y), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(quor_sparse_set_mv_hint_i8(h, cpu_op_non_transpose, general(), 1), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(quor_sparse_optimize_i8(h), SPARSE_STATUS_INVALID_VALUE);
  int base;
  int64_t *rs, *re, *ci;
  double* vv;
  EXPECT_EQ(quor_sparse_d_export_csr_i8(h, &base, &r, &r, &rs, &re, &ci, &vv), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(quor_sparse_d_mv_i4(cpu_op_non_transpose, 1., h, general(), x, 0., y), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(quor_sparse_destroy_i4(h), SPARSE_STATUS_SUCCESS);
}

// Allocation failures inside optimize and inside a product: a status, and the handle still works.
TYPED_TEST(CoreHandle, AllocationFailuresLeaveTheHandleUsable) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const auto m = random_csr<I, T>(700, 700, 0.05, 5);  // wide: optimize builds the transposed structure
  Stored<T, I> s;
  store(m, 0, Form::coo_shuffled, s);
  quor_test_set_scatter_budget(0);  // optimize builds the transposed structure
  ASSERT_EQ((Api<T, I>::set_mv_hint)(s.h, cpu_op_conjugate_transpose, general(), 5), SPARSE_STATUS_SUCCESS);
  for (int64_t fail = 1; fail <= 4; ++fail) {
    quor_test_fail_mallocs(fail);
    EXPECT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_ALLOC_FAILED) << fail;
  }
  quor_test_fail_mallocs(0);
  const std::vector<T> x = values<T>(700, 1);
  for (int op : {cpu_op_non_transpose, cpu_op_conjugate_transpose}) {
    std::vector<T> y(700);
    quor_test_fail_mallocs(1000);  // the first call may need its row view: then it fails cleanly
    const sparse_status_t st = (Api<T, I>::mv)(op, T(1), s.h, general(), x.data(), T(0), y.data());
    EXPECT_TRUE(st == SPARSE_STATUS_SUCCESS || st == SPARSE_STATUS_ALLOC_FAILED) << st;
    quor_test_fail_mallocs(0);
    ASSERT_EQ((Api<T, I>::mv)(op, T(1), s.h, general(), x.data(), T(0), y.data()), SPARSE_STATUS_SUCCESS);
    expect_near_vec(y, reference_mv(m, op, general(), T(1), x, T(0), y), tolerance<T>(700), "y");
  }
  ASSERT_EQ((Api<T, I>::optimize)(s.h), SPARSE_STATUS_SUCCESS);
}

}  // namespace
}  // namespace qs::test
