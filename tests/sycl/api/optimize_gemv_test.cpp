// optimize_gemv on the CPU device: the hint and the optimisation reach the CPU library with their
// codes, later products give the same results, statuses of hint and optimisation let "not
// supported" pass; the entry point's and the dispatcher's checks; buffer dependencies waited for.
#include "cpu/handle_data.hpp"
#include "frame/records.hpp"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace qs::test;
using tessal::quor::transpose;

template <class P>
class CpuOptimizeGemv : public ::testing::Test {
 protected:
  void SetUp() override { quor_test_reset(); }
  void TearDown() override { quor_test_reset(); }
};
TYPED_TEST_SUITE(CpuOptimizeGemv, value_index_types);

// Products after optimize_gemv (for each op in turn, the CPU library preparing what each hint
// asks for) equal those before it.
TYPED_TEST(CpuOptimizeGemv, LaterProductsGiveTheSameResults) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  sycl::queue q = cpu_queue();
  // Rows spread over all columns, so that the transposed products have something to prepare.
  const auto a = random_sparse<I, V>(120, 90, 30, {.seed = 2, .base = 1});
  const V alpha = scalar<V>(0.5, 1.5), beta = scalar<V>(2);
  for (memory_model m : {memory_model::usm, memory_model::buffer})
    for (format f : {format::csr, format::coo}) {
      SCOPED_TRACE(std::string(name_of(m)) + " " + name_of(f));
      handle_data<V, I> d(q, a, f, m);
      const transpose ops[] = {transpose::conjtrans, transpose::nontrans, transpose::trans};
      std::vector<std::vector<V>> before;
      for (transpose op : ops) {
        const bool t = op != transpose::nontrans;
        dense_vector<V> x(q, std::vector<V>(t ? 120 : 90, scalar<V>(1, -1)), m);
        dense_vector<V> y(q, std::vector<V>(t ? 90 : 120, scalar<V>(0.5)), m);
        run_gemv(q, m, op, alpha, d.get(), x, beta, y);
        before.push_back(y.values());
      }
      for (transpose op : ops) {
        sycl::event e = sparse::optimize_gemv(q, op, d.get());
        EXPECT_TRUE(sparse::event_list::is_complete(e));
      }
      for (std::size_t k = 0; k < 3; ++k) {
        const bool t = ops[k] != transpose::nontrans;
        dense_vector<V> x(q, std::vector<V>(t ? 120 : 90, scalar<V>(1, -1)), m);
        dense_vector<V> y(q, std::vector<V>(t ? 90 : 120, scalar<V>(0.5)), m);
        run_gemv(q, m, ops[k], alpha, d.get(), x, beta, y);
        expect_near_vector(y.values(), before[k], tolerance<V>(64), name_of(ops[k]));
      }
      EXPECT_EQ(quor_test_call_count(index_routine<I>("set_mv_hint").c_str()), 3);
      EXPECT_EQ(quor_test_call_count(index_routine<I>("optimize").c_str()), 3);
      quor_test_reset();
    }
}

// Creation, hint and optimisation on a fresh handle; hint and optimisation on later calls. The
// hint carries the op's code, the general descriptor {20, 40, 50} and 199 expected calls.
TEST(CpuOptimizeGemvCalls, TasksAndHintArguments) {
  quor_test_reset();
  quor_test_record_args(1);
  sycl::queue q = cpu_queue();
  const auto a = random_sparse<std::int32_t, std::complex<float>>(16, 16, 3, {});
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    SCOPED_TRACE(name_of(m));
    quor_test_reset();
    quor_test_record_args(1);
    handle_data<std::complex<float>, std::int32_t> d(q, a, format::csr, m);
    sycl::ext::tessal::launch_log log;
    sparse::optimize_gemv(q, transpose::trans, d.get());
    EXPECT_EQ(host_tasks(log), 3u);
    log.clear();
    for (transpose op : {transpose::conjtrans, transpose::nontrans}) sparse::optimize_gemv(q, op, d.get());
    EXPECT_EQ(host_tasks(log), 4u);
    const int want_codes[] = {11, 12, 10};
    for (int k = 0; k < 3; ++k) {
      std::int64_t args[4] = {};
      ASSERT_EQ(quor_test_call_args("quor_sparse_set_mv_hint_i4", k, args, 4), 4);
      EXPECT_EQ(args[0], reinterpret_cast<std::intptr_t>(d.get()->cpuHandle));
      EXPECT_EQ(args[1], want_codes[k]);
      EXPECT_EQ(args[2], 20 * 10000 + 40 * 100 + (50 - 50));
      EXPECT_EQ(args[3], 199);
    }
    EXPECT_EQ(quor_test_call_count("quor_sparse_optimize_i4"), 3);
  }
  quor_test_reset();
}

// After creation every status 1 to 6 raises; after hint and optimisation "not supported" (6)
// passes, and a failing hint stops the call before the optimisation.
template <memory_model M>
void statuses(sycl::queue& q) {
  SCOPED_TRACE(name_of(M));
  const auto a = random_sparse<std::int64_t, double>(12, 12, 3, {});
  const auto fresh = [&] { return std::make_unique<handle_data<double, std::int64_t>>(q, a, format::coo, M); };
  const std::string pre = "tessal::quor::sparse: ";

  auto d = fresh();
  quor_test_force_status("quor_sparse_d_create_coo_i8", 6);
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, d->get()); }),
            pre + "unimplemented functionality: SPARSE_STATUS_NOT_SUPPORTED");
  EXPECT_EQ(quor_test_call_count("quor_sparse_set_mv_hint_i8"), 0);

  quor_test_reset();
  quor_test_force_status("quor_sparse_set_mv_hint_i8", 6);
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, d->get()); }), "no exception");
  EXPECT_EQ(quor_test_call_count("quor_sparse_optimize_i8"), 1);

  quor_test_reset();
  quor_test_force_status("quor_sparse_set_mv_hint_i8", 3);
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, d->get()); }),
            pre + "invalid argument: SPARSE_STATUS_INVALID_VALUE");
  EXPECT_EQ(quor_test_call_count("quor_sparse_optimize_i8"), 0);
  EXPECT_NE(d->get()->cpuHandle, nullptr);  // the twin made earlier stays

  for (sparse_status_t s = 1; s <= 7; ++s) {
    quor_test_reset();
    quor_test_force_status("quor_sparse_optimize_i8", s);
    std::string want = "no exception";
    if (s != 6) want = message_of([&] { sparse::sparse_status_to_exception(s); });
    EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::trans, d->get()); }), want) << "status " << s;
  }

  // A gemv afterwards still uses the twin, whatever the analysis reported.
  dense_vector<double> x(q, std::vector<double>(12, 1.0), M), y(q, std::vector<double>(12, 0.0), M);
  run_gemv(q, M, transpose::nontrans, 1.0, d->get(), x, 0.0, y);
  expect_near_vector(y.values(), gemv_reference(a, transpose::nontrans, 1.0, std::vector<double>(12, 1.0), 0.0,
                                                std::vector<double>(12, 0.0)),
                     tolerance<double>(8));
  quor_test_reset();
}

TEST(CpuOptimizeGemvStatus, CreationHintAndOptimisation) {
  quor_test_reset();
  sycl::queue q = cpu_queue();
  statuses<memory_model::usm>(q);
  statuses<memory_model::buffer>(q);
}

TEST(CpuOptimizeGemvChecks, EntryPointAndDispatcher) {
  sycl::queue q = cpu_queue();
  const auto nt = transpose::nontrans;
  const std::string pre = "tessal::quor::sparse::optimize_gemv: ";
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, nt, nullptr); }), pre + "uninitialized object: hMatrix");

  sparse::matrix_handle* fresh = nullptr;
  sparse::init_matrix_handle(&fresh);
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, nt, fresh); }),
            "tessal::quor::sparse::optimze_gemv: uninitialized object: Matrix is not initialized");
  sparse::release_matrix_handle(&fresh);

  const auto a = random_sparse<std::int32_t, float>(6, 6, 2, {});
  handle_data<float, std::int32_t> d(q, a, format::csr, memory_model::usm);
  sparse::matrix_handle* h = d.get();
  h->intType = -1;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, nt, h); }),
            pre + "invalid argument: integer type is unset in matrix handle, meaning set_xxx_data was not called "
                  "after initialization");
  h->intType = 0;
  h->fpType = -1;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, nt, h); }),
            pre + "unimplemented functionality: structure only is not supported, please call set_xxx_data");
  h->fpType = 9;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, nt, h); }),
            pre + "unimplemented functionality: currently only supports double, float std::complex<double>, and "
                  "std::complex<float>");
  h->fpType = sparse::fp_type_float;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, static_cast<transpose>(2), h); }),
            pre + "invalid argument: opA");

  // The format is checked whether or not the twin exists.
  sparse::optimize_gemv(q, nt, h);
  ASSERT_NE(h->cpuHandle, nullptr);
  h->mainData->format = 3;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, nt, h); }),
            pre + "unimplemented functionality: Unsupported matrix format");
  h->mainData->format = sparse::matrix_format_csr;

  // A GPU queue of the same context runs the GPU analysis, which keeps its choice in the data's record.
  sycl::queue gpu = gpu_queue();
  ASSERT_EQ(gpu.get_context(), q.get_context());
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(gpu, nt, h).wait(); }), "no exception");
  ASSERT_NE(h->mainData->gemvData, nullptr);
  EXPECT_TRUE(h->mainData->gemvData->isOptimized);

  sycl::queue no_fp64(custom_gpu([](auto& dev) {
    dev.name = "GPU without fp64";
    dev.fp64 = false;
  }));
  h->fpType = sparse::fp_type_complex_double;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(no_fp64, nt, h); }), pre + "unsupported device: GPU without fp64");
  h->fpType = sparse::fp_type_float;
}

// With buffer data the caller's events are waited for before the call goes on; with USM data the
// first host task runs after them. Either way they are complete when the call returns.
TEST(CpuOptimizeGemvOrder, DependenciesCompleteFirst) {
  sycl::queue q = cpu_queue();
  const auto a = random_sparse<std::int64_t, float>(10, 10, 2, {});
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    handle_data<float, std::int64_t> d(q, a, format::coo, m);
    for (int round = 0; round < 2; ++round) {  // with and without a twin
      auto done = std::make_shared<std::atomic<bool>>(false);
      sycl::event dep = q.submit([&](sycl::handler& cgh) {
        cgh.host_task([done] {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          done->store(true);
        });
      });
      sparse::optimize_gemv(q, transpose::nontrans, d.get(), {dep});
      EXPECT_TRUE(done->load()) << name_of(m) << " round " << round;
    }
  }
}

}  // namespace
