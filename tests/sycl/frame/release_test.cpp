// Release of a handle and of everything hung in it: every kind of record, aliases, both memory
// models, both forms; pending work that still uses the records; failures part way. Leaks and
// double frees show under the ASan build.
#include "handle_records.hpp"
#include "library_test.hpp"

#include <quor/cpu_sparse_test.h>
#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace quor = tessal::quor;
namespace sparse = tessal::quor::sparse;

namespace {

struct release_case {
  sparse::containerType type;
  bool i8;
  bool aliases;
  bool with_queue;
};

class ReleaseEverySlot : public ::testing::TestWithParam<release_case> {};

// A handle whose data were set with a queue (so it holds a context), in the case's model.
struct handle_with_data {
  handle_with_data(sycl::queue& q, const release_case& c)
      : rows(q, {0, 1, 2}), cols(q, {0, 1}), rows8(q, {0, 1, 2}), cols8(q, {0, 1}), vals(q, {1.0, 2.0}) {
    sparse::init_matrix_handle(&h);
    const auto zero = quor::index_base::zero;
    if (c.type == sparse::container_usm && c.i8)
      sparse::set_csr_data(q, h, std::int64_t{2}, std::int64_t{2}, zero, rows8.get(), cols8.get(), vals.get()).wait();
    else if (c.type == sparse::container_usm)
      sparse::set_csr_data(q, h, 2, 2, zero, rows.get(), cols.get(), vals.get()).wait();
    else if (c.i8)
      sparse::set_csr_data(q, h, std::int64_t{2}, std::int64_t{2}, zero, brows8, bcols8, bvals);
    else
      sparse::set_csr_data(q, h, 2, 2, zero, brows, bcols, bvals);
  }
  sparse::matrix_handle* h = nullptr;
  qs::test::usm_array<std::int32_t> rows, cols;
  qs::test::usm_array<std::int64_t> rows8, cols8;
  qs::test::usm_array<double> vals;
  std::vector<std::int32_t> hrows{0, 1, 2}, hcols{0, 1};
  std::vector<std::int64_t> hrows8{0, 1, 2}, hcols8{0, 1};
  std::vector<double> hvals{1.0, 2.0};
  sycl::buffer<std::int32_t, 1> brows{hrows.data(), sycl::range<1>(3)}, bcols{hcols.data(), sycl::range<1>(2)};
  sycl::buffer<std::int64_t, 1> brows8{hrows8.data(), sycl::range<1>(3)}, bcols8{hcols8.data(), sycl::range<1>(2)};
  sycl::buffer<double, 1> bvals{hvals.data(), sycl::range<1>(2)};
};

TEST_P(ReleaseEverySlot, FreesEachDistinctRecordOnce) {
  const release_case c = GetParam();
  sycl::queue q = qs::test::gpu_queue();
  quor_test_reset();
  std::int64_t caller_workspace_data[8] = {};
  sycl::buffer<std::int64_t, 1> caller_workspace(caller_workspace_data, sycl::range<1>(8));
  {
    handle_with_data d(q, c);
    qs::test::handle_filler filler(q, c.type);
    filler.set_caller_workspace(c.type == sparse::container_usm ? static_cast<void*>(caller_workspace_data)
                                                                 : static_cast<void*>(&caller_workspace));
    if (c.i8)
      filler.fill<std::int64_t>(d.h, c.aliases);
    else
      filler.fill<std::int32_t>(d.h, c.aliases);
    if (c.with_queue)
      sparse::release_matrix_handle(q, &d.h, {}).wait();
    else
      sparse::release_matrix_handle(&d.h, {});
  }
  EXPECT_EQ(quor_test_call_count(c.i8 ? "quor_sparse_destroy_i8" : "quor_sparse_destroy_i4"), 1);
}

std::vector<release_case> release_cases() {
  std::vector<release_case> cases;
  for (auto type : {sparse::container_usm, sparse::container_buffer})
    for (bool i8 : {false, true})
      for (bool aliases : {false, true})
        for (bool with_queue : {false, true}) cases.push_back({type, i8, aliases, with_queue});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Frame, ReleaseEverySlot, ::testing::ValuesIn(release_cases()));

TEST(Release, FreshHandleAndNullHandle) {
  sycl::queue q = qs::test::gpu_queue();
  for (bool with_queue : {false, true}) {
    sparse::matrix_handle* h = nullptr;
    sparse::init_matrix_handle(&h);
    EXPECT_EQ(h->containerType, sparse::container_unset);
    EXPECT_EQ(h->intType, sparse::int_type_i4);
    EXPECT_EQ(h->fpType, sparse::fp_type_float);
    if (with_queue)
      sparse::release_matrix_handle(q, &h, {}).wait();
    else
      sparse::release_matrix_handle(&h, {});
  }
  // A null handle: the form without a queue still waits for the dependencies, the queue form
  // returns at once.
  std::atomic<bool> done{false};
  auto slow = [&] {
    return q.submit([&](sycl::handler& cgh) {
      cgh.host_task([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done = true;
      });
    });
  };
  sparse::matrix_handle* none = nullptr;
  sparse::release_matrix_handle(&none, {slow()});
  EXPECT_TRUE(done);
  done = false;
  sycl::event pending = slow();
  sycl::event result = sparse::release_matrix_handle(q, &none, {pending});
  EXPECT_EQ(result.get_info<sycl::info::event::command_execution_status>(),
            sycl::info::event_command_status::complete);
  pending.wait();
}

TEST(Release, QueueFormRunsAHostTaskForUsmData) {
  sycl::queue q = qs::test::gpu_queue();
  for (auto type : {sparse::container_usm, sparse::container_buffer}) {
    handle_with_data d(q, {type, false, false, true});
    sycl::ext::tessal::launch_log log;
    sycl::event e = sparse::release_matrix_handle(q, &d.h, {});
    const auto records = log.records();
    if (type == sparse::container_usm) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].kind, sycl::ext::tessal::command_kind::host_task);
    } else {
      EXPECT_TRUE(records.empty());
    }
    e.wait();
  }
}

TEST(Release, BorrowedContextStaysWithItsOwner) {
  sycl::queue q = qs::test::gpu_queue();
  sycl::context owner = q.get_context();
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  h->cachedContext = &owner;
  h->contextBorrowed = 1;
  sparse::release_matrix_handle(&h, {});
  EXPECT_EQ(owner, q.get_context());  // still alive and intact
}

TEST(Release, CorruptCodesAreRefusedBeforeAnythingIsFreed) {
  sycl::queue q = qs::test::gpu_queue();
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  h->containerType = sparse::container_usm;
  h->fpType = 7;
  try {
    sparse::release_matrix_handle(&h, {});
    ADD_FAILURE() << "no exception";
  } catch (const quor::computation_error& e) {
    EXPECT_STREQ(e.what(), "tessal::quor::sparse::matrix: computation error: internal error");
  }
  h->containerType = sparse::container_unset;  // codes are not checked for an unset memory model
  sparse::release_matrix_handle(&h, {});
}

// A record that cannot be released whole (a staged-product record without its context) does not
// keep the release from freeing everything else; its failure comes last.
TEST(Release, FailingStepStillFreesTheRest) {
  sycl::queue q = qs::test::gpu_queue();
  for (auto type : {sparse::container_usm, sparse::container_buffer}) {
    handle_with_data d(q, {type, true, false, false});
    qs::test::handle_filler filler(q, type);
    filler.fill<std::int64_t>(d.h, false);
    auto* broken = sparse::new_record<sparse::matmatInternalData>();
    broken->container_type = type;
    broken->device = new sycl::device(q.get_device());
    broken->compute_hash_geometry = quor_serv_malloc(32, 64);
    d.h->sortedData->matmatData = broken;
    try {
      sparse::release_matrix_handle(&d.h, {});
      ADD_FAILURE() << "no exception";
    } catch (const quor::computation_error& e) {
      EXPECT_STREQ(e.what(), "tessal::quor::sparse::matmatInternalDataRelease: computation error: internal error");
    }
  }
}

// Work still running on a handle's records when the handle is released: the release waits for it.
TEST(Release, WaitsForPendingUsersOfTheRecords) {
  sycl::queue q = qs::test::gpu_queue();
  for (bool with_queue : {false, true}) {
    handle_with_data d(q, {sparse::container_usm, false, false, with_queue});
    qs::test::handle_filler filler(q, sparse::container_usm);
    d.h->sortedData = filler.owned_structure();
    auto* values = static_cast<std::int64_t*>(d.h->sortedData->valArray);
    sycl::event user = q.submit([&](sycl::handler& cgh) {
      cgh.host_task([values] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (int i = 0; i < 16; ++i) values[i] = i;  // a use after free if the release did not wait
      });
    });
    sparse::track_handle_use(d.h, user);
    if (with_queue)
      sparse::release_matrix_handle(q, &d.h, {}).wait();
    else
      sparse::release_matrix_handle(&d.h, {});
  }
}

}  // namespace
