// sp2m: C = op(A) * op(B) through every stage sequence, over value types, widths, operations,
// bases and storage forms of the operands, against a dense product; larger products against a
// sparse reference; the handle C as the other routines see it; argument and stage errors.
#include "core_support.hpp"

namespace qs::test {
namespace {

template <class P> class Sp2m : public ::testing::Test {};
TYPED_TEST_SUITE(Sp2m, AllTypes);

const int all_ops[] = {cpu_op_non_transpose, cpu_op_transpose, cpu_op_conjugate_transpose};

// Stage sequences and whether they end with values.
struct Sequence {
  std::vector<int> stages;
  bool values;
};
const Sequence sequences[] = {{{90}, true},         {{91, 92}, true}, {{91, 94, 92}, true},
                              {{91, 92, 94}, true}, {{91, 94}, false}, {{91, 90, 92}, true}};

// The product read back through export_csr, zero-based.
template <class T, class I> struct Product {
  int base = -1;
  csr_matrix<I, T> m;
};

template <class T, class I> Product<T, I> read_back(sparse_matrix* C, bool values) {
  Product<T, I> p;
  I rows = -1, cols = -1;
  I *rs = nullptr, *re = nullptr, *ci = nullptr;
  T* v = nullptr;
  EXPECT_EQ((Api<T, I>::export_csr)(C, &p.base, &rows, &cols, &rs, &re, &ci, &v), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(v != nullptr, values);
  p.m.rows = rows;
  p.m.cols = cols;
  for (I i = 0; i <= rows; ++i) p.m.row_ptr.push_back(i < rows ? rs[i] - p.base : re[rows - 1] - p.base);
  if (rows > 0) {
    EXPECT_TRUE(re == rs + 1);
  }
  for (I k = 0; k < p.m.row_ptr.back(); ++k) {
    p.m.col.push_back(ci[k] - p.base);
    p.m.val.push_back(v ? v[k] : T(1));
  }
  return p;
}

// Checks a zero-based product against dense op(A) * op(B); rows must be strictly increasing.
template <class T, class I>
void expect_product(const csr_matrix<I, T>& c, const std::vector<T>& want, int64_t rows, int64_t cols, bool values,
                    double tol) {
  ASSERT_EQ(int64_t(c.rows), rows);
  ASSERT_EQ(int64_t(c.cols), cols);
  std::vector<char> present(size_t(rows * cols), 0);
  for (int64_t i = 0; i < rows; ++i)
    for (I k = c.row_ptr[size_t(i)]; k < c.row_ptr[size_t(i) + 1]; ++k) {
      const I j = c.col[size_t(k)];
      ASSERT_TRUE(j >= 0 && j < cols) << "row " << i;
      if (k > c.row_ptr[size_t(i)]) {
        ASSERT_LT(c.col[size_t(k) - 1], j) << "row " << i << " not ascending";
      }
      present[size_t(i * cols + j)] = 1;
      if (values) {
        ASSERT_LE(std::abs(c.val[size_t(k)] - want[size_t(i * cols + j)]), tol) << i << "," << j;
      }
    }
  // Every non-zero of the reference has an entry (entries may hold computed zeros).
  for (int64_t e = 0; e < rows * cols; ++e) {
    if (want[size_t(e)] != T(0)) {
      ASSERT_TRUE(present[size_t(e)]) << "missing " << e / cols << "," << e % cols;
    }
  }
}

template <class T> std::vector<T> dense_mul(const std::vector<T>& a, const std::vector<T>& b, int64_t m, int64_t k,
                                            int64_t n) {
  std::vector<T> c(size_t(m * n), T(0));
  for (int64_t i = 0; i < m; ++i)
    for (int64_t l = 0; l < k; ++l)
      for (int64_t j = 0; j < n; ++j) c[size_t(i * n + j)] += a[size_t(i * k + l)] * b[size_t(l * n + j)];
  return c;
}

TYPED_TEST(Sp2m, StagesOpsBasesForms) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const int64_t p = 13, q = 11, r = 17;  // op(A): p x q, op(B): q x r
  for (int opA : all_ops)
    for (int opB : all_ops) {
      const bool ta = opA != cpu_op_non_transpose, tb = opB != cpu_op_non_transpose;
      const csr_matrix<I, T> a = random_csr<I, T>(ta ? q : p, ta ? p : q, 0.3, 5 + uint64_t(opA));
      const csr_matrix<I, T> b = random_csr<I, T>(tb ? r : q, tb ? q : r, 0.25, 9 + uint64_t(opB));
      int64_t ar = 0, ac = 0, br = 0, bc = 0;
      const std::vector<T> da = dense_op(a, opA, general(), ar, ac), db = dense_op(b, opB, general(), br, bc);
      const std::vector<T> want = dense_mul(da, db, ar, ac, bc);
      for (auto [fa, fb] : {std::pair{Form::csr3, Form::csr4}, std::pair{Form::coo_shuffled, Form::coo_sorted}})
        for (int base_a : {0, 1})
          for (int base_b : {0, 1})
            for (const Sequence& seq : sequences) {
              SCOPED_TRACE(testing::Message() << "ops " << opA << "," << opB << " forms " << form_name(fa) << ","
                                              << form_name(fb) << " bases " << base_a << base_b << " stages "
                                              << seq.stages.size() << "/" << seq.stages.back());
              Stored<T, I> sa, sb;
              store(a, base_a, fa, sa);
              store(b, base_b, fb, sb);
              sparse_matrix* c = nullptr;
              for (int st : seq.stages)
                ASSERT_EQ((Api<T, I>::sp2m)(opA, general(), sa.h, opB, general(), sb.h, st, &c), SPARSE_STATUS_SUCCESS);
              const Product<T, I> got = read_back<T, I>(c, seq.values);
              EXPECT_EQ(got.base, base_a && base_b ? 1 : 0);
              expect_product(got.m, want, ar, bc, seq.values, tolerance<T>(q));
              (Api<T, I>::destroy)(c);
            }
    }
}

// A sparse reference product (zero-based, sorted rows) for sizes a dense one cannot hold.
template <class I, class T> csr_matrix<I, T> reference_product(const csr_matrix<I, T>& a, const csr_matrix<I, T>& b) {
  csr_matrix<I, T> c;
  c.rows = a.rows;
  c.cols = b.cols;
  c.row_ptr.push_back(0);
  std::vector<T> acc(size_t(b.cols));
  std::vector<char> seen(size_t(b.cols), 0);
  std::vector<I> cols;
  for (I i = 0; i < a.rows; ++i) {
    cols.clear();
    for (I k = a.row_ptr[size_t(i)]; k < a.row_ptr[size_t(i) + 1]; ++k) {
      const I l = a.col[size_t(k)];
      for (I t = b.row_ptr[size_t(l)]; t < b.row_ptr[size_t(l) + 1]; ++t) {
        const I j = b.col[size_t(t)];
        if (!seen[size_t(j)]) seen[size_t(j)] = 1, acc[size_t(j)] = T(0), cols.push_back(j);
        acc[size_t(j)] += a.val[size_t(k)] * b.val[size_t(t)];
      }
    }
    std::sort(cols.begin(), cols.end());
    for (I j : cols) c.col.push_back(j), c.val.push_back(acc[size_t(j)]), seen[size_t(j)] = 0;
    c.row_ptr.push_back(I(c.col.size()));
  }
  return c;
}

// Rows light and heavy against the width of C (hash and dense accumulators), many threads.
TEST(Sp2mLarge, AgainstSparseReference) {
  using T = std::complex<float>;
  using I = int64_t;
  const csr_matrix<I, T> g = rmat<I, T>(12, 8), s = random_sparse<I, T>(4096, 3000, 6);
  for (auto [a, b] : {std::pair{&g, &g}, std::pair{&g, &s}}) {
    const csr_matrix<I, T> want = reference_product(*a, *b);
    Stored<T, I> sa, sb;
    store(*a, 1, Form::csr3, sa);
    store(*b, 1, Form::coo_shuffled, sb);
    sparse_matrix* c = nullptr;
    ASSERT_EQ((Api<T, I>::sp2m)(10, general(), sa.h, 10, general(), sb.h, 91, &c), SPARSE_STATUS_SUCCESS);
    ASSERT_EQ((Api<T, I>::sp2m)(10, general(), sa.h, 10, general(), sb.h, 92, &c), SPARSE_STATUS_SUCCESS);
    const Product<T, I> got = read_back<T, I>(c, true);
    ASSERT_EQ(got.m.row_ptr, want.row_ptr);
    ASSERT_EQ(got.m.col, want.col);
    for (size_t k = 0; k < want.val.size(); ++k) ASSERT_LE(std::abs(got.m.val[k] - want.val[k]), 1e-3f) << k;
    // C is a handle like any other: mv on it matches the reference.
    const std::vector<T> x = values<T>(size_t(want.cols), 3);
    std::vector<T> y(size_t(want.rows));
    ASSERT_EQ((Api<T, I>::mv)(10, T(1), c, general(), x.data(), T(0), y.data()), SPARSE_STATUS_SUCCESS);
    const std::vector<T> ref = reference_mv(want, 10, general(), T(1), x, T(0), y);
    for (size_t i = 0; i < y.size(); ++i) ASSERT_LE(std::abs(y[i] - ref[i]), 1e-2f) << i;
    (Api<T, I>::destroy)(c);
  }
}

// Empty operands: zero rows, zero columns, zero entries.
TEST(Sp2mEdges, EmptyOperands) {
  using T = double;
  using I = int32_t;
  for (auto [m, k, n] : {std::tuple{0, 4, 3}, std::tuple{3, 0, 5}, std::tuple{4, 5, 0}, std::tuple{6, 6, 6}}) {
    const csr_matrix<I, T> a = random_csr<I, T>(m, k, m == 6 ? 0.0 : 0.5, 1), b = random_csr<I, T>(k, n, 0.5, 2);
    Stored<T, I> sa, sb;
    store(a, 1, Form::csr3, sa);
    store(b, 1, Form::coo_shuffled, sb);
    sparse_matrix* c = nullptr;
    ASSERT_EQ((Api<T, I>::sp2m)(10, general(), sa.h, 10, general(), sb.h, 90, &c), SPARSE_STATUS_SUCCESS);
    const Product<T, I> got = read_back<T, I>(c, true);
    EXPECT_EQ(got.m.rows, m);
    EXPECT_EQ(got.m.cols, n);
    EXPECT_TRUE(got.m.col.empty());
    (Api<T, I>::destroy)(c);
  }
}

TEST(Sp2mArgs, Errors) {
  using T = double;
  using I = int32_t;
  const csr_matrix<I, T> a = random_csr<I, T>(5, 4, 0.5, 1), b = random_csr<I, T>(4, 6, 0.5, 2);
  Stored<T, I> sa, sb, sc;
  store(a, 0, Form::csr3, sa);
  store(b, 0, Form::csr3, sb);
  store(b, 0, Form::csr3, sc);
  const cpu_matrix_descr g = general();
  auto sp2m = [&](int opA, cpu_matrix_descr dA, sparse_matrix* A, sparse_matrix* B, int stage, sparse_matrix** C) {
    return quor_sparse_sp2m_i4(opA, dA, A, 10, g, B, stage, C);
  };
  sparse_matrix* c = nullptr;
  EXPECT_EQ(sp2m(10, g, nullptr, sb.h, 90, &c), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(sp2m(10, g, sa.h, nullptr, 90, &c), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(sp2m(10, g, sa.h, sb.h, 90, nullptr), SPARSE_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(sp2m(9, g, sa.h, sb.h, 90, &c), SPARSE_STATUS_INVALID_VALUE);
  for (int stage : {89, 93, 95}) EXPECT_EQ(sp2m(10, g, sa.h, sb.h, stage, &c), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(sp2m(10, triangular(cpu_fill_lower, cpu_diag_unit), sa.h, sb.h, 90, &c), SPARSE_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(sp2m(10, {7, 0, 0}, sa.h, sb.h, 90, &c), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(sp2m(11, g, sa.h, sb.h, 90, &c), SPARSE_STATUS_INVALID_VALUE);  // 4 x 5 times 4 x 6
  EXPECT_EQ(quor_sparse_sp2m_i8(10, g, sa.h, 10, g, sb.h, 90, &c), SPARSE_STATUS_INVALID_VALUE);
  EXPECT_EQ(c, nullptr);
  // Operands of different value types.
  const csr_matrix<I, float> bf = random_csr<I, float>(4, 6, 0.5, 2);
  Stored<float, I> sbf;
  store(bf, 0, Form::csr3, sbf);
  EXPECT_EQ(sp2m(10, g, sa.h, sbf.h, 90, &c), SPARSE_STATUS_INVALID_VALUE);
  // The finalize stages need a product made by the count stage.
  EXPECT_EQ(sp2m(10, g, sa.h, sb.h, 92, &c), SPARSE_STATUS_NOT_INITIALIZED);
  sparse_matrix* user = sc.h;
  EXPECT_EQ(sp2m(10, g, sa.h, sb.h, 94, &user), SPARSE_STATUS_NOT_INITIALIZED);
  ASSERT_EQ(sp2m(10, g, sa.h, sb.h, 91, &c), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(sp2m(10, g, sb.h, sb.h, 92, &c), SPARSE_STATUS_INVALID_VALUE);  // other operands, other shape
  // A count over a previous product replaces it (the old one is freed); a caller's handle in *C
  // is left alone.
  ASSERT_EQ(sp2m(10, g, sa.h, sb.h, 91, &c), SPARSE_STATUS_SUCCESS);
  ASSERT_EQ(sp2m(10, g, sa.h, sb.h, 94, &c), SPARSE_STATUS_SUCCESS);
  // A structure-only product (5 x 6) has no values to multiply with, but a structure.
  sparse_matrix* d = nullptr;
  EXPECT_EQ(sp2m(11, g, c, sa.h, 90, &d), SPARSE_STATUS_NOT_INITIALIZED);
  ASSERT_EQ(sp2m(11, g, c, sa.h, 91, &d), SPARSE_STATUS_SUCCESS);
  ASSERT_EQ(sp2m(11, g, c, sa.h, 94, &d), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(quor_sparse_d_do_order_i4(c), SPARSE_STATUS_SUCCESS);
  user = sc.h;
  ASSERT_EQ(sp2m(10, g, sa.h, sb.h, 91, &user), SPARSE_STATUS_SUCCESS);
  EXPECT_NE(user, sc.h);
  quor_sparse_destroy_i4(user);
  quor_sparse_destroy_i4(c);
  quor_sparse_destroy_i4(d);
}

}  // namespace
}  // namespace qs::test
