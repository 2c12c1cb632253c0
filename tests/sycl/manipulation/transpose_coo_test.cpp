// The COO transpose: transpose and conjugate transpose into another handle against a dense
// reference, every base combination, with and without values; the cached copies a handle keeps
// (built whole, recomputed in place, the symmetric alias, the cached copy served to another
// handle); the checks with their exact messages; empty matrices.
#include "decls/manipulation/copy.hpp"
#include "manip_support.hpp"

#include <sycl/ext/tessal/platform.hpp>

namespace {

using namespace qs::test;
namespace tessal_ext = sycl::ext::tessal;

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

// Dense op(A) of a COO matrix, row-major (a pattern matrix counts its entries).
template <class V, class I>
std::vector<V> dense_op(const coo_matrix<I, V>& a, bool conjugate) {
  std::vector<V> d(static_cast<std::size_t>(a.rows) * static_cast<std::size_t>(a.cols), V(0));
  for (std::size_t k = 0; k < a.row.size(); ++k) {
    const V v = a.val.empty() ? V(1) : conjugate ? conj_if_complex(a.val[k]) : a.val[k];
    d[static_cast<std::size_t>(a.col[k] - a.base) * static_cast<std::size_t>(a.rows) +
      static_cast<std::size_t>(a.row[k] - a.base)] += v;
  }
  return d;
}

// Dense copy of a COO matrix, row-major.
template <class V, class I>
std::vector<V> dense(const coo_matrix<I, V>& a) {
  coo_matrix<I, V> t = a;
  std::swap(t.row, t.col);
  std::swap(t.rows, t.cols);
  return dense_op(t, false);
}

template <class V, class I, memory_model M>
coo_matrix<I, V> read_coo(sycl::queue& q, const sparse::sparseStructure* s, std::size_t nnz, bool values) {
  coo_matrix<I, V> c;
  c.rows = static_cast<I>(s->nrows);
  c.cols = static_cast<I>(s->ncols);
  c.base = s->indexBase;
  c.row = read_array<I, M>(q, s->rowArray, nnz);
  c.col = read_array<I, M>(q, s->colArray, nnz);
  if (values) c.val = read_array<V, M>(q, s->valArray, nnz);
  return c;
}

template <class P>
class TransposeCoo : public ::testing::Test {
 protected:
  using V = typename P::value;
  using I = typename P::index;
  static constexpr memory_model M = P::model;
  using data = handle_data<V, I, M>;

  static sycl::event run(sycl::queue& q, quor::transpose op, data& a, data& b) {
    return sparse::transpose_coo<V, I, M>(q, op, a.h, b.h, {});
  }
};
TYPED_TEST_SUITE(TransposeCoo, vim_types);

TYPED_TEST(TransposeCoo, IntoAnotherHandle) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  // The same device work on every kind of device.
  for (sycl::queue q : {gpu_queue(), cpu_queue()}) {
    for (auto op : {quor::transpose::trans, quor::transpose::conjtrans}) {
      for (int in_base : {0, 1}) {
        for (int out_base : {0, 1}) {
          for (bool values : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "op " << int(op) << " " << in_base << " -> " << out_base << " values " << values);
            const auto a = to_coo(unsorted_csr<V, I>(in_base, values));
            const std::size_t nnz = a.row.size();
            typename TestFixture::data A, B;
            A.set_coo(q, a);
            A.main()->isSorted = 1;
            B.set_coo(q, blank_coo<V, I>(a.cols, a.rows, nnz + 2, out_base, values));
            TestFixture::run(q, op, A, B).wait();
            const auto got = read_coo<V, I, M>(q, B.main(), nnz, values);
            EXPECT_EQ(dense(got), dense_op(a, op == quor::transpose::conjtrans));
            // Entries keep the input's order.
            for (std::size_t k = 0; k < nnz; ++k) EXPECT_EQ(got.row[k], a.col[k] - in_base + out_base);
            EXPECT_EQ(B.rows->to_host()[nnz], I(-5));
            EXPECT_EQ(B.main()->nnz.load(), std::int64_t(nnz));
            EXPECT_EQ(B.main()->isSorted, 0);
            EXPECT_EQ(A.h->transposedData, nullptr);
          }
        }
      }
    }
  }
}

// One handle as input and output: the cached copies of op(A), built once and then recomputed in
// place from the current data; the conjugate transpose has a record of its own.
TYPED_TEST(TransposeCoo, CachedCopies) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  auto a = to_coo(unsorted_csr<V, I>(1));
  const std::size_t nnz = a.row.size();
  typename TestFixture::data A;
  A.set_coo(q, a);
  A.main()->isSorted = 1;
  TestFixture::run(q, quor::transpose::trans, A, A).wait();
  sparse::sparseStructure* t = A.h->transposedData;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->format, sparse::matrix_format_coo);
  EXPECT_EQ(t->nrows, a.cols);
  EXPECT_EQ(t->ncols, a.rows);
  EXPECT_EQ(t->nnz.load(), std::int64_t(nnz));
  EXPECT_EQ(t->indexBase, 1);
  EXPECT_EQ(t->ownsArrays, 1);
  EXPECT_EQ(t->isSorted, 0);
  EXPECT_EQ(t->isSymmetric, 0);
  EXPECT_EQ(t->containerType, sparse::container_type_of<M>);
  EXPECT_EQ(dense(read_coo<V, I, M>(q, t, nnz, true)), dense_op(a, false));

  // New values in the caller's array: a second call rewrites the same record.
  for (auto& v : a.val) v = v * V(2);
  {
    A.vals = std::make_unique<device_array<V, M>>(q, a.val);
    A.main()->valArray = A.vals->get();
  }
  const std::uint64_t in_use = tessal_ext::device_memory_in_use(q.get_device());
  TestFixture::run(q, quor::transpose::trans, A, A).wait();
  EXPECT_EQ(A.h->transposedData, t);
  EXPECT_EQ(tessal_ext::device_memory_in_use(q.get_device()), in_use);
  EXPECT_EQ(dense(read_coo<V, I, M>(q, t, nnz, true)), dense_op(a, false));

  TestFixture::run(q, quor::transpose::conjtrans, A, A).wait();
  sparse::sparseStructure* c = A.h->conjTransposedData;
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, t);
  EXPECT_EQ(dense(read_coo<V, I, M>(q, c, nnz, true)), dense_op(a, true));
}

// Another handle asking for op(A) gets A's cached copy as it stands.
TYPED_TEST(TransposeCoo, CachedCopyServesAnotherHandle) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  const auto a = to_coo(unsorted_csr<V, I>(0));
  const std::size_t nnz = a.row.size();
  typename TestFixture::data A, B;
  A.set_coo(q, a);
  TestFixture::run(q, quor::transpose::conjtrans, A, A).wait();
  // A's own values change; the cached copy is not rebuilt by a copy into another handle.
  A.vals = std::make_unique<device_array<V, TestFixture::M>>(q, std::vector<V>(nnz, V(3)));
  A.main()->valArray = A.vals->get();
  B.set_coo(q, blank_coo<V, I>(a.cols, a.rows, nnz, 1, true));
  tessal_ext::launch_log log;
  TestFixture::run(q, quor::transpose::conjtrans, A, B).wait();
  for (const auto& k : log.kernels()) EXPECT_EQ(k.kernel_name.find("Trans"), std::string::npos) << k.kernel_name;
  const auto got = read_coo<V, I, TestFixture::M>(q, B.main(), nnz, true);
  EXPECT_EQ(dense(got), dense_op(a, true));
}

// A symmetric matrix is its own transpose: a record built before the flag was set is freed.
TYPED_TEST(TransposeCoo, SymmetricAlias) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  const auto a = to_coo(unsorted_csr<V, I>(0));
  typename TestFixture::data A, B;
  A.set_coo(q, a);
  const std::uint64_t before = tessal_ext::device_memory_in_use(q.get_device());
  TestFixture::run(q, quor::transpose::trans, A, A).wait();
  A.main()->isSymmetric = 1;
  tessal_ext::launch_log log;
  for (auto op : {quor::transpose::trans, quor::transpose::conjtrans}) TestFixture::run(q, op, A, A).wait();
  EXPECT_EQ(log.kernels().size(), 0u);
  EXPECT_EQ(A.h->transposedData, A.main());
  EXPECT_EQ(A.h->conjTransposedData, nullptr);
  // (Buffer storage goes back when the runtime retires the buffer's last command: not at once.)
  if (TestFixture::M == memory_model::usm) {
    EXPECT_EQ(tessal_ext::device_memory_in_use(q.get_device()), before);
  }
  // Into another handle: the matrix itself.
  B.set_coo(q, blank_coo<V, I>(a.rows, a.cols, a.row.size(), 0, true));
  TestFixture::run(q, quor::transpose::trans, A, B).wait();
  EXPECT_EQ(B.rows->to_host(), a.row);
  EXPECT_EQ(B.main()->isSymmetric, 1);
}

TYPED_TEST(TransposeCoo, EmptyMatrices) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  for (int rows : {0, 3}) {
    typename TestFixture::data A, B;
    A.set_coo(q, blank_coo<V, I>(static_cast<I>(rows), 2, 0, 0, true));
    B.set_coo(q, blank_coo<V, I>(2, static_cast<I>(rows), 0, 1, true));
    TestFixture::run(q, quor::transpose::trans, A, B).wait();
    TestFixture::run(q, quor::transpose::conjtrans, A, A).wait();
    ASSERT_NE(A.h->conjTransposedData, nullptr);
    EXPECT_EQ(A.h->conjTransposedData->nnz.load(), 0);
  }
}

TYPED_TEST(TransposeCoo, Refusals) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  const auto a = to_coo(unsorted_csr<V, I>(0));
  const std::size_t nnz = a.row.size();
  typename TestFixture::data A, B, C;
  A.set_coo(q, a);
  B.set_coo(q, blank_coo<V, I>(a.cols, a.rows, nnz, 0, true));
  C.set_csr(q, unsorted_csr<V, I>(0));
  const std::string p = "tessal::quor::sparse: ", po = "tessal::quor::sparse::omatcopy: ";
  const auto msg = [&](auto type, quor::transpose op, typename TestFixture::data& in, typename TestFixture::data& out) {
    using E = typename decltype(type)::type;
    return message_of<E>([&] { TestFixture::run(q, op, in, out); });
  };
  const std::type_identity<quor::invalid_argument> invalid;
  const std::type_identity<quor::computation_error> computation;
  const std::type_identity<quor::unimplemented> unimplemented;
  const auto trans = quor::transpose::trans;
  EXPECT_EQ(msg(invalid, quor::transpose::nontrans, A, A), p + "invalid argument: internal error");
  EXPECT_EQ(msg(computation, trans, C, B), p + "computation error: internal error");
  EXPECT_EQ(msg(computation, trans, A, C), p + "computation error: internal error");
  A.main()->fpType = sparse::fp_type_unset;
  EXPECT_EQ(msg(unimplemented, trans, A, A),
            p + "unimplemented functionality: Only supports transpose on fully initialized matrix handles. Please "
                "call set_xxx_data routine");
  A.main()->fpType = sparse::fp_type_code<V>;

  void* rows = A.main()->rowArray;
  A.main()->rowArray = nullptr;
  B.main()->nnz.store(0);  // also too small: the missing array is reported first
  EXPECT_EQ(msg(invalid, trans, A, B),
            po + "invalid argument: One of ia/ja arrays in input matrix handle are nullptr, meaning set_xxx_data was "
                 "not called after initialization");
  A.main()->rowArray = rows;
  EXPECT_EQ(msg(invalid, trans, A, B),
            p + "invalid argument: Output matrix appears to have fewer nnz values than input values set through "
                "set_coo_data()");
  B.main()->nnz.store(std::int64_t(nnz));
  void* out_cols = B.main()->colArray;
  B.main()->colArray = nullptr;
  EXPECT_EQ(msg(invalid, trans, A, B),
            po + "invalid argument: One of ia/ja arrays in output matrix handle are nullptr, meaning set_xxx_data was "
                 "not called after initialization");
  B.main()->colArray = out_cols;
  void* out_vals = B.main()->valArray;
  B.main()->valArray = nullptr;
  EXPECT_EQ(msg(invalid, trans, A, B),
            po + "invalid argument: Either both input `a` and output `a^T` arrays must be emptyor both must be "
                 "allocated with `a^T` at least as long as `a`");
  B.main()->valArray = out_vals;
  B.main()->nrows += 1;
  EXPECT_EQ(msg(invalid, trans, A, B), p + "invalid argument: Output matrix dimensions must equal those of op(A)");
  B.main()->nrows -= 1;
  // B's arrays are A's own: refused rather than overwritten while read.
  B.main()->rowArray = A.main()->colArray;
  EXPECT_EQ(msg(unimplemented, trans, A, B),
            p + "unimplemented functionality: In-place copy operation is not supported");
  B.main()->rowArray = B.rows->get();
  EXPECT_EQ(B.rows->to_host(), std::vector<I>(nnz, I(-5)));
}

// A cached copy that cannot be built leaves the slot empty and gives its memory back.
TEST(TransposeCooBuffers, FailedBuildLeavesNoRecord) {
  sycl::queue q = gpu_queue();
  handle_data<double, std::int64_t, memory_model::buffer> A;
  A.set_coo(q, to_coo(unsorted_csr<double, std::int64_t>(0)));
  const std::uint64_t in_use = tessal_ext::device_memory_in_use(q.get_device());
  tessal_ext::fail_next_buffer_allocations(q.get_device(), 1);
  EXPECT_THROW(
      (sparse::transpose_coo<double, std::int64_t, memory_model::buffer>(q, quor::transpose::trans, A.h, A.h, {})),
      sycl::exception);
  EXPECT_EQ(A.h->transposedData, nullptr);
  EXPECT_EQ(tessal_ext::device_memory_in_use(q.get_device()), in_use);
}

}  // namespace
