// Asynchronous errors: exceptions of host tasks and kernels reach the async handler at
// wait_and_throw or throw_asynchronous, never the submitting thread or wait().
#include <stdexcept>

#include "rt_test_util.hpp"

namespace {

struct collector {
  std::vector<std::string> messages;
  sycl::async_handler handler() {
    return [this](sycl::exception_list l) {
      for (auto& e : l) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& x) {
          messages.push_back(x.what());
        }
      }
    };
  }
};

void throw_from_host_task(sycl::queue& q, const char* what) {
  q.submit([&](sycl::handler& h) { h.host_task([what] { throw std::runtime_error(what); }); });
}

TEST(AsyncErrors, ReachTheHandlerOnlyWhenAsked) {
  collector c;
  sycl::queue q(sycl::device(), c.handler());
  throw_from_host_task(q, "host task failed");
  q.parallel_for(sycl::range<1>(100000), [](sycl::id<1> i) {
    if (i[0] == 77777) throw sycl::exception(sycl::make_error_code(sycl::errc::kernel), "kernel failed");
  });
  EXPECT_NO_THROW(q.wait());
  EXPECT_TRUE(c.messages.empty());
  q.throw_asynchronous();
  ASSERT_EQ(c.messages.size(), 2u);
  std::sort(c.messages.begin(), c.messages.end());
  EXPECT_EQ(c.messages[0], "host task failed");
  EXPECT_EQ(c.messages[1], "kernel failed");
  q.wait_and_throw();  // delivered once
  EXPECT_EQ(c.messages.size(), 2u);
}

TEST(AsyncErrors, EventWaitAndThrowAndContextHandler) {
  collector c;
  sycl::context ctx(sycl::device(), c.handler());
  sycl::queue q(ctx, sycl::device());
  auto e = q.submit([](sycl::handler& h) { h.host_task([] { throw std::logic_error("from the event"); }); });
  e.wait();
  EXPECT_TRUE(c.messages.empty());
  e.wait_and_throw();
  EXPECT_EQ(c.messages, std::vector<std::string>{"from the event"});
}

TEST(AsyncErrors, LaterCommandsStillRun) {
  collector c;
  sycl::queue q(sycl::device(), c.handler(), sycl::property::queue::in_order{});
  int* p = sycl::malloc_shared<int>(1, q);
  *p = 0;
  throw_from_host_task(q, "first");
  q.single_task([=] { *p = 5; });
  q.wait_and_throw();
  EXPECT_EQ(*p, 5);
  EXPECT_EQ(c.messages, std::vector<std::string>{"first"});
  sycl::free(p, q);
}

TEST(AsyncErrors, WithoutHandlerTheFirstIsRethrown) {
  sycl::queue q;
  throw_from_host_task(q, "nobody listens");
  q.wait();
  EXPECT_THROW(q.wait_and_throw(), std::runtime_error);
  EXPECT_NO_THROW(q.wait_and_throw());
}

TEST(AsyncErrors, UndeliveredErrorsGoToStderr) {
  testing::internal::CaptureStderr();
  {
    sycl::queue q;
    throw_from_host_task(q, "lost error");
    q.wait();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("lost error"), std::string::npos) << err;
}

}  // namespace
