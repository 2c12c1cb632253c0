// The cached transposed copies of a CSR handle (A == B): built zero-based and whole, op 3 apart
// from op 1 also for real types, served to later output-mode calls in their own base, used before
// their build has finished, built again after their readers, the symmetric alias, allocation
// failures (a failed build leaves the slot empty), empty matrices.
#include "csr_transpose_support.hpp"
#include "manipulation/omatcopy_dispatch.hpp"

#include <sycl/ext/tessal/platform.hpp>

namespace {

using namespace qs::test;
namespace tessal_ext = sycl::ext::tessal;

template <class P>
class CsrTransposeCache : public ::testing::Test {
 protected:
  using V = typename P::value;
  using I = typename P::index;
  static constexpr memory_model M = P::model;
  using data = handle_data<V, I, M>;

  static sycl::event run(sycl::queue& q, quor::transpose op, sparse::matrix_handle* a, sparse::matrix_handle* b,
                         const std::vector<sycl::event>& deps = {}) {
    return sparse::transpose_csr<V, I, M>(q, op, a, b, deps);
  }
  static sparse::sparseStructure* slot(const data& a, quor::transpose op) {
    return op == quor::transpose::trans ? a.h->transposedData : a.h->conjTransposedData;
  }
  // op(a) written into a fresh handle of base `base`, against the reference.
  static void expect_output(sycl::queue& q, quor::transpose op, data& A, const csr_matrix<I, V>& a, int base) {
    data B;
    B.set_csr(q, blank_csr<V, I>(a.cols, a.rows, static_cast<std::size_t>(a.nnz()), base, true));
    run(q, op, A.h, B.h).wait();
    expect_same_csr(read_csr<V, I, M>(q, B.main(), true), reference_op(a, op == quor::transpose::conjtrans, base));
  }
};
TYPED_TEST_SUITE(CsrTransposeCache, vim_types);

TYPED_TEST(CsrTransposeCache, BuildsZeroBasedCopiesAndServesThem) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  for (sycl::queue q : {gpu_queue(), cpu_queue()}) {
    const auto a = unsorted_csr<V, I>(1);
    typename TestFixture::data A;
    A.set_csr(q, a);
    A.main()->nnz.store(-1);  // counted by the build
    for (auto op : {quor::transpose::trans, quor::transpose::conjtrans}) {
      SCOPED_TRACE(::testing::Message() << "op " << int(op));
      TestFixture::run(q, op, A.h, A.h).wait();
      const sparse::sparseStructure* copy = TestFixture::slot(A, op);
      ASSERT_NE(copy, nullptr);
      ASSERT_NE(copy, A.main());
      EXPECT_EQ(copy->format, sparse::matrix_format_csr);
      EXPECT_EQ(copy->indexBase, 0);
      EXPECT_EQ(copy->nrows, a.cols);
      EXPECT_EQ(copy->ncols, a.rows);
      EXPECT_EQ(copy->nnz.load(), a.nnz());
      EXPECT_EQ(A.main()->nnz.load(), a.nnz());
      expect_same_csr(read_csr<V, I, M>(q, copy, true), reference_op(a, op == quor::transpose::conjtrans, 0));
      // Output mode now copies the cached record: no transposition kernel runs.
      tessal_ext::launch_log log;
      TestFixture::expect_output(q, op, A, a, 1);
      for (const auto& k : log.kernels()) EXPECT_EQ(k.kernel_name.find("trans"), std::string::npos) << k.kernel_name;
    }
    EXPECT_NE(A.h->transposedData, A.h->conjTransposedData);
    // The main matrix is unchanged.
    EXPECT_EQ((read_csr<V, I, M>(q, A.main(), true).col), a.col);
  }
}

// Under the stress schedule: a copy is read by the next call before its build has finished, then
// built again (the old record freed after its readers) and read again.
TYPED_TEST(CsrTransposeCache, UsedBeforeItsBuildHasFinished) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<V, I>(0);
  const auto nnz = static_cast<std::size_t>(a.nnz());
  typename TestFixture::data A, B, C;
  A.set_csr(q, a);
  B.set_csr(q, blank_csr<V, I>(a.cols, a.rows, nnz, 1, true));
  C.set_csr(q, blank_csr<V, I>(a.cols, a.rows, nnz, 0, true));
  const auto op = quor::transpose::conjtrans;
  sycl::event built = TestFixture::run(q, op, A.h, A.h);
  sycl::event first = TestFixture::run(q, op, A.h, B.h, {built});
  sycl::event rebuilt = TestFixture::run(q, op, A.h, A.h, {first});
  sycl::event second = TestFixture::run(q, op, A.h, C.h, {rebuilt});
  second.wait();
  first.wait();
  expect_same_csr(read_csr<V, I, M>(q, B.main(), true), reference_op(a, true, 1));
  expect_same_csr(read_csr<V, I, M>(q, C.main(), true), reference_op(a, true, 0));
}

TYPED_TEST(CsrTransposeCache, SymmetricMatrixUsesTheAlias) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  gen_options o;
  o.base = 1;
  auto a = laplacian5_2d<I, V>(6, 5, o);
  for (I r = 0; r < a.rows; ++r)  // symmetric values too
    for (I k = a.row_ptr[r] - 1; k < a.row_ptr[r + 1] - 1; ++k)
      a.val[k] = hashed_value<V>(7, std::min<I>(r, a.col[k] - 1), std::max<I>(r, a.col[k] - 1));
  typename TestFixture::data A;
  A.set_csr(q, a);
  // A copy built before the matrix was flagged symmetric goes when the alias is installed.
  TestFixture::run(q, quor::transpose::trans, A.h, A.h).wait();
  ASSERT_NE(A.h->transposedData, A.main());
  A.main()->isSymmetric = 1;
  sycl::event e = TestFixture::run(q, quor::transpose::trans, A.h, A.h);
  EXPECT_EQ(A.h->transposedData, A.main());
  e.wait();
  e = TestFixture::run(q, quor::transpose::conjtrans, A.h, A.h);
  EXPECT_EQ(A.h->transposedData, A.main());
  EXPECT_EQ(A.h->conjTransposedData, nullptr);
  e.wait();
  // Output mode serves the alias for op 1 and transposes for op 3.
  TestFixture::expect_output(q, quor::transpose::trans, A, a, 0);
  TestFixture::expect_output(q, quor::transpose::conjtrans, A, a, 1);
}

TYPED_TEST(CsrTransposeCache, EmptyMatrix) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  csr_matrix<I, V> a;
  a.rows = 3;
  a.cols = 4;
  a.base = 1;
  a.row_ptr.assign(4, I(1));
  typename TestFixture::data A;
  A.set_csr(q, a);
  TestFixture::run(q, quor::transpose::trans, A.h, A.h).wait();
  ASSERT_NE(A.h->transposedData, nullptr);
  EXPECT_EQ(A.h->transposedData->nnz.load(), 0);
  EXPECT_EQ((read_array<I, M>(q, A.h->transposedData->rowArray, 5)), std::vector<I>(5, I(0)));
}

// Device memory exhausted: USM copies fall back to host memory (and the single-task kernels);
// buffer storage that cannot be had fails the build, which leaves the slot empty. Either way the
// next call builds a correct copy.
TYPED_TEST(CsrTransposeCache, AllocationFailures) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  const sycl::device d = q.get_device();
  const auto a = unsorted_csr<V, I>(0);
  typename TestFixture::data A;
  A.set_csr(q, a);
  if constexpr (M == memory_model::usm) {
    tessal_ext::fail_next_usm_allocations(d, 8);
    TestFixture::run(q, quor::transpose::trans, A.h, A.h).wait();
    tessal_ext::fail_next_usm_allocations(d, 0);
    ASSERT_NE(A.h->transposedData, nullptr);
    EXPECT_EQ(sycl::get_pointer_type(A.h->transposedData->rowArray, q.get_context()), sycl::usm::alloc::host);
    expect_same_csr(read_csr<V, I, M>(q, A.h->transposedData, true), reference_op(a, false, 0));
  } else {
    int refused = 0;
    for (int fail : {1, 2, 3, 4, 6}) {
      tessal_ext::fail_next_buffer_allocations(d, fail);
      bool thrown = false;
      try {
        TestFixture::run(q, quor::transpose::trans, A.h, A.h).wait();
      } catch (const std::exception&) {
        thrown = true;
      }
      tessal_ext::fail_next_buffer_allocations(d, 0);
      if (thrown) {
        ++refused;
        EXPECT_EQ(A.h->transposedData, nullptr) << fail;
      }
    }
    EXPECT_GT(refused, 0);
  }
  TestFixture::run(q, quor::transpose::trans, A.h, A.h).wait();
  TestFixture::expect_output(q, quor::transpose::trans, A, a, 1);
}

}  // namespace
