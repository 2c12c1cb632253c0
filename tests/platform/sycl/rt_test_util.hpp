#pragma once
// Helpers shared by the runtime tests.
#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <string>

namespace rt_test {

enum class schedule { normal, stress };

inline std::string schedule_name(const testing::TestParamInfo<schedule>& i) {
  return i.param == schedule::stress ? "stress" : "normal";
}

// Runs each test under the schedule it is given, restoring the previous one afterwards.
class scheduled : public testing::TestWithParam<schedule> {
 protected:
  void SetUp() override {
    was_stress_ = sycl::ext::tessal::stress_schedule();
    seed_ = sycl::detail::stress_seed();
    sycl::ext::tessal::set_stress_schedule(GetParam() == schedule::stress, seed_);
  }
  void TearDown() override { sycl::ext::tessal::set_stress_schedule(was_stress_, seed_); }

 private:
  bool was_stress_ = false;
  std::uint64_t seed_ = 1;
};

#define RT_SCHEDULES(suite) \
  INSTANTIATE_TEST_SUITE_P(, suite, testing::Values(rt_test::schedule::normal, rt_test::schedule::stress), \
                           rt_test::schedule_name)

// Expects `f` to throw sycl::exception with code `e`.
template <typename F>
void expect_errc(sycl::errc e, F&& f) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const sycl::exception& x) {
    EXPECT_EQ(x.code(), sycl::make_error_code(e)) << x.what();
  }
}

// A small emulated GPU for tests that need their own limits.
inline sycl::ext::tessal::device_description small_gpu(std::uint64_t global, std::uint64_t max_alloc) {
  sycl::ext::tessal::device_description d;
  d.name = "test GPU";
  d.architecture = 4;
  d.global_mem_size = global;
  d.max_mem_alloc_size = max_alloc;
  return d;
}

}  // namespace rt_test
