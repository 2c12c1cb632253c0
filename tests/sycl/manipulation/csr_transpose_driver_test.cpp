// The CSR transpose into another handle: transpose and conjugate transpose against a reference for
// every base combination, with and without values, USM and buffers, on the parallel path (device,
// shared USM, buffers) and the single-task path (host USM); empty matrices; long columns and wide
// matrices (multi-level scan); the checks with their exact messages, each leaving B untouched.
#include "csr_transpose_support.hpp"
#include "manipulation/omatcopy_dispatch.hpp"

#include <sycl/ext/tessal/platform.hpp>

namespace {

using namespace qs::test;
namespace tessal_ext = sycl::ext::tessal;

template <class P>
class CsrTranspose : public ::testing::Test {
 public:
  using V = typename P::value;
  using I = typename P::index;
  static constexpr memory_model M = P::model;
  using data = handle_data<V, I, M>;

  // op(a) into a fresh output handle of base `out_base`; checks it against the reference.
  static void check(sycl::queue& q, quor::transpose op, const csr_matrix<I, V>& a, int out_base) {
    const bool values = !a.val.empty() || a.nnz() == 0;
    data A, B;
    A.set_csr(q, a);
    B.set_csr(q, blank_csr<V, I>(a.cols, a.rows, static_cast<std::size_t>(a.nnz()), out_base, values));
    sparse::transpose_csr<V, I, M>(q, op, A.h, B.h, {}).wait();
    const bool conj = op == quor::transpose::conjtrans;
    expect_same_csr(read_csr<V, I, M>(q, B.main(), values), reference_op(a, conj, out_base));
    EXPECT_EQ(B.main()->nnz.load(), a.nnz());
    EXPECT_EQ(B.main()->isSorted, 1);
    // A is read only.
    EXPECT_EQ((read_csr<V, I, M>(q, A.main(), values).col), a.col);
  }
};
TYPED_TEST_SUITE(CsrTranspose, vim_types);

TYPED_TEST(CsrTranspose, EveryBaseAndOp) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  for (sycl::queue q : {gpu_queue(), cpu_queue()})
    for (auto op : {quor::transpose::trans, quor::transpose::conjtrans})
      for (int in_base : {0, 1})
        for (int out_base : {0, 1})
          for (bool values : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "op " << int(op) << " " << in_base << " -> " << out_base
                                              << " values " << values);
            TestFixture::check(q, op, unsorted_csr<V, I>(in_base, values), out_base);
          }
}

TYPED_TEST(CsrTranspose, EmptyMatrices) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  for (auto [rows, cols] : {std::pair{0, 5}, {5, 0}, {4, 6}, {0, 0}})
    for (int base : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << rows << " x " << cols << " base " << base);
      csr_matrix<I, V> a;
      a.rows = I(rows);
      a.cols = I(cols);
      a.base = base;
      a.row_ptr.assign(static_cast<std::size_t>(rows) + 1, I(base));
      TestFixture::check(q, quor::transpose::trans, a, 1 - base);
    }
}

// Many rows into one column (exact atomic counts), and a matrix wider than a work-group (the
// scan over B's row pointer runs by levels).
TYPED_TEST(CsrTranspose, LongColumnsAndWideMatrices) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  csr_matrix<I, V> column;
  column.rows = 1025;
  column.cols = 7;
  column.row_ptr.push_back(0);
  for (I r = 0; r < column.rows; ++r) {
    column.col.push_back(3);
    if (r % 3 == 0) column.col.push_back(6);
    for (std::size_t k = column.val.size(); k < column.col.size(); ++k)
      column.val.push_back(hashed_value<V>(5, r, static_cast<std::int64_t>(k)));
    column.row_ptr.push_back(static_cast<I>(column.col.size()));
  }
  TestFixture::check(q, quor::transpose::conjtrans, column, 0);

  gen_options o;
  o.base = 1;
  TestFixture::check(q, quor::transpose::trans, random_sparse<I, V>(700, 3000, 9, o), 1);
}

TYPED_TEST(CsrTranspose, RefusedCallsLeaveOutputUntouched) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<V, I>(1);
  const auto nnz = static_cast<std::size_t>(a.nnz());
  typename TestFixture::data A, B, S, W, C;
  A.set_csr(q, a);
  B.set_csr(q, blank_csr<V, I>(a.cols, a.rows, nnz, 0, true));
  S.set_csr(q, blank_csr<V, I>(a.cols, a.rows, nnz, 0, false));  // structure only
  W.set_csr(q, blank_csr<V, I>(a.rows, a.cols, nnz, 0, true));   // A's shape, not op(A)'s
  C.set_coo(q, to_coo(a));
  const auto run = [&](auto& in, auto& out, quor::transpose op = quor::transpose::trans) {
    return [&, op] { sparse::transpose_csr<V, I, M>(q, op, in.h, out.h, {}); };
  };
  const std::string prefix = "tessal::quor::sparse";
  const std::string nullptrs = "::omatcopy: invalid argument: One of iab/ja arrays in ";
  const std::string tail = " matrix handle are nullptr, meaning set_xxx_data was not called after initialization";

  void* saved = A.main()->colArray;
  A.main()->colArray = nullptr;
  EXPECT_EQ(message_of<quor::invalid_argument>(run(A, B)), prefix + nullptrs + "input" + tail);
  A.main()->colArray = saved;
  saved = B.main()->rowArray;
  B.main()->rowArray = nullptr;
  EXPECT_EQ(message_of<quor::invalid_argument>(run(A, B)), prefix + nullptrs + "output" + tail);
  B.main()->rowArray = saved;
  EXPECT_EQ(message_of<quor::invalid_argument>(run(A, S)),
            prefix + "::omatcopy: invalid argument: Either both input `a` and output `a^T` arrays must be emptyor both "
                     "must be allocated with `a^T` at least as long as `a`");
  EXPECT_EQ(message_of<quor::invalid_argument>(run(A, W)),
            prefix + ": invalid argument: Output matrix dimensions must equal those of op(A)");
  EXPECT_EQ(message_of<quor::invalid_argument>(run(A, B, quor::transpose::nontrans)),
            prefix + ": invalid argument: internal error");
  EXPECT_EQ(message_of<quor::computation_error>(run(C, B)), prefix + ": computation error: internal error");
  EXPECT_EQ(message_of<quor::computation_error>(run(A, C)), prefix + ": computation error: internal error");
  if constexpr (M == memory_model::buffer) {
    // A row pointer buffer one element short of op(A)'s rows + 1.
    typename TestFixture::data Short;
    auto blank = blank_csr<V, I>(a.cols, a.rows, nnz, 0, true);
    Short.set_csr(q, blank);
    sycl::buffer<I, 1> shorter(sycl::range<1>(blank.row_ptr.size() - 1));
    Short.main()->rowArray = &shorter;
    EXPECT_EQ(message_of<quor::invalid_argument>(run(A, Short)),
              prefix + ": invalid argument: Output matrix arrays are too short to hold op(A)");
    Short.main()->rowArray = &Short.rows->buffer();
  } else {
    // Not USM memory of the queue's context: device kernels cannot write it.
    std::vector<I> foreign(static_cast<std::size_t>(a.cols) + 1, I(-5));
    B.main()->rowArray = foreign.data();
    EXPECT_EQ(message_of<quor::invalid_argument>(run(A, B)),
              prefix + "::omatcopy: invalid argument: Output row pointer array is not USM memory of the queue's "
                       "context");
    EXPECT_EQ(foreign, std::vector<I>(foreign.size(), I(-5)));
    B.main()->rowArray = saved;
  }
  A.main()->fpType = sparse::fp_type_unset;
  EXPECT_EQ(message_of<quor::unimplemented>(run(A, B)),
            prefix + ": unimplemented functionality: Only supports transpose on fully initialized matrix handles. "
                     "Please call set_xxx_data routine");
  const auto rows = static_cast<std::size_t>(a.cols);
  EXPECT_EQ((read_array<I, M>(q, B.main()->rowArray, rows)), std::vector<I>(rows, I(-5)));
}

// Host USM output: the single-task kernels, whose rows come out sorted with repeated columns in
// their input order; the output is not flagged sorted (the path leaves the flag alone).
template <class P>
class CsrTransposeSingleTask : public ::testing::Test {};
TYPED_TEST_SUITE(CsrTransposeSingleTask, value_index_types);

TYPED_TEST(CsrTransposeSingleTask, HostOutputArrays) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  constexpr auto M = memory_model::usm;
  for (sycl::queue q : {gpu_queue(), cpu_queue()})
    for (auto op : {quor::transpose::trans, quor::transpose::conjtrans})
      for (int base : {0, 1})
        for (bool values : {true, false}) {
          SCOPED_TRACE(::testing::Message() << "op " << int(op) << " base " << base << " values " << values);
          const auto a = unsorted_csr<V, I>(base, values);
          const auto want = reference_op(a, op == quor::transpose::conjtrans, 1 - base);
          handle_data<V, I, M> A;
          A.set_csr(q, a);
          usm_array<I> rows(q, std::vector<I>(want.row_ptr.size(), I(-5)), sycl::usm::alloc::host);
          usm_array<I> cols(q, std::vector<I>(want.col.size(), I(-5)), sycl::usm::alloc::host);
          usm_array<V> vals(q, std::vector<V>(want.col.size(), V(-9)), sycl::usm::alloc::host);
          sparse::matrix_handle* B = nullptr;
          sparse::init_matrix_handle(&B);
          sparse::set_csr_data(q, B, a.cols, a.rows, static_cast<quor::index_base>(1 - base), rows.get(), cols.get(),
                               values ? vals.get() : nullptr)
              .wait();
          tessal_ext::launch_log log;
          sparse::transpose_csr<V, I, M>(q, op, A.h, B, {}).wait();
          EXPECT_EQ(rows.to_host(), want.row_ptr);
          EXPECT_EQ(cols.to_host(), want.col);
          if (values) {
            EXPECT_EQ(vals.to_host(), want.val);
          }
          EXPECT_EQ(B->mainData->isSorted, 0);
          bool single = false;
          for (const auto& k : log.kernels()) {
            EXPECT_EQ(k.kernel_name.find("Parallel"), std::string::npos) << k.kernel_name;
            single = single || k.kernel_name.find("transNnzCountSingle") != std::string::npos;
          }
          EXPECT_TRUE(single);
          sparse::release_matrix_handle(&B);
        }
}

// Conjugation flips the sign of a zero imaginary part; plain transposition keeps it.
TYPED_TEST(CsrTransposeSingleTask, ConjugateZeroImaginaryPart) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  if constexpr (is_complex_v<V>) {
    sycl::queue q = gpu_queue();
    csr_matrix<I, V> a;
    a.rows = 2;
    a.cols = 3;
    a.row_ptr = {0, 2, 3};
    a.col = {2, 0, 1};
    a.val = {V(1, 0), V(2, -0.0), V(-3, 4)};
    for (auto op : {quor::transpose::trans, quor::transpose::conjtrans})
      CsrTranspose<vim<V, I, memory_model::usm>>::check(q, op, a, 0);
  }
}

}  // namespace
