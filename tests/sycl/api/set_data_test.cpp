// The data setters: every overload form for the eight type pairs, data set again, argument
// checks, the device test for double precision, and the handle's cached context.
#include "frame/handle_records.hpp"
#include "library_test.hpp"

#include <tessal/quor/sparse.hpp>

#include <chrono>
#include <complex>
#include <thread>

namespace quor = tessal::quor;
namespace sparse = tessal::quor::sparse;

namespace {

// A 3 x 4 matrix with 5 entries, one-based: rows {0: 1, 3}, {1: 2}, {2: 1, 4}.
template <class V, class I>
struct csr_data {
  std::vector<I> row_ptr{1, 3, 4, 6};
  std::vector<I> col_ind{1, 3, 2, 1, 4};
  std::vector<I> row_ind{1, 1, 2, 3, 3};
  std::vector<V> val{V(1), V(2), V(3), V(4), V(5)};
};

struct expected {
  std::int32_t format;
  sparse::containerType type;
  std::int64_t nnz;  // -1: not yet known
  const void* rows;
  const void* cols;
  const void* vals;
};

template <class V, class I>
void expect_handle(const sparse::matrix_handle* h, const expected& e) {
  ASSERT_NE(h->mainData, nullptr);
  const sparse::sparseStructure* s = h->mainData;
  EXPECT_EQ(h->intType, sparse::int_type_code<I>);
  EXPECT_EQ(h->fpType, sparse::fp_type_code<V>);
  EXPECT_EQ(h->containerType, e.type);
  EXPECT_EQ(s->format, e.format);
  EXPECT_EQ(s->intType, sparse::int_type_code<I>);
  EXPECT_EQ(s->fpType, sparse::fp_type_code<V>);
  EXPECT_EQ(s->containerType, e.type);
  EXPECT_EQ(s->nrows, 3);
  EXPECT_EQ(s->ncols, 4);
  EXPECT_EQ(s->indexBase, 1);
  EXPECT_EQ(s->ownsArrays, 0);
  EXPECT_EQ(s->nnz.load(), e.nnz);
  EXPECT_EQ(s->rowArray, e.rows);
  EXPECT_EQ(s->colArray, e.cols);
  EXPECT_EQ(s->valArray, e.vals);
}

template <class P>
class SetData : public ::testing::Test {};
TYPED_TEST_SUITE(SetData, qs::test::value_index_types);

// Every form on one handle, one after the other: each call leaves exactly its own data.
TYPED_TEST(SetData, EveryFormRecordsItsData) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  sycl::queue q = qs::test::gpu_queue();
  csr_data<V, I> m;
  qs::test::usm_array<I> rows(q, m.row_ptr, sycl::usm::alloc::device), cols(q, m.col_ind),
      coo_rows(q, m.row_ind, sycl::usm::alloc::host);
  qs::test::usm_array<V> vals(q, m.val);
  sycl::buffer<I, 1> brows(m.row_ptr.data(), sycl::range<1>(4)), bcols(m.col_ind.data(), sycl::range<1>(5)),
      bcoo_rows(m.row_ind.data(), sycl::range<1>(5));
  sycl::buffer<V, 1> bvals(m.val.data(), sycl::range<1>(5));
  const auto one = quor::index_base::one;
  const I r = 3, c = 4, nnz = 5;
  constexpr auto csr = sparse::matrix_format_csr;
  constexpr auto coo = sparse::matrix_format_coo;

  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  sparse::set_csr_data(q, h, r, c, one, rows.get(), cols.get(), vals.get(), {}).wait();
  expect_handle<V, I>(h, {csr, sparse::container_usm, 5, rows.get(), cols.get(), vals.get()});
  ASSERT_NE(h->cachedContext, nullptr);
  EXPECT_EQ(*h->cachedContext, q.get_context());

  sparse::set_csr_data(h, r, c, one, cols.get(), static_cast<I*>(nullptr), static_cast<V*>(nullptr));
  expect_handle<V, I>(h, {csr, sparse::container_usm, -1, cols.get(), nullptr, nullptr});

  sparse::set_csr_data(q, h, r, c, one, brows, bcols, bvals);
  expect_handle<V, I>(h, {csr, sparse::container_buffer, 5, &brows, &bcols, &bvals});

  sparse::set_csr_data(h, r, c, one, brows, bcols, bvals);
  expect_handle<V, I>(h, {csr, sparse::container_buffer, -1, &brows, &bcols, &bvals});

  sycl::event joined = sparse::set_coo_data(q, h, r, c, nnz, one, coo_rows.get(), cols.get(), vals.get(), {});
  EXPECT_EQ(joined.get_info<sycl::info::event::command_execution_status>(),
            sycl::info::event_command_status::complete);
  expect_handle<V, I>(h, {coo, sparse::container_usm, 5, coo_rows.get(), cols.get(), vals.get()});

  sparse::set_coo_data(q, h, r, c, nnz, one, bcoo_rows, bcols, bvals);
  expect_handle<V, I>(h, {coo, sparse::container_buffer, 5, &bcoo_rows, &bcols, &bvals});

  // CSR with a queue but without column indices: the count is left for later, the dependencies
  // are joined.
  sycl::event dep = q.submit([&](sycl::handler& cgh) { cgh.host_task([] {}); });
  sycl::event e = sparse::set_csr_data(q, h, r, c, one, rows.get(), static_cast<I*>(nullptr), vals.get(), {dep});
  e.wait();
  expect_handle<V, I>(h, {csr, sparse::container_usm, -1, rows.get(), nullptr, vals.get()});
  sparse::release_matrix_handle(&h);
}

TYPED_TEST(SetData, DoublePrecisionNeedsAnFp64DeviceBeforeAnythingElse) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  const bool needs_fp64 = sparse::is_double_precision(sparse::fp_type_code<V>);
  sycl::queue no_fp64(qs::test::custom_gpu([](auto& d) {
    d.name = "GPU without fp64";
    d.fp64 = false;
  }));
  csr_data<V, I> m;
  qs::test::usm_array<I> rows(no_fp64, m.row_ptr), cols(no_fp64, m.col_ind);
  qs::test::usm_array<V> vals(no_fp64, m.val);
  const auto one = quor::index_base::one;
  const std::string device_text = "unsupported device: GPU without fp64";
  auto expect_message = [&](auto&& call, const std::string& message) {
    try {
      call();
      ADD_FAILURE() << "no exception, expected " << message;
    } catch (const quor::exception& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  };
  const std::string csr_usm_detail = "one or more of hMatrix, row_ptr or col_ind or a_buffer is not initialized";
  const std::string coo_detail = "one or more of hMatrix, row_ind or col_ind or a_buffer is not initialized";
  auto expect_refusal = [&](const char* function, const std::string& null_detail, auto&& call) {
    const std::string prefix = std::string("tessal::quor::sparse::") + function + ": ";
    expect_message(call, prefix + (needs_fp64 ? device_text : "uninitialized object: " + null_detail));
  };
  sparse::matrix_handle* none = nullptr;
  sycl::buffer<I, 1> brows(m.row_ptr.data(), sycl::range<1>(4)), bcols(m.col_ind.data(), sycl::range<1>(5));
  sycl::buffer<V, 1> bvals(m.val.data(), sycl::range<1>(5));
  expect_refusal("set_csr_data", csr_usm_detail,
                 [&] { sparse::set_csr_data(no_fp64, none, I(3), I(4), one, rows.get(), cols.get(), vals.get()); });
  expect_refusal("set_csr_data", "hMatrix",
                 [&] { sparse::set_csr_data(no_fp64, none, I(3), I(4), one, brows, bcols, bvals); });
  expect_refusal("set_coo_data", coo_detail, [&] {
    sparse::set_coo_data(no_fp64, none, I(3), I(4), I(5), one, rows.get(), cols.get(), vals.get());
  });
  expect_refusal("set_coo_data", coo_detail,
                 [&] { sparse::set_coo_data(no_fp64, none, I(3), I(4), I(5), one, brows, bcols, bvals); });
  // The forms without a queue test no device.
  expect_message([&] { sparse::set_csr_data(none, I(3), I(4), one, rows.get(), cols.get(), vals.get()); },
                 "tessal::quor::sparse::set_csr_data: uninitialized object: " + csr_usm_detail);
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  sparse::set_csr_data(h, I(3), I(4), one, rows.get(), cols.get(), vals.get());
  EXPECT_EQ(h->fpType, sparse::fp_type_code<V>);
  sparse::release_matrix_handle(&h);
}

TEST(SetDataChecks, SizesThatWouldReadOutsideTheArraysAreRefused) {
  sycl::queue q = qs::test::gpu_queue();
  std::vector<std::int32_t> row_ptr{0, 1, 2}, col_ind{0, 1};
  std::vector<float> val{1, 2};
  sycl::buffer<std::int32_t, 1> rows(row_ptr.data(), sycl::range<1>(3)), cols(col_ind.data(), sycl::range<1>(2));
  sycl::buffer<std::int32_t, 1> empty{sycl::range<1>(0)};
  sycl::buffer<float, 1> vals(val.data(), sycl::range<1>(2));
  const auto zero = quor::index_base::zero;
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  auto refuses = [&](auto&& call, const char* message) {
    try {
      call();
      ADD_FAILURE() << "no exception, expected " << message;
    } catch (const quor::invalid_argument& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(h->mainData, nullptr);  // refused before the handle changed
  };
  refuses([&] { sparse::set_csr_data(q, h, -1, 2, zero, rows, cols, vals); },
          "tessal::quor::sparse::set_csr_data: invalid argument: nrows");
  refuses([&] { sparse::set_csr_data(h, 2, -2, zero, row_ptr.data(), col_ind.data(), val.data()); },
          "tessal::quor::sparse::set_csr_data: invalid argument: ncols");
  refuses([&] { sparse::set_csr_data(q, h, 3, 2, zero, rows, cols, vals); },
          "tessal::quor::sparse::set_csr_data: invalid argument: row_ptr");
  refuses([&] { sparse::set_csr_data(h, 2, 2, zero, empty, cols, vals); },
          "tessal::quor::sparse::set_csr_data: invalid argument: row_ptr");
  refuses([&] { sparse::set_coo_data(q, h, 2, 2, -1, zero, row_ptr.data(), col_ind.data(), val.data()); },
          "tessal::quor::sparse::set_coo_data: invalid argument: nnz");
  refuses([&] { sparse::set_coo_data(q, h, 2, 2, 3, zero, cols, cols, vals); },
          "tessal::quor::sparse::set_coo_data: invalid argument: row_ind");
  // A row pointer buffer longer than needed is fine, and so is an empty matrix.
  sparse::set_csr_data(q, h, 2, 2, zero, rows, cols, vals);
  EXPECT_EQ(h->mainData->nnz.load(), 2);
  sparse::set_csr_data(q, h, 0, 0, zero, rows, cols, vals);
  EXPECT_EQ(h->mainData->nnz.load(), 0);
  sparse::release_matrix_handle(&h);
}

TEST(SetDataContext, StoredOnlyWhenTheRecordIsCreated) {
  sycl::queue gpu = qs::test::gpu_queue();
  sycl::queue cpu(sycl::context(sycl::device(sycl::cpu_selector_v)), sycl::device(sycl::cpu_selector_v));
  ASSERT_NE(gpu.get_context(), cpu.get_context());
  std::vector<std::int64_t> row_ptr{0, 1}, col_ind{0};
  std::vector<float> val{1};
  const auto zero = quor::index_base::zero;
  qs::test::usm_array<std::int64_t> rows(gpu, row_ptr), cols(gpu, col_ind);
  qs::test::usm_array<float> vals(gpu, val);

  sparse::matrix_handle* first_without_queue = nullptr;
  sparse::init_matrix_handle(&first_without_queue);
  sparse::set_csr_data(first_without_queue, std::int64_t{1}, std::int64_t{1}, zero, rows.get(), cols.get(), vals.get());
  sparse::set_csr_data(gpu, first_without_queue, std::int64_t{1}, std::int64_t{1}, zero, rows.get(), cols.get(),
                       vals.get())
      .wait();
  EXPECT_EQ(first_without_queue->cachedContext, nullptr);

  sparse::matrix_handle* first_with_queue = nullptr;
  sparse::init_matrix_handle(&first_with_queue);
  sparse::set_csr_data(gpu, first_with_queue, std::int64_t{1}, std::int64_t{1}, zero, rows.get(), cols.get(),
                       vals.get())
      .wait();
  sparse::set_coo_data(cpu, first_with_queue, std::int64_t{1}, std::int64_t{1}, std::int64_t{1}, zero, rows.get(),
                       cols.get(), vals.get())
      .wait();
  ASSERT_NE(first_with_queue->cachedContext, nullptr);
  EXPECT_EQ(*first_with_queue->cachedContext, gpu.get_context());
  sparse::release_matrix_handle(&first_without_queue);
  sparse::release_matrix_handle(gpu, &first_with_queue).wait();
}

// Setting data again drops what was derived from the old data, after the work that uses it, and
// clears the declared properties; the staged-product state of an output matrix stays.
TEST(SetDataAgain, DerivedRecordsAreDroppedAfterTheirUsers) {
  sycl::queue q = qs::test::gpu_queue();
  for (auto type : {sparse::container_usm, sparse::container_buffer}) {
    for (bool aliases : {false, true}) {
      std::vector<std::int32_t> row_ptr{0, 1, 2}, col_ind{0, 1};
      std::vector<double> val{1, 2};
      qs::test::usm_array<std::int32_t> rows(q, row_ptr), cols(q, col_ind);
      qs::test::usm_array<double> vals(q, val);
      sycl::buffer<std::int32_t, 1> brows(row_ptr.data(), sycl::range<1>(3)), bcols(col_ind.data(), sycl::range<1>(2));
      sycl::buffer<double, 1> bvals(val.data(), sycl::range<1>(2));
      const auto zero = quor::index_base::zero;
      sparse::matrix_handle* h = nullptr;
      auto set = [&] {
        if (type == sparse::container_usm)
          sparse::set_csr_data(q, h, 2, 2, zero, rows.get(), cols.get(), vals.get()).wait();
        else
          sparse::set_csr_data(q, h, 2, 2, zero, brows, bcols, bvals);
      };
      sparse::init_matrix_handle(&h);
      set();
      sparse::set_matrix_property(h, sparse::property::symmetric);
      sparse::set_matrix_property(h, sparse::property::sorted);
      qs::test::handle_filler filler(q, type);
      filler.fill<std::int32_t>(h, aliases);
      sparse::matmatInternalData* product = h->mainData->matmatData;
      sparse::sparseStructure* main = h->mainData;
      // A pending user of a derived array.
      if (type == sparse::container_usm) {
        auto* derived = static_cast<std::int64_t*>(h->conjTransposedData->valArray);
        sparse::track_handle_use(h, q.submit([&](sycl::handler& cgh) {
          cgh.host_task([derived] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            derived[0] = 1;
          });
        }));
      }
      set();
      EXPECT_EQ(h->mainData, main);
      EXPECT_EQ(main->matmatData, product);
      EXPECT_EQ(main->gemvData, nullptr);
      EXPECT_EQ(main->gemmData, nullptr);
      EXPECT_EQ(main->isSorted, 0);
      EXPECT_EQ(main->isSymmetric, 0);
      EXPECT_EQ(main->nnz.load(), 2);
      for (auto* slot : {h->sortedData, h->transposedData, h->conjTransposedData, h->symLowerData,
                         h->symUpperData, h->reservedData1, h->reservedData2, h->trmv_lower_triangle,
                         h->trmv_upper_triangle, h->reservedData3, h->reservedData4})
        EXPECT_EQ(slot, nullptr);
      EXPECT_EQ(h->cpuHandle, nullptr);
      EXPECT_EQ(h->lowerColoring, nullptr);
      EXPECT_EQ(h->upperColoring, nullptr);
      EXPECT_EQ(h->diagonalData, nullptr);
      EXPECT_EQ(h->diagPositions, nullptr);
      EXPECT_EQ(h->symUpperDiagPositions, nullptr);
      EXPECT_NE(h->hintList, nullptr);
      sparse::release_matrix_handle(&h);
    }
  }
}

TEST(SetMatrixProperty, FlagsAndRefusals) {
  sparse::matrix_handle* h = nullptr;
  auto expect_message = [](auto&& call, const char* message) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const quor::exception& e) {
      EXPECT_STREQ(e.what(), message);
    }
  };
  expect_message([&] { sparse::set_matrix_property(nullptr, sparse::property::sorted); },
                 "tessal::quor::sparse::set_matrix_property: uninitialized object: hMatrix");
  sparse::init_matrix_handle(&h);
  expect_message([&] { sparse::set_matrix_property(h, sparse::property::sorted); },
                 "tessal::quor::sparse::set_matrix_property: uninitialized object: hMatrix");
  std::vector<std::int32_t> row_ptr{0, 0};
  sparse::set_csr_data(h, 1, 1, quor::index_base::zero, row_ptr.data(), row_ptr.data(), static_cast<float*>(nullptr));
  expect_message([&] { sparse::set_matrix_property(h, static_cast<sparse::property>(2)); },
                 "tessal::quor::sparse::set_matrix_property: invalid argument: property_value");
  sparse::set_matrix_property(h, sparse::property::sorted);
  sparse::set_matrix_property(h, sparse::property::sorted);
  EXPECT_EQ(h->mainData->isSorted, 1);
  EXPECT_EQ(h->mainData->isSymmetric, 0);
  sparse::set_matrix_property(h, sparse::property::symmetric);
  EXPECT_EQ(h->mainData->isSymmetric, 1);
  sparse::release_matrix_handle(&h);
}

}  // namespace
