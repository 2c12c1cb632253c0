// What the CSC SpMV launchers submit and what they refuse: instance choice from the record,
// launch geometry, and refusals (parameters, host y, ranges, sub-group sizes) that must leave y
// untouched with nothing submitted.
#include "csc_spmv_support.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

namespace {

using namespace qs::test;
using namespace qs::test::csc;
namespace ext = sycl::ext::tessal;

constexpr const char* internal_error = "tessal::quor::sparse::gemv csc: computation error: internal error";
constexpr const char* host_y_error =
    "tessal::quor::sparse::gemv default kernel: computation error: USM + host configuration unsupported due to atomics";

template <memory_model M>
struct model {
  static constexpr memory_model value = M;
};
template <class C>
class CscLaunch : public ::testing::Test {};
using models = ::testing::Types<model<memory_model::usm>, model<memory_model::buffer>>;
TYPED_TEST_SUITE(CscLaunch, models);

// Record parameters -> the instance that runs and its geometry, for a matrix of `rows` rows.
struct geometry_case {
  launch_choice choice;
  std::int64_t rows;
  std::string suffix;  // end of the scatter kernel's name
  std::array<std::size_t, 2> global, local;
  std::size_t sub_group;  // 0: not checked
};

TYPED_TEST(CscLaunch, RecordChoosesInstanceAndGeometry) {
  constexpr memory_model M = TypeParam::value;
  sycl::queue q = gpu_queue();
  const std::vector<geometry_case> table{
      {{family::syclvec, 4, 16}, 5, ", 4, 16>", {8, 1}, {4, 1}, 0},
      {{family::syclvec, 256, 8}, 256, ", 256, 8>", {256, 1}, {256, 1}, 0},
      {{family::syclvec, 64, 2}, 70, ", 64, 4>", {128, 1}, {64, 1}, 0},
      {{family::syclvec, 256, 32}, 3, ", 256, 4>", {256, 1}, {256, 1}, 0},
      {{family::subgroup, 8, 32}, 10, ", 8, 32>", {16, 32}, {8, 32}, 32},
      {{family::subgroup, 8, 16}, 8, ", 8, 16>", {8, 16}, {8, 16}, 16},
      {{family::subgroup, 4, 16}, 9, ", 4, 16>", {12, 16}, {4, 16}, 16},
      {{family::subgroup, 4, 32}, 0, ", 4, 32>", {0, 32}, {4, 32}, 32},
  };
  for (const geometry_case& g : table) {
    std::vector<std::int64_t> lengths(static_cast<std::size_t>(g.rows), 2);
    auto p = make_problem<float, std::int32_t>(lengths, 6, 1, 9);
    device_problem<float, std::int32_t, M> d(q, p);
    ext::launch_log log;
    d.run(g.choice, 1.5f, 0.5f, false).wait();
    const auto k = log.kernels();
    ASSERT_EQ(k.size(), 2u) << to_string(g.choice);
    const std::string& name = k[1].kernel_name;
    EXPECT_NE(name.find(scatter_prefix(g.choice)), std::string::npos) << name;
    EXPECT_EQ(name.substr(name.size() - g.suffix.size()), g.suffix) << name;
    EXPECT_EQ(k[1].global[0], g.global[0]) << name;
    EXPECT_EQ(k[1].local[0], g.local[0]) << name;
    if (g.sub_group != 0) {
      EXPECT_EQ(k[1].global[1], g.global[1]) << name;
      EXPECT_EQ(k[1].local[1], g.local[1]) << name;
      EXPECT_EQ(k[1].sub_group_size, g.sub_group) << name;
    }
    EXPECT_EQ(k[0].global[0], 6u) << "beta pass over ncols";
    expect_matches_reference(d.y.read(), p, 1.5f, 0.5f, false, to_string(g.choice));
  }
}

// A refused launch: the expected message (or error code), nothing submitted, y untouched.
template <memory_model M, class Check>
void expect_refused(sycl::queue& q, const launch_choice& c, std::int64_t ncols, std::int64_t nrows,
                    sycl::usm::alloc y_kind, Check check) {
  auto p = make_problem<float, std::int64_t>({2, 0, 3}, 4, 0, 21);
  device_problem<float, std::int64_t, M> d(q, p, y_kind);
  ext::launch_log log;
  try {
    run<float, std::int64_t, M>(q, c, d.rec, d.rp, d.ci, d.val, d.x, d.y, 0, ncols, nrows, 2.0f, 0.0f, false);
    ADD_FAILURE() << to_string(c) << ": not refused";
  } catch (...) {
    check(std::current_exception());
  }
  EXPECT_EQ(log.size(), 0u) << to_string(c) << ": submitted before refusing";
  EXPECT_EQ(d.y.read(), p.y) << to_string(c);
}

void expect_message(std::exception_ptr e, const char* text) {
  try {
    std::rethrow_exception(e);
  } catch (const tessal::quor::computation_error& ex) {
    EXPECT_STREQ(ex.what(), text);
  } catch (const std::exception& ex) {
    ADD_FAILURE() << "unexpected exception: " << ex.what();
  }
}

void expect_code(std::exception_ptr e, sycl::errc code) {
  try {
    std::rethrow_exception(e);
  } catch (const sycl::exception& ex) {
    EXPECT_EQ(ex.code(), sycl::make_error_code(code)) << ex.what();
  } catch (const std::exception& ex) {
    ADD_FAILURE() << "unexpected exception: " << ex.what();
  }
}

// Tuning parameters without an instance, whatever y is.
TYPED_TEST(CscLaunch, RefusesUnknownParameters) {
  constexpr memory_model M = TypeParam::value;
  sycl::queue q = gpu_queue();
  for (const launch_choice& c : std::vector<launch_choice>{{family::syclvec, 32, 16},
                                                           {family::syclvec, 128, 4},
                                                           {family::subgroup, 8, 64},
                                                           {family::subgroup, 2, 32},
                                                           {family::subgroup, 16, 16},
                                                           {family::subgroup, 4, 8}})
    for (auto kind : {sycl::usm::alloc::shared, sycl::usm::alloc::host})
      expect_refused<M>(q, c, 4, 3, kind, [](std::exception_ptr e) { expect_message(e, internal_error); });
}

// A y in host USM memory cannot take the scatter's atomics: every launcher refuses it for USM data;
// device and shared memory are accepted.
TEST(CscLaunchUsm, RefusesHostY) {
  sycl::queue q = gpu_queue();
  for (const launch_choice& c : all_choices<float>())
    expect_refused<memory_model::usm>(q, c, 4, 3, sycl::usm::alloc::host,
                                      [](std::exception_ptr e) { expect_message(e, host_y_error); });
  auto p = make_problem<double, std::int32_t>({3, 1, 4}, 5, 0, 2);
  for (const launch_choice& c : all_choices<double>()) {
    device_problem<double, std::int32_t, memory_model::usm> d(q, p, sycl::usm::alloc::device);
    d.run(c, 0.5, -2.0, false).wait();
    expect_matches_reference(d.y.read(), p, 0.5, -2.0, false, to_string(c));
  }
}

// Ranges the device cannot launch are refused before the beta pass, so y is not left scaled
// without its products.
TYPED_TEST(CscLaunch, RefusesRangesBeforeAnySubmission) {
  constexpr memory_model M = TypeParam::value;
  sycl::queue q = gpu_queue();
  auto nd_range = [](std::exception_ptr e) { expect_code(e, sycl::errc::nd_range); };
  for (const launch_choice& c : all_choices<float>()) {
    expect_refused<M>(q, c, -1, 3, sycl::usm::alloc::shared, nd_range);
    expect_refused<M>(q, c, std::int64_t(1) << 31, 3, sycl::usm::alloc::shared, nd_range);
    expect_refused<M>(q, c, 4, std::int64_t(1) << 31, sycl::usm::alloc::shared, nd_range);
    expect_refused<M>(q, c, 4, -5, sycl::usm::alloc::shared, nd_range);
  }
  // 67,108,857 rows of sub-groups of 32 exceed 2^31 - 1 work-items in all.
  expect_refused<M>(q, {family::subgroup, 8, 32}, 4, 67108857, sycl::usm::alloc::shared, nd_range);
}

// A device without the required sub-group size refuses the sub-group launcher before the beta pass.
TYPED_TEST(CscLaunch, RefusesMissingSubGroupSize) {
  constexpr memory_model M = TypeParam::value;
  sycl::queue q(custom_gpu([](ext::device_description& d) { d.sub_group_sizes = {8, 16}; }));
  expect_refused<M>(q, {family::subgroup, 8, 32}, 4, 3, sycl::usm::alloc::shared,
                    [](std::exception_ptr e) { expect_code(e, sycl::errc::kernel_not_supported); });
  auto p = make_problem<float, std::int64_t>({2, 0, 3}, 4, 0, 21);
  device_problem<float, std::int64_t, M> d(q, p);
  d.run({family::subgroup, 8, 16}, 2.0f, 1.0f, false).wait();
  expect_matches_reference(d.y.read(), p, 2.0f, 1.0f, false, "subgroup<8,16>");
}

}  // namespace
