// omatcopy's copy step (copy_csr, copy_coo): every base combination, with and without values,
// both formats and memory models and all type pairs against a dense reference; the checks with
// their exact messages; the output handle's derived records and flags; empty matrices.
#include "decls/manipulation/copy.hpp"
#include "decls/manipulation/sort.hpp"
#include "manip_support.hpp"

#include <chrono>
#include <thread>

namespace {

using namespace qs::test;

// An output of the given shape: row pointers of an empty matrix, and `nnz` marked entries.
template <class V, class I>
csr_matrix<I, V> blank_csr(I rows, I cols, std::size_t nnz, int base, bool values) {
  csr_matrix<I, V> b;
  b.rows = rows;
  b.cols = cols;
  b.base = base;
  b.row_ptr.assign(static_cast<std::size_t>(rows) + 1, static_cast<I>(base));
  b.col.assign(nnz, I(-5));
  if (values) b.val.assign(nnz, V(-9));
  return b;
}
template <class V, class I>
coo_matrix<I, V> blank_coo(I rows, I cols, std::size_t nnz, int base, bool values) {
  coo_matrix<I, V> b;
  b.rows = rows;
  b.cols = cols;
  b.base = base;
  b.row.assign(nnz, I(-5));
  b.col.assign(nnz, I(-5));
  if (values) b.val.assign(nnz, V(-9));
  return b;
}

template <class P>
class Copy : public ::testing::Test {
 protected:
  using V = typename P::value;
  using I = typename P::index;
  static constexpr memory_model M = P::model;
  using data = handle_data<V, I, M>;

  static sycl::event copy_csr(sycl::queue& q, data& a, data& b) {
    return sparse::copy_csr<V, I, M>(q, quor::transpose::nontrans, a.h, b.h, {});
  }
  static sycl::event copy_coo(sycl::queue& q, data& a, data& b) {
    return sparse::copy_coo<V, I, M>(q, quor::transpose::nontrans, a.h, b.h, {});
  }
};
TYPED_TEST_SUITE(Copy, vim_types);

TYPED_TEST(Copy, CsrEveryBaseCombination) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  // The same device work on every kind of device.
  for (sycl::queue q : {gpu_queue(), cpu_queue()}) {
    for (int in_base : {0, 1}) {
      for (int out_base : {0, 1}) {
        for (bool values : {true, false}) {
          SCOPED_TRACE(::testing::Message() << in_base << " -> " << out_base << " values " << values);
          const auto a = unsorted_csr<V, I>(in_base, values);
          typename TestFixture::data A, B;
          A.set_csr(q, a, 2);
          A.main()->isSymmetric = 1;
          B.set_csr(q, blank_csr<V, I>(a.rows, a.cols, a.col.size(), out_base, values), 2);
          B.main()->isSorted = 1;
          TestFixture::copy_csr(q, A, B).wait();
          const auto want = rebase(a, out_base);
          const auto rows = B.rows->to_host(), cols = B.cols->to_host();
          EXPECT_TRUE(std::equal(want.row_ptr.begin(), want.row_ptr.end(), rows.begin()));
          EXPECT_TRUE(std::equal(want.col.begin(), want.col.end(), cols.begin()));
          EXPECT_EQ(cols.back(), I(-7)) << "past the matrix: the caller's own";
          csr_matrix<I, V> got = want;
          if (values) {
            const auto vals = B.vals->to_host();
            got.val.assign(vals.begin(), vals.begin() + a.val.size());
            EXPECT_EQ(vals.back(), V(-7));
          }
          EXPECT_EQ(to_dense(got), to_dense(a));
          EXPECT_EQ(B.main()->nnz.load(), std::int64_t(a.col.size()));
          EXPECT_EQ(B.main()->isSorted, 0);
          EXPECT_EQ(B.main()->isSymmetric, 1);
          EXPECT_EQ(B.main()->indexBase, out_base);
          // The input is untouched.
          EXPECT_TRUE(std::equal(a.col.begin(), a.col.end(), A.cols->to_host().begin()));
        }
      }
    }
  }
}

TYPED_TEST(Copy, CooEveryBaseCombination) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  // The same device work on every kind of device.
  for (sycl::queue q : {gpu_queue(), cpu_queue()}) {
    for (int in_base : {0, 1}) {
      for (int out_base : {0, 1}) {
        for (bool values : {true, false}) {
          SCOPED_TRACE(::testing::Message() << in_base << " -> " << out_base << " values " << values);
          const auto a = to_coo(unsorted_csr<V, I>(in_base, values));
          typename TestFixture::data A, B;
          A.set_coo(q, a);
          A.main()->isSorted = 1;
          // Room for more entries than A has: B ends up with A's count.
          B.set_coo(q, blank_coo<V, I>(a.rows, a.cols, a.row.size() + 3, out_base, values));
          TestFixture::copy_coo(q, A, B).wait();
          const std::size_t nnz = a.row.size();
          auto rows = B.rows->to_host(), cols = B.cols->to_host();
          EXPECT_EQ(rows[nnz], I(-5));
          coo_matrix<I, V> got{
              a.rows, a.cols, out_base, {rows.begin(), rows.begin() + nnz}, {cols.begin(), cols.begin() + nnz}, {}};
          if (values) {
            const auto vals = B.vals->to_host();
            got.val.assign(vals.begin(), vals.begin() + nnz);
          }
          EXPECT_EQ(to_dense(to_csr(got, false)), to_dense(to_csr(a, false)));
          for (std::size_t k = 0; k < nnz; ++k) {
            EXPECT_EQ(got.row[k], a.row[k] - in_base + out_base);
            EXPECT_EQ(got.col[k], a.col[k] - in_base + out_base);
          }
          EXPECT_EQ(B.main()->nnz.load(), std::int64_t(nnz));
          EXPECT_EQ(B.main()->isSorted, 1);
        }
      }
    }
  }
}

// Zero rows or zero entries copy without error, the arrays as empty as the matrix.
TYPED_TEST(Copy, EmptyMatrices) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  for (int rows : {0, 4}) {
    SCOPED_TRACE(::testing::Message() << "rows " << rows);
    const auto a = blank_csr<V, I>(static_cast<I>(rows), 3, 0, 1, true);
    typename TestFixture::data A, B, C, D;
    A.set_csr(q, a);
    B.set_csr(q, blank_csr<V, I>(static_cast<I>(rows), 3, 0, 0, true));
    TestFixture::copy_csr(q, A, B).wait();
    EXPECT_EQ(B.rows->to_host(), std::vector<I>(static_cast<std::size_t>(rows) + 1, I(0)));
    EXPECT_EQ(B.main()->nnz.load(), 0);
    C.set_coo(q, blank_coo<V, I>(static_cast<I>(rows), 3, 0, 0, true));
    D.set_coo(q, blank_coo<V, I>(static_cast<I>(rows), 3, 0, 1, true));
    TestFixture::copy_coo(q, C, D).wait();
    EXPECT_EQ(D.main()->nnz.load(), 0);
  }
}

// Writing into B sets B's data: what B derived from its old data goes with it.
TYPED_TEST(Copy, OutputLosesDerivedRecords) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<V, I>(0);
  typename TestFixture::data A, B;
  A.set_csr(q, a);
  B.set_csr(q, a);
  B.main()->isSymmetric = 1;
  sparse::sorted_csr_data<V, I, M>(q, B.h, {})->ready.wait();
  ASSERT_NE(B.h->sortedData, nullptr);
  TestFixture::copy_csr(q, A, B).wait();
  EXPECT_EQ(B.h->sortedData, nullptr);
  EXPECT_EQ(B.main()->isSymmetric, 0);
  EXPECT_EQ(B.main()->isSorted, 0);
}

// The checks in their order, each with its message; a refused call leaves B's flags alone.
TYPED_TEST(Copy, Refusals) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<V, I>(0);
  typename TestFixture::data A, B, C;
  A.set_csr(q, a);
  B.set_csr(q, a);
  C.set_coo(q, to_coo(a));
  B.main()->isSorted = 1;
  const auto csr_error = [&](auto expected_type, typename TestFixture::data& in, typename TestFixture::data& out) {
    using E = typename decltype(expected_type)::type;
    return message_of<E>([&] { TestFixture::copy_csr(q, in, out); });
  };
  using computation = std::type_identity<quor::computation_error>;
  using unimplemented = std::type_identity<quor::unimplemented>;
  using invalid = std::type_identity<quor::invalid_argument>;
  const std::string prefix = "tessal::quor::sparse: ";
  EXPECT_EQ(csr_error(computation{}, A, C), prefix + "computation error: internal error");
  EXPECT_EQ(message_of<quor::computation_error>([&] { TestFixture::copy_coo(q, C, A); }),
            prefix + "computation error: internal error");
  EXPECT_EQ(csr_error(unimplemented{}, A, A),
            prefix + "unimplemented functionality: In-place copy operation is not supported");
  B.main()->fpType = sparse::fp_type_unset;
  EXPECT_EQ(csr_error(unimplemented{}, A, B),
            prefix +
                "unimplemented functionality: Only supports transpose on fully initialized matrix handles. Please "
                "call set_xxx_data routine");
  B.main()->fpType = sparse::fp_type_code<V>;
  void* a_cols = A.main()->colArray;
  void* b_cols = B.main()->colArray;
  B.main()->colArray = nullptr;
  EXPECT_EQ(csr_error(invalid{}, A, B),
            prefix + "invalid argument: Output CSR matrix_handle arrays are invalid (ibb/jb)");
  A.main()->colArray = nullptr;  // both missing: the input is reported
  EXPECT_EQ(csr_error(invalid{}, A, B),
            prefix + "invalid argument: Input CSR matrix_handle arrays are invalid (iab/ja)");
  A.main()->colArray = a_cols;
  B.main()->colArray = b_cols;
  void* vals = A.main()->valArray;
  A.main()->valArray = nullptr;
  EXPECT_EQ(csr_error(invalid{}, A, B),
            prefix +
                "invalid argument: Input matrix appears to be CSR structure-only but output matrix appears to "
                "CSR structure+values");
  A.main()->valArray = vals;
  B.main()->ncols += 1;
  EXPECT_EQ(csr_error(invalid{}, A, B),
            prefix + "invalid argument: Output matrix dimensions must equal those of op(A)");
  B.main()->ncols -= 1;
  EXPECT_EQ(B.main()->isSorted, 1);
  EXPECT_EQ(B.h->containerType, sparse::container_type_of<TestFixture::M>);

  typename TestFixture::data D;
  D.set_coo(q, blank_coo<V, I>(a.rows, a.cols, a.col.size() - 1, 0, true));
  EXPECT_EQ(message_of<quor::invalid_argument>([&] { TestFixture::copy_coo(q, C, D); }),
            prefix +
                "invalid argument: Output matrix appears to have fewer nnz values than input values set through "
                "set_coo_data()");
  typename TestFixture::data E;
  E.set_coo(q, blank_coo<V, I>(a.rows, a.cols, a.col.size(), 0, true));
  C.main()->valArray = nullptr;
  EXPECT_EQ(message_of<quor::invalid_argument>([&] { TestFixture::copy_coo(q, C, E); }),
            prefix +
                "invalid argument: Input matrix appears to be COO structure-only but output matrix appears to "
                "COO structure+values");
}

// Buffers: arrays that cannot hold the matrix are refused before any work.
TEST(CopyBuffers, ShortArraysRefused) {
  sycl::queue q = gpu_queue();
  using data = handle_data<double, std::int32_t, memory_model::buffer>;
  const auto a = unsorted_csr<double, std::int32_t>(0);
  data A, B;
  A.set_csr(q, a);
  auto b = blank_csr<double, std::int32_t>(a.rows, a.cols, a.col.size() - 1, 0, true);
  B.set_csr(q, b);
  const auto copy = [&] {
    sparse::copy_csr<double, std::int32_t, memory_model::buffer>(q, quor::transpose::nontrans, A.h, B.h, {});
  };
  EXPECT_EQ(message_of<quor::invalid_argument>(copy),
            "tessal::quor::sparse: invalid argument: Output matrix arrays are too short to hold op(A)");
  EXPECT_EQ(B.cols->to_host(), b.col);
  // An input whose value buffer is shorter than its count.
  data C;
  auto c = a;
  C.set_csr(q, c);
  sycl::buffer<double, 1> few{sycl::range<1>(a.col.size() - 1)};
  C.main()->valArray = &few;
  B.set_csr(q, blank_csr<double, std::int32_t>(a.rows, a.cols, a.col.size(), 0, true));
  EXPECT_EQ(message_of<quor::invalid_argument>([&] {
              sparse::copy_csr<double, std::int32_t, memory_model::buffer>(q, quor::transpose::nontrans, C.h, B.h, {});
            }),
            "tessal::quor::sparse: invalid argument: Input matrix arrays are shorter than its rows and non-zeros");
  C.main()->valArray = &C.vals->buffer();
}

// USM: the copy starts after the caller's dependencies and its event covers every step.
TEST(CopyUsm, FollowsDependencies) {
  sycl::queue q = gpu_queue();
  using data = handle_data<float, std::int64_t, memory_model::usm>;
  const auto a = unsorted_csr<float, std::int64_t>(1);
  data A, B;
  A.set_csr(q, a);
  B.set_csr(q, blank_csr<float, std::int64_t>(a.rows, a.cols, a.col.size(), 0, true));
  float* vals = A.vals->get();
  const std::size_t n = a.val.size();
  sycl::event scale = q.submit([&](sycl::handler& cgh) {
    cgh.host_task([=] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (std::size_t k = 0; k < n; ++k) vals[k] *= 2;
    });
  });
  sparse::copy_csr<float, std::int64_t, memory_model::usm>(q, quor::transpose::nontrans, A.h, B.h, {scale}).wait();
  const auto got = B.vals->to_host();
  for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(got[k], 2 * a.val[k]);
}

}  // namespace
