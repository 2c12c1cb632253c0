// The non-zero count of a CSR record over every kind of row pointer, and its life across pending
// writers, early readers and data set again.
#include "decls/set_nnz_value.hpp"
#include "frame/matrix_handle.hpp"
#include "library_test.hpp"

#include <tessal/quor/sparse.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace quor = tessal::quor;
namespace sparse = tessal::quor::sparse;

namespace {

sycl::event count(sycl::queue& q, sparse::sparseStructure* s) { return sparse::set_nnz_value_dispatch(q, s, {}); }

template <class I>
class NnzCount : public ::testing::Test {};
TYPED_TEST_SUITE(NnzCount, qs::test::index_types);

// Row pointers in device, host and shared USM and in memory the runtime does not know, zero- and
// one-based; the last row pointer of a 32-bit matrix is sign-extended whatever the field held.
TYPED_TEST(NnzCount, EveryPointerKindAndBase) {
  using I = TypeParam;
  sycl::queue q = qs::test::gpu_queue();
  for (auto kind : {sycl::usm::alloc::device, sycl::usm::alloc::host, sycl::usm::alloc::shared,
                    sycl::usm::alloc::unknown}) {
    for (int base : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " base " << base);
      std::vector<I> row_ptr{I(base), I(base + 4), I(base + 7), I(base + 11)};
      std::unique_ptr<qs::test::usm_array<I>> usm;
      I* rows = row_ptr.data();
      if (kind != sycl::usm::alloc::unknown) {
        usm = std::make_unique<qs::test::usm_array<I>>(q, row_ptr, kind);
        rows = usm->get();
      }
      sparse::sparseStructure* s = nullptr;
      sparse::alloc_sparse_structure(&s);
      sparse::set_csr_structure(s, 3, 3, static_cast<quor::index_base>(base), sparse::fp_type_float,
                                sparse::int_type_code<I>, sparse::container_usm, rows, rows, rows, false);
      count(q, s).wait();
      EXPECT_EQ(s->nnz.load(), 11);
      // Known now: nothing more is submitted without dependencies.
      sycl::event again = count(q, s);
      EXPECT_EQ(again.get_info<sycl::info::event::command_execution_status>(),
                sycl::info::event_command_status::complete);
      sparse::release_sparse_structure(&s, nullptr);
    }
  }
}

TYPED_TEST(NnzCount, BufferRowsWithAPendingWriter) {
  using I = TypeParam;
  sycl::queue q = qs::test::gpu_queue();
  sycl::buffer<I, 1> rows{sycl::range<1>(5)};
  q.submit([&](sycl::handler& cgh) {
    sycl::accessor acc(rows, cgh, sycl::write_only, sycl::no_init);
    cgh.host_task([=] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int i = 0; i < 5; ++i) acc[i] = I(1 + 3 * i);
    });
  });
  sparse::sparseStructure* s = nullptr;
  sparse::alloc_sparse_structure(&s);
  sparse::set_csr_structure(s, 4, 4, quor::index_base::one, sparse::fp_type_double, sparse::int_type_code<I>,
                            sparse::container_buffer, &rows, &rows, &rows, false);
  count(q, s);  // the count is in place when the call returns
  EXPECT_EQ(s->nnz.load(), 12);
  sparse::release_sparse_structure(&s, nullptr);
}

TEST(NnzCountDispatch, RefusesUnsetAndUnknownIndexTypes) {
  sycl::queue q = qs::test::gpu_queue();
  sparse::sparseStructure* s = nullptr;
  sparse::alloc_sparse_structure(&s);
  try {
    count(q, s);
    ADD_FAILURE() << "no exception";
  } catch (const quor::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "tessal::quor::sparse: invalid argument: integer type is unset in matrix handle, meaning "
                 "set_xxx_data was not called after initialization");
  }
  s->intType = 2;
  EXPECT_THROW(count(q, s), quor::computation_error);
  EXPECT_THROW(sparse::set_nnz_value_i8(q, nullptr, {}), quor::computation_error);
  sparse::release_sparse_structure(&s, nullptr);
}

// USM rows still being written when the data are set: the count follows the writer, and an
// operation that asks for the count right away joins the pending count.
TEST(NnzCountLife, OperationRightAfterSetCsrData) {
  sycl::queue q = qs::test::gpu_queue();
  for (int round = 0; round < 20; ++round) {
    qs::test::usm_array<std::int32_t> rows(q, 101, sycl::usm::alloc::device), cols(q, 1);
    qs::test::usm_array<float> vals(q, 1);
    std::int32_t* r = rows.get();
    sycl::event writer = q.parallel_for(sycl::range<1>(101), [=](sycl::id<1> i) { r[i] = 2 * std::int32_t(i[0]); });
    sparse::matrix_handle* h = nullptr;
    sparse::init_matrix_handle(&h);
    sycl::event set = sparse::set_csr_data(q, h, 100, 100, quor::index_base::zero, r, cols.get(), vals.get(), {writer});
    // As an operation does: it asks for the count with its own (here: no) dependencies and waits.
    sparse::set_nnz_value_dispatch(q, h->mainData, {}).wait();
    EXPECT_EQ(h->mainData->nnz.load(), 200);
    set.wait();
    sparse::release_matrix_handle(&h);
  }
}

// Data set again while the count of the earlier data is still pending: the late count is dropped.
TEST(NnzCountLife, LateCountOfEarlierDataChangesNothing) {
  sycl::queue q = qs::test::gpu_queue();
  std::atomic<bool> go{false};
  sycl::event gate = q.submit([&](sycl::handler& cgh) {
    cgh.host_task([&] {
      while (!go) std::this_thread::yield();
    });
  });
  qs::test::usm_array<std::int64_t> old_rows(q, std::vector<std::int64_t>{0, 7}, sycl::usm::alloc::host);
  qs::test::usm_array<std::int64_t> new_rows(q, std::vector<std::int64_t>{0, 3}, sycl::usm::alloc::device);
  qs::test::usm_array<double> vals(q, 8);
  sparse::sparseStructure* s = nullptr;
  sparse::alloc_sparse_structure(&s);
  sparse::set_csr_structure(s, 1, 8, quor::index_base::zero, sparse::fp_type_double, sparse::int_type_i8,
                            sparse::container_usm, old_rows.get(), old_rows.get(), vals.get(), false);
  sycl::event late = sparse::set_nnz_value_i8(q, s, {gate});
  sparse::set_csr_structure(s, 1, 8, quor::index_base::zero, sparse::fp_type_double, sparse::int_type_i8,
                            sparse::container_usm, new_rows.get(), new_rows.get(), vals.get(), false);
  sparse::set_nnz_value_i8(q, s, {}).wait();
  EXPECT_EQ(s->nnz.load(), 3);
  go = true;
  late.wait();
  EXPECT_EQ(s->nnz.load(), 3);
  // A copy that stores its own count wins over a count still pending.
  go = false;
  gate = q.submit([&](sycl::handler& cgh) {
    cgh.host_task([&] {
      while (!go) std::this_thread::yield();
    });
  });
  sparse::set_csr_structure(s, 1, 8, quor::index_base::zero, sparse::fp_type_double, sparse::int_type_i8,
                            sparse::container_usm, old_rows.get(), old_rows.get(), vals.get(), false);
  late = sparse::set_nnz_value_i8(q, s, {gate});
  sparse::store_known_nnz(s, 5);
  go = true;
  late.wait();
  EXPECT_EQ(s->nnz.load(), 5);
  sparse::release_sparse_structure(&s, nullptr);
}

// The same through the public setters, for both memory models of the second data.
TEST(NnzCountLife, DataSetAgainWhileACountIsPending) {
  sycl::queue q = qs::test::gpu_queue();
  std::atomic<bool> go{false};
  sycl::event gate = q.submit([&](sycl::handler& cgh) {
    cgh.host_task([&] {
      while (!go) std::this_thread::yield();
    });
  });
  qs::test::usm_array<std::int32_t> rows(q, std::vector<std::int32_t>{1, 10}, sycl::usm::alloc::device);
  qs::test::usm_array<float> vals(q, 9);
  std::vector<std::int32_t> other{1, 3, 5};
  sycl::buffer<std::int32_t, 1> brows(other.data(), sycl::range<1>(3));
  sycl::buffer<float, 1> bvals{sycl::range<1>(4)};
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  sycl::event first = sparse::set_csr_data(q, h, 1, 9, quor::index_base::one, rows.get(), rows.get(), vals.get(), {gate});
  std::thread release_gate([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    go = true;
  });
  // Waits for the pending count before it drops the earlier data.
  sparse::set_csr_data(q, h, 2, 2, quor::index_base::one, brows, brows, bvals);
  release_gate.join();
  EXPECT_EQ(h->mainData->nnz.load(), 4);
  first.wait();
  EXPECT_EQ(h->mainData->nnz.load(), 4);
  sparse::release_matrix_handle(&h);
}

}  // namespace
