// gemv on the CPU device against a dense reference: every op, value type, index type, base,
// format and memory model, with beta == 0 over NaN, empty matrices and the shared matrices; the
// order after the work that writes the operands; the argument checks and the dispatch.
#include "cpu/handle_data.hpp"

#include <chrono>
#include <filesystem>
#include <thread>
#include <span>

#include "mtx.hpp"

namespace {

using namespace qs::test;
using tessal::quor::transpose;

constexpr transpose all_ops[] = {transpose::nontrans, transpose::trans, transpose::conjtrans};

template <class V>
struct scalars {
  V alpha, beta;
};
// beta == 0 runs over a y full of NaN.
template <class V>
std::vector<scalars<V>> scalar_table() {
  return {{scalar<V>(1), scalar<V>(0)},
          {scalar<V>(-1), scalar<V>(1)},
          {scalar<V>(2.5), scalar<V>(-1)},
          {scalar<V>(0), scalar<V>(2.5)},
          {scalar<V>(1.5, -0.5), scalar<V>(-1, 0.25)}};
}

template <class V>
std::vector<V> vector_values(std::size_t n, double shift) {
  std::vector<V> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = scalar<V>(std::sin(shift + 0.7 * static_cast<double>(i)), std::cos(shift + 0.3 * static_cast<double>(i)));
  return v;
}

// Runs every op and scalar pair on one handle (the first call creates the twin, the others use
// it) and compares with the reference.
template <class V, class I>
void check_products(sycl::queue& q, const csr_matrix<I, V>& a, format f, memory_model m,
                    std::span<const transpose> ops, const std::vector<scalars<V>>& table) {
  handle_data<V, I> d(q, a, f, m);
  double largest = 1.0;
  for (const V& v : a.val) largest = std::max(largest, static_cast<double>(std::abs(v)));
  const double tol = 4.0 * largest * tolerance<V>(product_terms(a));
  for (transpose op : ops)
    for (const auto& s : table) {
      SCOPED_TRACE(std::string(name_of(m)) + " " + name_of(f) + " base " + std::to_string(a.base) + " " +
                   name_of(op));
      const bool t = op != transpose::nontrans;
      const auto xs = vector_values<V>(static_cast<std::size_t>(t ? a.rows : a.cols), 1.0);
      auto ys = vector_values<V>(static_cast<std::size_t>(t ? a.cols : a.rows), 2.0);
      if (s.beta == V(0)) std::fill(ys.begin(), ys.end(), scalar<V>(std::nan(""), std::nan("")));
      dense_vector<V> x(q, xs, m), y(q, ys, m);
      if (m == memory_model::usm) {
        sycl::event e = sparse::gemv(q, op, s.alpha, d.get(), x.usm(), s.beta, y.usm());
        EXPECT_TRUE(sparse::event_list::is_complete(e));  // the CPU path is done on return
      } else {
        sparse::gemv(q, op, s.alpha, d.get(), x.buffer(), s.beta, y.buffer());
      }
      expect_near_vector(y.values(), gemv_reference(a, op, s.alpha, xs, s.beta, ys), tol);
    }
}

template <class P>
class CpuGemv : public ::testing::Test {};
TYPED_TEST_SUITE(CpuGemv, value_index_types);

TYPED_TEST(CpuGemv, MatchesTheDenseReference) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  sycl::queue q = cpu_queue();
  for (int base : {0, 1}) {
    const auto a = random_sparse<I, V>(70, 45, 6, {.seed = 5, .base = base});
    for (memory_model m : {memory_model::usm, memory_model::buffer})
      for (format f : {format::csr, format::coo}) check_products(q, a, f, m, all_ops, scalar_table<V>());
  }
}

// No rows, no columns, no entries: y is scaled by beta (overwritten when beta is 0).
TYPED_TEST(CpuGemv, EmptyMatricesScaleY) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  sycl::queue q = cpu_queue();
  const std::vector<scalars<V>> table = {{scalar<V>(1), scalar<V>(0)}, {scalar<V>(2), scalar<V>(-2.5)}};
  for (auto [rows, cols] : {std::pair{0, 7}, std::pair{6, 0}, std::pair{5, 4}}) {
    const auto a = random_sparse<I, V>(rows, cols, 0, {.base = 1});
    ASSERT_EQ(a.nnz(), 0);
    for (memory_model m : {memory_model::usm, memory_model::buffer})
      for (format f : {format::csr, format::coo}) check_products(q, a, f, m, all_ops, table);
  }
}

TYPED_TEST(CpuGemv, SharedMatrices) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  namespace fs = std::filesystem;
  if (!fs::is_directory(QS_MATRICES_DIR)) GTEST_SKIP() << "no matrices at " << QS_MATRICES_DIR;
  sycl::queue q = cpu_queue();
  const transpose ops[] = {transpose::nontrans, transpose::conjtrans};
  const std::vector<scalars<V>> table = {{scalar<V>(1.5, 0.5), scalar<V>(-0.5)}};
  int files = 0;
  for (const auto& e : fs::directory_iterator(QS_MATRICES_DIR)) {
    if (e.path().extension() != ".mtx") continue;
    SCOPED_TRACE(e.path().filename().string());
    const auto a = read_mtx_csr<I, V>(e.path().string(), {.base = files % 2, .real_part = true});
    ++files;
    for (memory_model m : {memory_model::usm, memory_model::buffer})
      for (format f : {format::csr, format::coo}) check_products(q, a, f, m, ops, table);
  }
  EXPECT_GT(files, 0);
}

// The twin is made by the first call only: two host tasks, then one per call.
TEST(CpuGemvTasks, FirstCallCreatesTheTwinLaterCallsReuseIt) {
  sycl::queue q = cpu_queue();
  const auto a = random_sparse<std::int64_t, float>(33, 33, 4, {});
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    handle_data<float, std::int64_t> d(q, a, format::coo, m);
    dense_vector<float> x(q, std::vector<float>(33, 1.0f), m), y(q, std::vector<float>(33, 0.0f), m);
    sycl::ext::tessal::launch_log log;
    run_gemv(q, m, transpose::trans, 1.0f, d.get(), x, 0.0f, y);
    EXPECT_EQ(host_tasks(log), 2u);
    sparse_matrix* twin = d.get()->cpuHandle;
    ASSERT_NE(twin, nullptr);
    log.clear();
    run_gemv(q, m, transpose::nontrans, 1.0f, d.get(), x, 1.0f, y);
    EXPECT_EQ(host_tasks(log), 1u);
    EXPECT_EQ(d.get()->cpuHandle, twin);
  }
}

// The product runs after the work that writes the matrix and x: kernels on another queue, bound
// by their events (USM) or by the buffers (the twin's creation and every later product).
TEST(CpuGemvOrder, AfterTheWritersOfMatrixAndX) {
  sycl::queue q = cpu_queue();
  sycl::queue writer(q.get_context(), q.get_device());
  const auto a = random_sparse<std::int32_t, double>(300, 300, 7, {.seed = 11});
  auto zero = a;
  std::fill(zero.val.begin(), zero.val.end(), 0.0);
  const std::vector<double> xs = vector_values<double>(300, 0.5);
  const std::size_t nnz = a.val.size();
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    SCOPED_TRACE(name_of(m));
    usm_array<double> want_vals(writer, a.val), want_x(writer, xs);
    handle_data<double, std::int32_t> d(q, zero, format::csr, m);
    dense_vector<double> x(q, std::vector<double>(300, 0.0), m), y(q, std::vector<double>(300, 0.0), m);
    for (double scale : {1.0, 3.0}) {
      const double* src_vals = want_vals.get();
      const double* src_x = want_x.get();
      // The writers start late, so that a product not bound to them would run first.
      const sycl::event late = writer.submit([](sycl::handler& cgh) {
        cgh.host_task([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
      });
      std::vector<sycl::event> writes;
      if (m == memory_model::usm) {
        double* vals = d.usm_values();
        double* xv = x.usm();
        writes.push_back(writer.parallel_for(sycl::range<1>(nnz), late, [=](sycl::id<1> i) { vals[i] = scale * src_vals[i]; }));
        writes.push_back(writer.parallel_for(sycl::range<1>(300), late, [=](sycl::id<1> i) { xv[i] = src_x[i]; }));
      } else {
        writer.submit([&](sycl::handler& cgh) {
          cgh.depends_on(late);
          sycl::accessor vals(d.buffer_values(), cgh, sycl::write_only);
          cgh.parallel_for(sycl::range<1>(nnz), [=](sycl::id<1> i) { vals[i] = scale * src_vals[i]; });
        });
        writer.submit([&](sycl::handler& cgh) {
          cgh.depends_on(late);
          sycl::accessor xv(x.buffer(), cgh, sycl::write_only);
          cgh.parallel_for(sycl::range<1>(300), [=](sycl::id<1> i) { xv[i] = src_x[i]; });
        });
      }
      run_gemv(q, m, transpose::nontrans, 1.0, d.get(), x, 0.0, y, writes);
      expect_near_vector(y.values(), gemv_reference(a, transpose::nontrans, scale, xs, 0.0, xs), tolerance<double>(16));
      sycl::event::wait(writes);  // (should the product not have waited) before their arrays go
    }
  }
}

// Checks in order: handle, data of the overload's kind, x, y, device, lengths; then the dispatch.
TEST(CpuGemvChecks, EntryPointAndDispatcher) {
  sycl::queue q = cpu_queue();
  const auto a = random_sparse<std::int32_t, double>(8, 5, 2, {});
  handle_data<double, std::int32_t> usm(q, a, format::csr, memory_model::usm);
  handle_data<double, std::int32_t> buf(q, a, format::csr, memory_model::buffer);
  usm_array<double> x(q, 8), y(q, 8);
  sycl::buffer<double, 1> bx(5), by(8), empty(0), short_x(4), short_y(7);
  const auto nt = transpose::nontrans;
  const std::string pre = "tessal::quor::sparse::gemv: ";

  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, nullptr, static_cast<double*>(nullptr), 0.0, y.get()); }),
            pre + "uninitialized object: hMatrix");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, buf.get(), x.get(), 0.0, y.get()); }),
            pre + "USM API called with sycl::buffer data");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, usm.get(), bx, 0.0, by); }),
            pre + "sycl::buffer API called with USM data");
  std::vector<float> fx(8), fy(8);
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0f, usm.get(), fx.data(), 0.0f, fy.data()); }),
            pre + "invalid argument: hMatrix");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, static_cast<transpose>(2), 1.0, usm.get(), nullptr, 0.0, y.get()); }),
            pre + "invalid argument: opA");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, usm.get(), nullptr, 0.0, y.get()); }),
            pre + "uninitialized object: x");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, usm.get(), x.get(), 0.0, nullptr); }),
            pre + "uninitialized object: y");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, buf.get(), empty, 0.0, by); }), pre + "uninitialized object: x");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, buf.get(), bx, 0.0, empty); }), pre + "uninitialized object: y");
  // Buffers shorter than op(A) needs would be read or written past their end.
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, buf.get(), short_x, 0.0, by); }), pre + "invalid argument: x");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, buf.get(), bx, 0.0, short_y); }), pre + "invalid argument: y");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, transpose::trans, 1.0, buf.get(), bx, 0.0, by); }),
            pre + "invalid argument: x");

  // A handle without data reaches the 32-bit CPU path, which finds no matrix.
  sparse::matrix_handle* fresh = nullptr;
  sparse::init_matrix_handle(&fresh);
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0f, fresh, fx.data(), 0.0f, fy.data()); }),
            pre + "uninitialized object: Matrix is not initialized");
  ASSERT_NE(fresh->cachedContext, nullptr);
  EXPECT_EQ(*fresh->cachedContext, q.get_context());
  sparse::release_matrix_handle(&fresh);

  usm.get()->intType = -1;
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, usm.get(), x.get(), 0.0, y.get()); }),
            pre + "invalid argument: integer type is unset in matrix handle, meaning set_xxx_data was not called "
                  "after initialization");
  usm.get()->intType = 7;
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, usm.get(), x.get(), 0.0, y.get()); }),
            pre + "computation error: internal error");
  usm.get()->intType = 0;
}

TEST(CpuGemvChecks, DevicesOtherThanTheCpu) {
  sycl::queue no_fp64(custom_gpu([](auto& d) {
    d.name = "GPU without fp64";
    d.fp64 = false;
  }));
  const auto a = random_sparse<std::int64_t, double>(4, 4, 2, {});
  usm_array<std::int64_t> rows(no_fp64, a.row_ptr), cols(no_fp64, a.col);
  usm_array<double> vals(no_fp64, a.val), x(no_fp64, 4), y(no_fp64, 4);
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  sparse::set_csr_data(h, std::int64_t(4), std::int64_t(4), quor::index_base::zero, rows.get(), cols.get(), vals.get());
  EXPECT_EQ(message_of([&] { sparse::gemv(no_fp64, transpose::nontrans, 1.0, h, x.get(), 0.0, y.get()); }),
            "tessal::quor::sparse::gemv: unsupported device: GPU without fp64");
  EXPECT_EQ(h->cachedContext, nullptr);  // refused before the context is cached
  sparse::release_matrix_handle(&h);

  // The GPU path serves the same call.
  sycl::queue gpu = gpu_queue();
  const auto f = random_sparse<std::int32_t, float>(4, 4, 2, {});
  handle_data<float, std::int32_t> g(gpu, f, format::csr, memory_model::buffer);
  const std::vector<float> xs = vector_values<float>(4, 0.5);
  dense_vector<float> bx(gpu, xs, memory_model::buffer), by(gpu, std::vector<float>(4, 0.0f), memory_model::buffer);
  EXPECT_EQ(message_of([&] { sparse::gemv(gpu, transpose::nontrans, 1.0f, g.get(), bx.buffer(), 0.0f, by.buffer()); }),
            "no exception");
  expect_near_vector(by.values(), gemv_reference(f, transpose::nontrans, 1.0f, xs, 0.0f, xs), tolerance<float>(8));
}

}  // namespace
