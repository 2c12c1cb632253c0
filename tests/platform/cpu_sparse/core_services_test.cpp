// The services (allocator, lock, print, exit) and the test hooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <quor/cpu_sparse.h>
#include <quor/cpu_sparse_test.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

class CoreServices : public ::testing::Test {
 protected:
  void SetUp() override { quor_test_reset(); }
  void TearDown() override { quor_test_reset(); }
};

TEST_F(CoreServices, MallocAlignsAndFreeAcceptsNull) {
  for (int align : {0, 8, 64, 4096}) {
    for (size_t bytes : {size_t(0), size_t(1), size_t(1000)}) {
      void* p = quor_serv_malloc(bytes, align);
      ASSERT_NE(p, nullptr) << bytes << " bytes";  // zero bytes is not a failure
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % size_t(align > 0 ? align : 64), 0u);
      quor_serv_free(p);
    }
  }
  EXPECT_EQ(quor_serv_malloc(16, 48), nullptr);            // not a power of two
  EXPECT_EQ(quor_serv_malloc(SIZE_MAX / 2, 64), nullptr);  // too large
  quor_serv_free(nullptr);
}

TEST_F(CoreServices, LockExcludes) {
  int word = 0;
  int64_t counter = 0;
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        quor_serv_lock(&word);
        ++counter;  // TSan sees the lock as the only order between threads
        quor_serv_unlock(&word);
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(word, 0);
}

TEST_F(CoreServices, PrintWritesToStandardError) {
  ::testing::internal::CaptureStderr();
  quor_serv_print(0, 3, 1, "'omp_get_interop_int'");
  quor_serv_print(0, 0, 0, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "'omp_get_interop_int'");
}

TEST_F(CoreServices, ExitEndsAtOnceWithoutDestructors) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("atexit ran", stderr); });
        quor_serv_exit(7);
      },
      ::testing::ExitedWithCode(7), ::testing::Not(::testing::HasSubstr("atexit ran")));
}

TEST_F(CoreServices, FailingMallocs) {
  quor_test_fail_mallocs(2);
  EXPECT_EQ(quor_test_mallocs_left_to_fail(), 2);
  EXPECT_EQ(quor_serv_malloc(8, 64), nullptr);
  EXPECT_EQ(quor_serv_malloc(8, 64), nullptr);
  void* p = quor_serv_malloc(8, 64);
  EXPECT_NE(p, nullptr);
  quor_serv_free(p);
  EXPECT_EQ(quor_test_mallocs_left_to_fail(), 0);
  quor_test_fail_mallocs(5);
  quor_test_fail_mallocs(0);  // disarms
  p = quor_serv_malloc(8, 64);
  EXPECT_NE(p, nullptr);
  quor_serv_free(p);
}

// A forced status is returned once, by the named routine only, before any argument is read.
TEST_F(CoreServices, ForcedStatusOnceForTheNamedRoutine) {
  int32_t ptr[2] = {0, 1}, col[1] = {0};
  double val[1] = {2}, x[1] = {3}, y[1] = {0};
  sparse_matrix* A = nullptr;
  quor_test_force_status("quor_sparse_d_mv_i4", SPARSE_STATUS_EXECUTION_FAILED);
  quor_test_force_status("quor_sparse_d_create_csr_i4", SPARSE_STATUS_INTERNAL_ERROR);
  quor_test_force_status("quor_sparse_d_create_csr_i4", SPARSE_STATUS_NOT_SUPPORTED);  // replaces
  EXPECT_EQ(quor_sparse_d_create_csr_i4(&A, 0, 1, 1, ptr, ptr + 1, col, val), SPARSE_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(A, nullptr);
  ASSERT_EQ(quor_sparse_d_create_csr_i4(&A, 0, 1, 1, ptr, ptr + 1, col, val), SPARSE_STATUS_SUCCESS);
  const cpu_matrix_descr g{cpu_matrix_general, 0, 0};
  EXPECT_EQ(quor_sparse_d_dotmv_i4(cpu_op_non_transpose, 1.0, A, g, x, 0.0, y, y), SPARSE_STATUS_SUCCESS);
  y[0] = -1;
  EXPECT_EQ(quor_sparse_d_mv_i4(cpu_op_non_transpose, 1.0, A, g, x, 0.0, y), SPARSE_STATUS_EXECUTION_FAILED);
  EXPECT_EQ(y[0], -1);  // untouched
  EXPECT_EQ(quor_sparse_d_mv_i4(cpu_op_non_transpose, 1.0, A, g, x, 0.0, y), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(y[0], 6);
  quor_test_force_status("quor_sparse_destroy_i4", SPARSE_STATUS_ALLOC_FAILED);
  EXPECT_EQ(quor_sparse_destroy_i4(A), SPARSE_STATUS_ALLOC_FAILED);
  EXPECT_EQ(quor_sparse_destroy_i4(A), SPARSE_STATUS_SUCCESS);
}

TEST_F(CoreServices, CountsAndRecordsCallsWithArguments) {
  int32_t ptr[3] = {1, 2, 2}, col[1] = {2};
  float val[1] = {1}, x[2] = {1, 1}, y[2];
  sparse_matrix* A = nullptr;
  quor_test_record_args(1);
  ASSERT_EQ(quor_sparse_s_create_csr_i4(&A, 1, 2, 2, ptr, ptr + 1, col, val), SPARSE_STATUS_SUCCESS);
  const cpu_matrix_descr g{cpu_matrix_general, 0, 0};
  for (int op : {cpu_op_non_transpose, cpu_op_transpose})
    ASSERT_EQ(quor_sparse_s_mv_i4(op, 1.f, A, g, x, 0.f, y), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(quor_sparse_s_mv_i4(99, 1.f, A, g, x, 0.f, y), SPARSE_STATUS_INVALID_VALUE);  // counted too
  ASSERT_EQ(quor_sparse_set_mv_hint_i4(A, cpu_op_transpose, g, 42), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(quor_test_call_count("quor_sparse_s_create_csr_i4"), 1);
  EXPECT_EQ(quor_test_call_count("quor_sparse_s_mv_i4"), 3);
  EXPECT_EQ(quor_test_call_count("quor_sparse_d_mv_i4"), 0);
  EXPECT_EQ(quor_test_call_count("no_such_routine"), 0);

  int64_t args[16];
  ASSERT_EQ(quor_test_call_args("quor_sparse_s_create_csr_i4", 0, args, 16), 8);
  EXPECT_EQ(args[0], int64_t(reinterpret_cast<intptr_t>(&A)));
  EXPECT_EQ(args[1], 1);  // base
  EXPECT_EQ(args[2], 2);  // rows
  EXPECT_EQ(args[5], int64_t(reinterpret_cast<intptr_t>(ptr + 1)));
  ASSERT_EQ(quor_test_call_args("quor_sparse_s_mv_i4", 1, args, 1), 5);
  EXPECT_EQ(args[0], cpu_op_transpose);
  ASSERT_EQ(quor_test_call_args("quor_sparse_s_mv_i4", 2, args, 1), 5);
  EXPECT_EQ(args[0], 99);
  EXPECT_EQ(quor_test_call_args("quor_sparse_s_mv_i4", 3, args, 16), -1);
  ASSERT_EQ(quor_test_call_args("quor_sparse_set_mv_hint_i4", 0, args, 16), 4);
  EXPECT_EQ(args[1], cpu_op_transpose);
  EXPECT_EQ(args[3], 42);

  quor_test_record_args(0);
  ASSERT_EQ(quor_sparse_s_mv_i4(cpu_op_non_transpose, 1.f, A, g, x, 0.f, y), SPARSE_STATUS_SUCCESS);
  EXPECT_EQ(quor_test_call_count("quor_sparse_s_mv_i4"), 4);
  EXPECT_EQ(quor_test_call_args("quor_sparse_s_mv_i4", 3, args, 16), -1);  // not recorded
  EXPECT_EQ(quor_sparse_destroy_i4(A), SPARSE_STATUS_SUCCESS);
  quor_test_reset();
  EXPECT_EQ(quor_test_call_count("quor_sparse_s_mv_i4"), 0);
}

}  // namespace
