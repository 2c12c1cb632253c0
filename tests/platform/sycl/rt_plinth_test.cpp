// plinth, the runtime's driver API: native handles of SYCL objects and back, native contexts and
// queues made by the driver API, context identity and shared USM, ownership and refused handles.
#include <gtest/gtest.h>

#include <sycl/sycl.hpp>

#include <atomic>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "rt_test_util.hpp"

namespace {

namespace plinth = sycl::ext::tessal::plinth;
constexpr auto be = sycl::backend::ext_tessal_plinth;

// The default GPU of the catalogue.
sycl::device gpu() { return sycl::device(sycl::gpu_selector_v); }

TEST(PlinthBackend, EveryRuntimeObjectReportsIt) {
  static_assert(sycl::backend::host == be && sycl::backend::ext_tessal_host == be);
  static_assert(static_cast<int>(sycl::backend::opencl) == 1);
  EXPECT_EQ(sycl::event().get_backend(), be);
  for (const sycl::device& d : sycl::device::get_devices()) {
    SCOPED_TRACE(d.get_info<sycl::info::device::name>());
    sycl::queue q(d);
    EXPECT_EQ(d.get_backend(), be);
    EXPECT_EQ(d.get_platform().get_backend(), be);
    EXPECT_EQ(q.get_context().get_backend(), be);
    EXPECT_EQ(q.get_backend(), be);
    EXPECT_EQ(q.single_task([] {}).get_backend(), be);
  }
  EXPECT_EQ(sycl::ext::tessal::make_device(rt_test::small_gpu(1 << 20, 1 << 20)).get_backend(), be);
}

TEST(PlinthRoundTrip, PlatformDeviceAndContext) {
  for (const sycl::device& d : sycl::device::get_devices()) {
    const sycl::platform p = d.get_platform();
    const plinth::driver_handle drv = sycl::get_native<be>(p);
    EXPECT_EQ(plinth::make_platform(drv), p);
    EXPECT_EQ(plinth::make_device(p, sycl::get_native<be>(d)), d);
  }
  // A device made from a description has a driver of its own, which does not hold the catalogue's devices.
  const sycl::device own = sycl::ext::tessal::make_device(rt_test::small_gpu(1 << 20, 1 << 20));
  const sycl::platform own_p = plinth::make_platform(sycl::get_native<be>(own.get_platform()));
  EXPECT_EQ(plinth::make_device(own_p, sycl::get_native<be>(own)), own);
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::make_device(own_p, sycl::get_native<be>(gpu())); });

  // Any SYCL context made over a context's native handle is that context, USM included.
  sycl::context ctx(gpu());
  const plinth::context_handle native = sycl::get_native<be>(ctx);
  const sycl::context again = plinth::make_context({gpu()}, native, true);
  EXPECT_EQ(again, ctx);
  EXPECT_EQ(sycl::get_native<be>(again), native);
  int* p = sycl::malloc_shared<int>(4, gpu(), ctx);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sycl::get_pointer_type(p, again), sycl::usm::alloc::shared);
  sycl::free(p, again);
  EXPECT_EQ(sycl::get_pointer_type(p, ctx), sycl::usm::alloc::unknown);
}

TEST(PlinthRoundTrip, QueuesAndEvents) {
  sycl::queue q(gpu());
  const plinth::queue_handle h = sycl::get_native<be>(q);
  ASSERT_TRUE(std::holds_alternative<plinth::command_queue_handle>(h));
  EXPECT_EQ(sycl::get_native<be>(q), h);  // the same handle every time
  const sycl::queue over = plinth::make_queue(q.get_context(), q.get_device(),
                                              std::get<plinth::command_queue_handle>(h), false, true);
  EXPECT_EQ(sycl::get_native<be>(over), h);
  EXPECT_EQ(over.get_context(), q.get_context());

  const sycl::event a = q.single_task([] {}), b = q.single_task([] {});
  EXPECT_NE(sycl::get_native<be>(a), nullptr);
  EXPECT_NE(sycl::get_native<be>(a), sycl::get_native<be>(b));
  EXPECT_EQ(sycl::get_native<be>(sycl::event()), nullptr);  // stands for no command
  q.wait();
}

// A fresh native context over two devices, with a command queue and an immediate list on each.
class PlinthDriver : public rt_test::scheduled {
 protected:
  void SetUp() override {
    rt_test::scheduled::SetUp();
    cpu = sycl::device(sycl::cpu_selector_v);
    drv = sycl::get_native<be>(cpu.get_platform());
    native = plinth::create_context(drv, {sycl::get_native<be>(gpu()), sycl::get_native<be>(cpu)});
  }
  void TearDown() override {
    if (native != nullptr) plinth::destroy_context(native);
    rt_test::scheduled::TearDown();
  }
  sycl::device cpu;
  plinth::driver_handle drv = nullptr;
  plinth::context_handle native = nullptr;
};

TEST_P(PlinthDriver, QueuesRunOnTheirNativeDevice) {
  const sycl::context ctx = plinth::make_context({gpu()}, native, true);
  EXPECT_EQ(ctx.get_devices(), (std::vector<sycl::device>{gpu(), cpu}));
  for (const sycl::device& d : {gpu(), cpu})
    for (bool immediate : {false, true}) {
      SCOPED_TRACE(d.get_info<sycl::info::device::name>() + (immediate ? " immediate" : " queue"));
      void* h = immediate ? static_cast<void*>(plinth::create_immediate_command_list(native, sycl::get_native<be>(d)))
                          : static_cast<void*>(plinth::create_command_queue(native, sycl::get_native<be>(d)));
      // The device argument names a device of the context; the native queue decides where work runs.
      sycl::queue q = plinth::make_queue(ctx, gpu(), h, immediate, true);
      EXPECT_EQ(q.get_device(), d);
      EXPECT_EQ(q.get_context(), ctx);
      const plinth::queue_handle back = sycl::get_native<be>(q);
      EXPECT_EQ(back.index(), immediate ? 1u : 0u);
      std::visit([&](auto x) { EXPECT_EQ(static_cast<void*>(x), h); }, back);

      sycl::ext::tessal::launch_log log;
      int* out = sycl::malloc_shared<int>(64, q);
      q.parallel_for(sycl::range<1>(64), [=](sycl::id<1> i) { out[i] = static_cast<int>(i[0]) * 3; }).wait();
      for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], 3 * i);
      ASSERT_EQ(log.kernels().size(), 1u);
      EXPECT_EQ(log.kernels()[0].device, d);
      sycl::free(out, ctx);
      if (immediate) plinth::destroy_command_list(static_cast<plinth::command_list_handle>(h));
      else plinth::destroy_command_queue(static_cast<plinth::command_queue_handle>(h));
    }
}

TEST_P(PlinthDriver, ContextsOverOneNativeContextShareUsm) {
  const sycl::context a = plinth::make_context({gpu()}, native, true);
  const sycl::context b = plinth::make_context({cpu}, native, true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<sycl::context>()(a), std::hash<sycl::context>()(b));
  EXPECT_NE(a, sycl::context(gpu()));
  void* p = sycl::malloc_device(256, gpu(), a);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sycl::get_pointer_type(p, b), sycl::usm::alloc::device);
  EXPECT_EQ(sycl::get_pointer_device(p, b), gpu());
  sycl::free(p, b);
  EXPECT_EQ(sycl::get_pointer_type(p, a), sycl::usm::alloc::unknown);
  // A device outside the native context is refused.
  rt_test::expect_errc(sycl::errc::invalid, [&] {
    plinth::make_context({sycl::device::get_devices(sycl::info::device_type::gpu).back()}, native, true);
  });
}

TEST_P(PlinthDriver, OwnershipPassesToSyclObjectsWithoutKeepOwnership) {
  plinth::command_queue_handle kept = plinth::create_command_queue(native, sycl::get_native<be>(cpu));
  plinth::command_queue_handle given = plinth::create_command_queue(native, sycl::get_native<be>(cpu));
  sycl::context ctx = plinth::make_context({cpu}, native, false);
  sycl::queue q_kept = plinth::make_queue(ctx, cpu, kept, false, true);
  sycl::queue q_given = plinth::make_queue(ctx, cpu, given, false, false);
  // The caller still owns what it kept, and no longer what it gave.
  plinth::destroy_command_queue(kept);
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::destroy_command_queue(given); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::destroy_context(native); });
  native = nullptr;
  // A queue whose native queue was destroyed by its owner keeps working; the handle is gone.
  int* x = sycl::malloc_shared<int>(1, q_kept);
  q_kept.single_task([=] { *x = 7; }).wait();
  EXPECT_EQ(*x, 7);
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::make_queue(ctx, cpu, kept, false, true); });
  // The given queue lives while its SYCL queue does.
  EXPECT_EQ(std::get<plinth::command_queue_handle>(sycl::get_native<be>(plinth::make_queue(ctx, cpu, given, false, true))),
            given);
  sycl::free(x, ctx);
}

TEST_P(PlinthDriver, RefusesUnknownAndDestroyedHandles) {
  int junk = 0;
  auto* bogus = reinterpret_cast<void*>(&junk);
  const sycl::context ctx = plinth::make_context({cpu}, native, true);
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::make_platform(static_cast<plinth::driver_handle>(bogus)); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::create_context(static_cast<plinth::driver_handle>(bogus)); });
  rt_test::expect_errc(sycl::errc::invalid, [&] {
    plinth::make_device(cpu.get_platform(), static_cast<plinth::device_handle>(bogus));
  });
  rt_test::expect_errc(sycl::errc::invalid, [&] {
    plinth::make_context({cpu}, static_cast<plinth::context_handle>(bogus), true);
  });
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::make_queue(ctx, cpu, bogus, false, true); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::make_queue(ctx, gpu(), bogus, false, true); });

  // A device the native context lacks; destroying with the wrong kind, twice, or a foreign handle.
  const sycl::device other = sycl::device::get_devices(sycl::info::device_type::gpu).back();
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::create_command_queue(native, sycl::get_native<be>(other)); });
  plinth::command_list_handle list = plinth::create_immediate_command_list(native, sycl::get_native<be>(cpu));
  rt_test::expect_errc(sycl::errc::invalid, [&] {
    plinth::destroy_command_queue(reinterpret_cast<plinth::command_queue_handle>(list));
  });
  plinth::destroy_command_list(list);
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::destroy_command_list(list); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { plinth::make_queue(ctx, cpu, list, true, true); });
  rt_test::expect_errc(sycl::errc::invalid, [&] {
    plinth::destroy_context(sycl::get_native<be>(sycl::context(cpu)));  // the SYCL objects own it
  });
}

// Many threads asking for the native queue of one SYCL queue get one handle.
TEST_P(PlinthDriver, NativeQueueOfASyclQueueIsMadeOnce) {
  sycl::queue q(cpu);
  std::vector<std::thread> threads;
  std::vector<plinth::queue_handle> seen(8);
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      seen[t] = sycl::get_native<be>(q);
      plinth::make_queue(q.get_context(), cpu, std::get<0>(seen[t]), false, true).single_task([] {}).wait();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<plinth::queue_handle>(seen.begin(), seen.end()).size(), 1u);
}

RT_SCHEDULES(PlinthDriver);

}  // namespace
