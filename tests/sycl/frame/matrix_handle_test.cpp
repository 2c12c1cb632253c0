// Records of a handle: allocation failures, the structure setters, and the choice of the record
// that serves an operation.
#include "frame/matrix_handle.hpp"
#include "handle_records.hpp"
#include "spblas_sycl_utils.hpp"
#include "library_test.hpp"

#include <quor/cpu_sparse_test.h>
#include <tessal/quor/sparse.hpp>

#include <atomic>
#include <thread>

namespace quor = tessal::quor;
namespace sparse = tessal::quor::sparse;

namespace {

TEST(MatrixHandle, AllocationFailuresLeaveTheSlotsAlone) {
  sparse::matrix_handle* h = reinterpret_cast<sparse::matrix_handle*>(0x1);
  quor_test_fail_mallocs(1);
  try {
    sparse::init_matrix_handle(&h);
    ADD_FAILURE() << "no exception";
  } catch (const quor::host_bad_alloc& e) {
    EXPECT_STREQ(e.what(), "tessal::quor::sparse::init_matrix_handle: cannot allocate memory on host");
  }
  EXPECT_EQ(h, reinterpret_cast<sparse::matrix_handle*>(0x1));
  EXPECT_THROW(sparse::init_matrix_handle(nullptr), quor::invalid_argument);

  sparse::init_matrix_handle(&h);
  std::vector<std::int32_t> row_ptr{0, 0};
  quor_test_fail_mallocs(1);
  try {
    sparse::set_csr_data(h, 1, 1, quor::index_base::zero, row_ptr.data(), row_ptr.data(), static_cast<float*>(nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const quor::host_bad_alloc& e) {
    EXPECT_STREQ(e.what(), "tessal::quor::sparse: cannot allocate memory on host");
  }
  EXPECT_EQ(h->mainData, nullptr);
  quor_test_reset();
  sparse::release_matrix_handle(&h);
}

TEST(MatrixHandle, StructureSettersKeepWhatTheyAreNotGiven) {
  sparse::sparseStructure* s = nullptr;
  sparse::alloc_sparse_structure(&s);
  EXPECT_EQ(s->format, sparse::matrix_format_unset);
  EXPECT_EQ(s->nnz.load(), -1);
  int a = 0, b = 0, c = 0;
  sparse::set_coo_structure(s, 5, 6, 7, quor::index_base::one, sparse::fp_type_double, sparse::int_type_i8,
                            sparse::container_usm, &a, &b, &c, false);
  EXPECT_EQ(s->nnz.load(), 7);
  sparse::set_csr_structure(s, 2, 3, quor::index_base::zero, -1, -1, -1, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(s->format, sparse::matrix_format_csr);
  EXPECT_EQ(s->fpType, sparse::fp_type_double);
  EXPECT_EQ(s->intType, sparse::int_type_i8);
  EXPECT_EQ(s->containerType, sparse::container_usm);
  EXPECT_EQ(s->rowArray, &a);
  EXPECT_EQ(s->colArray, &b);
  EXPECT_EQ(s->valArray, &c);
  EXPECT_EQ(s->nrows, 2);
  EXPECT_EQ(s->indexBase, 0);
  EXPECT_EQ(s->nnz.load(), -1);  // a CSR fill is new data: its count is not known yet
  sparse::release_sparse_structure(&s, nullptr);
  EXPECT_EQ(s, nullptr);
}

TEST(MatrixHandle, RecordForEachOperation) {
  sycl::queue q = qs::test::gpu_queue();
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  sparse::sparseStructure main_rec, trans_rec, conj_rec;
  h->mainData = &main_rec;
  using quor::transpose;
  sparse::sparseStructure* out = nullptr;
  struct op_case {
    bool with_trans, with_conj;
    transpose op;
    int which;
    sparse::sparseStructure* record;
    bool conjugate;
  };
  const op_case cases[] = {
      {false, false, transpose::nontrans, 0, &main_rec, false},
      {true, true, transpose::nontrans, 0, &main_rec, false},
      {false, false, transpose::trans, 0, &main_rec, false},
      {true, false, transpose::trans, 1, &trans_rec, false},
      {false, false, transpose::conjtrans, 0, &main_rec, true},
      {true, false, transpose::conjtrans, 0, &main_rec, true},
      {true, true, transpose::conjtrans, 2, &conj_rec, false},
  };
  for (const auto& c : cases) {
    h->transposedData = c.with_trans ? &trans_rec : nullptr;
    h->conjTransposedData = c.with_conj ? &conj_rec : nullptr;
    EXPECT_EQ(sparse::get_structure_for_op(q, c.op, h, &out), c.which);
    EXPECT_EQ(out, c.record);
    EXPECT_EQ(sparse::is_real_conjtrans(c.op, c.which), c.conjugate);
  }
  EXPECT_TRUE(sparse::is_real_conjtrans(transpose::conjtrans, 1));
  out = nullptr;
  EXPECT_THROW(sparse::get_structure_for_op(q, static_cast<transpose>(2), h, &out), quor::computation_error);
  EXPECT_EQ(out, nullptr);
  h->mainData = h->transposedData = h->conjTransposedData = nullptr;
  sparse::release_matrix_handle(&h);
}

// A record is hung in its slot only once built; a build that fails frees what it made.
TEST(MatrixHandle, RecordsAreInstalledWhole) {
  sycl::queue q = qs::test::gpu_queue();
  for (auto type : {sparse::container_usm, sparse::container_buffer}) {
    qs::test::handle_filler filler(q, type);
    sparse::sparseStructure* slot = nullptr;
    sycl::context context = q.get_context();
    auto release = [&](sparse::sparseStructure** p) { sparse::release_sparse_structure(p, &context); };
    EXPECT_THROW(
        {
          sparse::pending_record rec(filler.owned_structure(), release);
          rec->gemvData = filler.gemv(sparse::gemv_kernel_merge_path);
          throw std::runtime_error("a later step of the build fails");
        },
        std::runtime_error);
    EXPECT_EQ(slot, nullptr);
    sycl::event build = q.submit([&](sycl::handler& cgh) { cgh.host_task([] {}); });
    {
      sparse::pending_record rec(filler.owned_structure(), release);
      rec.install(&slot, build);
    }
    ASSERT_NE(slot, nullptr);
    sparse::release_sparse_structure(&slot, &context);  // waits for the build
  }
}

TEST(MatrixHandle, TrackedUsesArePrunedOnceComplete) {
  sycl::queue q = qs::test::gpu_queue();
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  std::atomic<bool> go{false};
  sycl::event held = q.submit([&](sycl::handler& cgh) {
    cgh.host_task([&] {
      while (!go) std::this_thread::yield();
    });
  });
  sparse::track_handle_use(h, held);
  for (int i = 0; i < 100; ++i) {
    sycl::event quick = q.submit([&](sycl::handler& cgh) { cgh.host_task([] {}); });
    quick.wait();
    sparse::track_handle_use(h, quick);
  }
  sparse::track_handle_use(h, sycl::event());
  EXPECT_EQ(h->uses.pending().size(), 1u);
  go = true;
  held.wait();
  EXPECT_TRUE(sparse::pending_handle_work(h).empty());
  sparse::release_matrix_handle(&h);
}

}  // namespace
