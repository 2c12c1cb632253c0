// The OpenMP interop runtime, loaded on first use: answers through the full runtime, and a
// runtime lacking a function ends the process with status 2 naming it.
#include "frame/omp_interop.hpp"

#include <gtest/gtest.h>
#include <quor/omptarget_test.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace sparse = tessal::quor::sparse;

namespace {

struct interop {
  explicit interop(const quor_omp_interop& d) : obj(quor_omp_interop_create(&d)) {}
  ~interop() { quor_omp_interop_destroy(obj); }
  omp_interop_t obj;
};

int fake_driver, fake_device, fake_context, fake_queue;

// Each case runs in a fresh process (the runtime is loaded once per process) whose library search
// path starts with the runtime under test, as an OpenMP program's would.
class OmpInteropChild : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    search_first(QS_TEST_LIB_DIR);
  }
  static void search_first(const std::string& dir) { ::setenv("LD_LIBRARY_PATH", dir.c_str(), 1); }
  void TearDown() override { ::unsetenv("LD_LIBRARY_PATH"); }
};

void full_runtime_answers_both_queries() {
  auto fail = [](int code) { std::exit(code); };
  if (sparse::ensure_omptarget_loaded() != 0) fail(10);
  interop plinth(quor_omp_describe_plinth(&fake_driver, &fake_device, &fake_context, &fake_queue, 1));
  void* value = nullptr;
  if (sparse::load_tgt_get_interop_property(plinth.obj, quor_omp_interop_native_queue, &value) != 0 ||
      value != &fake_queue)
    fail(11);
  if (sparse::load_tgt_get_interop_property(plinth.obj, quor_omp_interop_native_context, &value) != 0 ||
      value != &fake_context)
    fail(12);
  int rc = -1;
  if (sparse::load_omp_get_interop_int(plinth.obj, quor_omp_interop_fr_id, &rc) != quor_omp_fr_plinth || rc != 0)
    fail(13);
  if (sparse::load_omp_get_interop_int(plinth.obj, quor_omp_interop_immediate_list, &rc) == 0) fail(14);
  // Refusals of the runtime come back unchanged.
  if (sparse::load_tgt_get_interop_property(plinth.obj, quor_omp_interop_fr_id, &value) == 0) fail(15);
  if (sparse::load_tgt_get_interop_property(nullptr, quor_omp_interop_native_queue, &value) == 0) fail(16);
  sparse::load_omp_get_interop_int(plinth.obj, 42, &rc);
  if (rc == 0) fail(17);
  std::exit(0);
}

TEST_F(OmpInteropChild, FullRuntimeAnswersBothQueries) {
  EXPECT_EXIT(full_runtime_answers_both_queries(), ::testing::ExitedWithCode(0), "");
}

TEST_F(OmpInteropChild, ManyThreadsLoadOnce) {
  EXPECT_EXIT(
      {
        interop sycl_obj(quor_omp_describe_sycl(&fake_queue));
        std::atomic<int> good{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
          threads.emplace_back([&] {
            void* value = nullptr;
            int rc = -1;
            if (sparse::load_tgt_get_interop_property(sycl_obj.obj, quor_omp_interop_native_queue, &value) == 0 &&
                value == &fake_queue &&
                sparse::load_omp_get_interop_int(sycl_obj.obj, quor_omp_interop_fr_id, &rc) == quor_omp_fr_sycl)
              ++good;
          });
        for (auto& t : threads) t.join();
        std::exit(good == 8 && sparse::ensure_omptarget_loaded() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OmpInteropChild, RuntimeWithoutIntegerQueryExitsOnItsFirstUse) {
  search_first(QS_TEST_LIB_DIR "/omptarget_no_int");
  EXPECT_EXIT(
      {
        interop plinth(quor_omp_describe_plinth(&fake_driver, &fake_device, &fake_context, &fake_queue, 0));
        void* value = nullptr;
        // The load failed as a whole, yet the function found before the failure still answers.
        if (sparse::ensure_omptarget_loaded() != -1) std::exit(10);
        if (sparse::load_tgt_get_interop_property(plinth.obj, quor_omp_interop_native_queue, &value) != 0 ||
            value != &fake_queue)
          std::exit(11);
        int rc = 0;
        sparse::load_omp_get_interop_int(plinth.obj, quor_omp_interop_fr_id, &rc);
        std::exit(12);
      },
      ::testing::ExitedWithCode(2), "'omp_get_interop_int'");
}

TEST_F(OmpInteropChild, RuntimeWithoutPropertyQueryExitsOnEitherQuery) {
  search_first(QS_TEST_LIB_DIR "/omptarget_no_prop");
  interop plinth(quor_omp_describe_plinth(&fake_driver, &fake_device, &fake_context, &fake_queue, 0));
  EXPECT_EXIT(
      {
        void* value = nullptr;
        sparse::load_tgt_get_interop_property(plinth.obj, quor_omp_interop_native_queue, &value);
        std::exit(12);
      },
      ::testing::ExitedWithCode(2), "'__tgt_get_interop_property'");
  EXPECT_EXIT(
      {
        int rc = 0;
        sparse::load_omp_get_interop_int(plinth.obj, quor_omp_interop_fr_id, &rc);
        std::exit(12);
      },
      ::testing::ExitedWithCode(2), "'omp_get_interop_int'");
}

}  // namespace
