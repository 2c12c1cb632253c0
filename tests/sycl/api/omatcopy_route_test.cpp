// omatcopy through the exported entry point: every op for CSR and COO data, USM and buffers, on
// GPU and CPU devices, against a reference; a dependency that produces A's values; writing B drops
// what B derived from its old data and gives B op(A)'s flags.
#include "manipulation/csr_transpose_support.hpp"

#include <tuple>

namespace {

using namespace qs::test;

// The entries of a COO matrix, zero-based, in one canonical order (values bit for bit).
template <class V, class I>
auto entries(const coo_matrix<I, V>& m) {
  std::vector<std::tuple<I, I, double, double>> out;
  for (std::size_t k = 0; k < m.row.size(); ++k) {
    const V v = m.val.empty() ? V(0) : m.val[k];
    double re = 0, im = 0;
    if constexpr (is_complex_v<V>) {
      re = v.real();
      im = v.imag();
    } else {
      re = v;
    }
    out.emplace_back(m.row[k] - m.base, m.col[k] - m.base, re, im);
  }
  std::sort(out.begin(), out.end());
  return out;
}

template <class P>
class Omatcopy : public ::testing::Test {
 protected:
  using V = typename P::value;
  using I = typename P::index;
  static constexpr memory_model M = P::model;
  using data = handle_data<V, I, M>;
};
TYPED_TEST_SUITE(Omatcopy, vim_types);

TYPED_TEST(Omatcopy, EveryOpAndFormat) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  for (sycl::queue q : {gpu_queue(), cpu_queue()})
    for (auto op : {quor::transpose::nontrans, quor::transpose::trans, quor::transpose::conjtrans})
      for (int in_base : {0, 1}) {
        const int out_base = 1 - in_base;
        SCOPED_TRACE(::testing::Message() << "op " << int(op) << " base " << in_base << " cpu " << q.get_device().is_cpu());
        const auto a = unsorted_csr<V, I>(in_base);
        const auto nnz = static_cast<std::size_t>(a.nnz());
        const bool conj = op == quor::transpose::conjtrans;
        const auto want = op == quor::transpose::nontrans ? rebase(a, out_base) : reference_op(a, conj, out_base);
        {
          typename TestFixture::data A, B;
          A.set_csr(q, a);
          B.set_csr(q, blank_csr<V, I>(want.rows, want.cols, nnz, out_base, true));
          sparse::omatcopy(q, op, A.h, B.h).wait();
          const auto got = read_csr<V, I, M>(q, B.main(), true);
          if (op == quor::transpose::nontrans) {
            EXPECT_EQ(got.row_ptr, want.row_ptr);
            EXPECT_EQ(got.col, want.col);
            EXPECT_EQ(got.val, want.val);
          } else {
            expect_same_csr(got, want);
          }
        }
        {
          typename TestFixture::data A, B;
          A.set_coo(q, to_coo(a));
          coo_matrix<I, V> blank;
          blank.rows = want.rows;
          blank.cols = want.cols;
          blank.base = out_base;
          blank.row.assign(nnz, I(-5));
          blank.col.assign(nnz, I(-5));
          blank.val.assign(nnz, V(-9));
          B.set_coo(q, blank);
          sparse::omatcopy(q, op, A.h, B.h).wait();
          coo_matrix<I, V> got;
          got.base = out_base;
          got.row = read_array<I, M>(q, B.main()->rowArray, nnz);
          got.col = read_array<I, M>(q, B.main()->colArray, nnz);
          got.val = read_array<V, M>(q, B.main()->valArray, nnz);
          EXPECT_EQ(entries(got), entries(to_coo(want)));
        }
      }
}

// A's values are written by work the call depends on.
TYPED_TEST(Omatcopy, WaitsForDependencies) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<V, I>(0);
  auto zeroed = a;
  std::fill(zeroed.val.begin(), zeroed.val.end(), V(0));
  const auto nnz = static_cast<std::size_t>(a.nnz());
  for (auto op : {quor::transpose::nontrans, quor::transpose::trans}) {
    typename TestFixture::data A, B;
    A.set_csr(q, zeroed);
    if (op == quor::transpose::nontrans)
      B.set_csr(q, blank_csr<V, I>(a.rows, a.cols, nnz, 0, true));
    else
      B.set_csr(q, blank_csr<V, I>(a.cols, a.rows, nnz, 0, true));
    device_array<V, M> source(q, a.val);
    sycl::event written = q.submit([&](sycl::handler& cgh) {
      auto s = sparse::device_access<sycl::access_mode::read>(cgh, source.get());
      auto d = sparse::device_access<sycl::access_mode::write>(cgh, A.vals->get());
      cgh.single_task([=] {
        for (std::size_t k = 0; k < nnz; ++k) d[k] = s[k];
      });
    });
    sparse::omatcopy(q, op, A.h, B.h, {written}).wait();
    const auto want = op == quor::transpose::nontrans ? a : reference_op(a, false, 0);
    const auto got = read_csr<V, I, M>(q, B.main(), true);
    if (op == quor::transpose::nontrans)
      EXPECT_EQ(got.val, want.val);
    else
      expect_same_csr(got, want);
  }
}

TYPED_TEST(Omatcopy, WritingBReleasesItsDerivedRecords) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  gen_options o;
  const auto a = laplacian5_2d<I, V>(5, 4, o);  // flagged symmetric below
  // B's data: more entries than A's, so that its arrays can take A.
  const auto other = random_sparse<I, V>(a.rows, a.rows, 10, o);
  ASSERT_GE(other.nnz(), a.nnz());
  typename TestFixture::data A, B;
  A.set_csr(q, a);
  sparse::set_matrix_property(A.h, sparse::property::symmetric);
  B.set_csr(q, other);
  sparse::omatcopy(q, quor::transpose::trans, B.h, B.h).wait();
  sparse::omatcopy(q, quor::transpose::conjtrans, B.h, B.h).wait();
  ASSERT_NE(B.h->transposedData, nullptr);
  sparse::omatcopy(q, quor::transpose::trans, A.h, B.h).wait();
  EXPECT_EQ(B.h->transposedData, nullptr);
  EXPECT_EQ(B.h->conjTransposedData, nullptr);
  EXPECT_EQ(B.main()->isSymmetric, 1);
  const auto at = reference_op(a, false, 0);
  expect_same_csr(read_csr<V, I, M>(q, B.main(), true), at);
  // B's own transposed copy is now built from its new data.
  B.main()->isSymmetric = 0;
  sparse::omatcopy(q, quor::transpose::conjtrans, B.h, B.h).wait();
  expect_same_csr(read_csr<V, I, M>(q, B.h->conjTransposedData, true), reference_op(at, true, 0));
}

}  // namespace
