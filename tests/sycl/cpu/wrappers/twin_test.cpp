// The CPU-library twin of a handle: created once from CSR or COO data of every type, base and
// memory model over the handle's own arrays, usable by the CPU library, with the creation's
// statuses mapped; refused before anything is submitted when it cannot be formed; rebuilt when a
// buffer's storage moves, dropped when the data are set again.
#include "cpu/handle_data.hpp"
#include "cpu/wrappers/twin_protocol.hpp"

namespace {

using namespace qs::test;
using tessal::quor::transpose;
namespace cpu = tessal::quor::sparse::cpu;

template <class P>
class CpuTwin : public ::testing::Test {
 protected:
  void SetUp() override { quor_test_reset(); }
  void TearDown() override { quor_test_reset(); }
};
TYPED_TEST_SUITE(CpuTwin, value_index_types);

template <class V, class I, memory_model M>
std::vector<sycl::event> ensure(sycl::queue& q, sparse::matrix_handle* h, const std::vector<sycl::event>& deps = {}) {
  return cpu::ensure_cpu_twin<V, I, M>(q, h, "gemv", deps);
}

// Runs the twin with the CPU library's own mv, outside any host task: buffer storage stays put
// while the buffer lives.
template <class V, class I>
void expect_twin_computes(const csr_matrix<I, V>& a, sparse_matrix* twin) {
  for (transpose op : {transpose::nontrans, transpose::conjtrans}) {
    const bool t = op != transpose::nontrans;
    std::vector<V> x(static_cast<std::size_t>(t ? a.rows : a.cols)), y(static_cast<std::size_t>(t ? a.cols : a.rows));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = scalar<V>(0.25 * static_cast<double>(i % 7) - 0.5, 0.125);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = scalar<V>(1.0 - 0.125 * static_cast<double>(i % 5));
    const V alpha = scalar<V>(1.5, -0.5), beta = scalar<V>(-1);
    const auto want = gemv_reference(a, op, alpha, x, beta, y);
    const auto mv = cpu::routines<V, I>::mv;
    ASSERT_EQ(mv(cpu::operation_code(op), alpha, twin, cpu::general_descr, x.data(), beta, y.data()),
              SPARSE_STATUS_SUCCESS);
    expect_near_vector(y, want, tolerance<V>(product_terms(a)), name_of(op));
  }
}

template <class V, class I, memory_model M>
void create_and_use(sycl::queue& q, format f, int base) {
  SCOPED_TRACE(std::string(name_of(M)) + " " + name_of(f) + " base " + std::to_string(base));
  quor_test_reset();
  quor_test_record_args(1);
  const auto a = random_sparse<I, V>(41, 29, 5, {.seed = 3, .base = base});
  handle_data<V, I> d(q, a, f, M);
  const std::string create = routine<V, I>(f == format::csr ? "create_csr" : "create_coo");

  sycl::ext::tessal::launch_log log;
  const std::vector<sycl::event> next = ensure<V, I, M>(q, d.get());
  EXPECT_EQ(host_tasks(log), 1u);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_TRUE(sparse::event_list::is_complete(next[0]));
  ASSERT_NE(d.get()->cpuHandle, nullptr);
  EXPECT_EQ(quor_test_call_count(create.c_str()), 1);

  // Slot, base code, counts (as I), then the arrays; CSR rows end one element of I further.
  std::int64_t args[8] = {};
  ASSERT_EQ(quor_test_call_args(create.c_str(), 0, args, 8), 8);
  EXPECT_EQ(args[0], reinterpret_cast<std::intptr_t>(&d.get()->cpuHandle));
  EXPECT_EQ(args[1], base);
  EXPECT_EQ(args[2], a.rows);
  EXPECT_EQ(args[3], a.cols);
  if (f == format::csr)
    EXPECT_EQ(args[5] - args[4], static_cast<std::int64_t>(sizeof(I)));
  else
    EXPECT_EQ(args[4], a.nnz());
  expect_twin_computes(a, d.get()->cpuHandle);

  // An existing twin is used as it is: nothing submitted, the caller's list passed on.
  sparse_matrix* twin = d.get()->cpuHandle;
  sycl::event dep = q.submit([](sycl::handler& cgh) { cgh.host_task([] {}); });
  log.clear();
  const std::vector<sycl::event> again = ensure<V, I, M>(q, d.get(), {dep, dep});
  EXPECT_EQ(again.size(), 2u);
  EXPECT_EQ(log.size(), 0u);
  EXPECT_EQ(d.get()->cpuHandle, twin);
  EXPECT_EQ(quor_test_call_count(create.c_str()), 1);
}

TYPED_TEST(CpuTwin, CreatedOnceOverTheHandlesArrays) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  sycl::queue q = cpu_queue();
  for (format f : {format::csr, format::coo})
    for (int base : {0, 1}) {
      create_and_use<V, I, memory_model::usm>(q, f, base);
      create_and_use<V, I, memory_model::buffer>(q, f, base);
    }
}

// Every status the create routine can give goes through the six-status mapping; the slot keeps
// what the CPU library left (nothing: a forced status returns before the routine works).
template <class V, class I, memory_model M>
void creation_statuses(sycl::queue& q, format f) {
  SCOPED_TRACE(std::string(name_of(M)) + " " + name_of(f));
  const auto a = random_sparse<I, V>(9, 9, 3, {});
  const std::string create = routine<V, I>(f == format::csr ? "create_csr" : "create_coo");
  for (sparse_status_t status = 1; status <= 7; ++status) {
    handle_data<V, I> d(q, a, f, M);
    quor_test_force_status(create.c_str(), status);
    std::string message;
    try {
      ensure<V, I, M>(q, d.get());
    } catch (const quor::exception& e) {
      message = e.what();
    }
    std::string want;
    try {
      sparse::sparse_status_to_exception(status);
    } catch (const quor::exception& e) {
      want = e.what();
    }
    EXPECT_EQ(message, want) << "status " << status;
    EXPECT_EQ(d.get()->cpuHandle, nullptr);
  }
}

TEST(CpuTwinStatus, CreationStatusesRaiseTheirExceptions) {
  quor_test_reset();
  sycl::queue q = cpu_queue();
  creation_statuses<float, std::int32_t, memory_model::usm>(q, format::csr);
  creation_statuses<float, std::int32_t, memory_model::buffer>(q, format::coo);
  creation_statuses<std::complex<double>, std::int64_t, memory_model::usm>(q, format::coo);
  creation_statuses<std::complex<double>, std::int64_t, memory_model::buffer>(q, format::csr);
  quor_test_reset();
}

// The row ends are formed from the row pointers: without them the matrix is refused before
// anything runs. Other missing arrays are the CPU library's to report.
TEST(CpuTwinRefusal, MissingRowPointersAndUnknownFormats) {
  sycl::queue q = cpu_queue();
  const auto a = random_sparse<std::int32_t, double>(6, 6, 2, {});
  usm_array<std::int32_t> cols(q, a.col);
  usm_array<double> vals(q, a.val);
  std::vector<double> x(6, 1.0), y(6, 0.0);
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  sparse::set_csr_data(h, 6, 6, quor::index_base::zero, static_cast<std::int32_t*>(nullptr), cols.get(), vals.get());
  sycl::ext::tessal::launch_log log;
  try {
    sparse::gemv(q, transpose::nontrans, 1.0, h, x.data(), 0.0, y.data()).wait();
    ADD_FAILURE() << "no exception";
  } catch (const quor::uninitialized& e) {
    EXPECT_STREQ(e.what(), "tessal::quor::sparse::gemv: uninitialized object: Matrix is not initialized");
  }
  EXPECT_EQ(log.size(), 0u);

  sparse::set_coo_data(q, h, 6, 6, a.nnz(), quor::index_base::zero, static_cast<std::int32_t*>(nullptr), cols.get(),
                       vals.get())
      .wait();
  EXPECT_THROW(sparse::gemv(q, transpose::nontrans, 1.0, h, x.data(), 0.0, y.data()).wait(), quor::uninitialized);
  EXPECT_EQ(h->cpuHandle, nullptr);

  h->mainData->format = 2;  // neither CSR nor COO
  log.clear();
  try {
    ensure<double, std::int32_t, memory_model::usm>(q, h);
    ADD_FAILURE() << "no exception";
  } catch (const quor::unimplemented& e) {
    EXPECT_STREQ(e.what(), "tessal::quor::sparse::gemv: unimplemented functionality: Unsupported matrix format");
  }
  EXPECT_EQ(log.size(), 0u);
  sparse::release_matrix_handle(&h);
}

// A caller may put a new buffer into the object the handle refers to: the twin built over the old
// storage is rebuilt by the next task that uses it, which then computes with the new data.
TEST(CpuTwinBuffers, MovedStorageRebuildsTheTwin) {
  quor_test_reset();
  sycl::queue q = cpu_queue();
  const auto a = random_sparse<std::int64_t, double>(30, 30, 4, {.base = 1});
  auto b = a;
  for (auto& v : b.val) v = 2.0 * v + 1.0;
  std::vector<double> new_values = b.val;  // outlives the handle's buffers
  handle_data<double, std::int64_t> d(q, a, format::csr, memory_model::buffer);
  const std::vector<double> xs(30, 1.0);
  dense_vector<double> x(q, xs, memory_model::buffer), y(q, std::vector<double>(30, 0.0), memory_model::buffer);
  run_gemv(q, memory_model::buffer, transpose::nontrans, 1.0, d.get(), x, 0.0, y);
  expect_near_vector(y.values(), gemv_reference(a, transpose::nontrans, 1.0, xs, 0.0, xs), tolerance<double>(8));

  d.buffer_values() = sycl::buffer<double, 1>(new_values.data(), sycl::range<1>(new_values.size()));
  run_gemv(q, memory_model::buffer, transpose::trans, 1.0, d.get(), x, 0.0, y);
  expect_near_vector(y.values(), gemv_reference(b, transpose::trans, 1.0, xs, 0.0, xs), tolerance<double>(8));
  EXPECT_EQ(quor_test_call_count("quor_sparse_d_create_csr_i8"), 2);
  EXPECT_EQ(quor_test_call_count("quor_sparse_destroy_i8"), 1);
  quor_test_reset();
}

// New data drop the twin of the old data; the next CPU call builds one over the new arrays.
TEST(CpuTwinData, SettingDataAgainReplacesTheTwin) {
  quor_test_reset();
  sycl::queue q = cpu_queue();
  const auto a = random_sparse<std::int32_t, float>(20, 12, 3, {});
  const auto b = random_sparse<std::int32_t, float>(12, 20, 4, {.seed = 9});
  usm_array<std::int32_t> brows(q, b.row_ptr), bcols(q, b.col);
  usm_array<float> bvals(q, b.val);
  handle_data<float, std::int32_t> d(q, a, format::csr, memory_model::usm);
  const std::vector<float> xs(20, 0.5f);
  dense_vector<float> x(q, xs, memory_model::usm), y(q, std::vector<float>(20, 0.0f), memory_model::usm);
  run_gemv(q, memory_model::usm, transpose::nontrans, 1.0f, d.get(), x, 0.0f, y);
  sparse::set_csr_data(q, d.get(), 12, 20, quor::index_base::zero, brows.get(), bcols.get(), bvals.get()).wait();
  EXPECT_EQ(d.get()->cpuHandle, nullptr);
  run_gemv(q, memory_model::usm, transpose::nontrans, 2.0f, d.get(), x, 0.0f, y);
  auto got = y.values();
  got.resize(12);
  expect_near_vector(got, gemv_reference(b, transpose::nontrans, 2.0f, xs, 0.0f, xs), tolerance<float>(8));
  EXPECT_EQ(quor_test_call_count("quor_sparse_s_create_csr_i4"), 2);
  quor_test_reset();
}

}  // namespace
