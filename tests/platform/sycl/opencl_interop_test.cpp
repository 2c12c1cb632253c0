// OpenCL interop over the ICD's platform: contexts and queues over OpenCL handles and back, context
// identity, reference counts, USM as shared virtual memory, buffers over memory objects, and the
// backend checks of every conversion.
#include "opencl_support.hpp"

#include <sycl/backend/opencl.hpp>
#include <sycl/sycl.hpp>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "rt_test_util.hpp"

namespace {

namespace cl = qs::test::cl;
constexpr auto ocl = sycl::backend::opencl;
constexpr auto plinth = sycl::backend::ext_tessal_plinth;

using OpenCLInterop = cl::with_opencl;

// A worker may still hold a finished command's queue or buffer storage for a moment after the
// wait returns: the release of the native object follows soon, not at once.
template <class H>
bool released_to(H handle, cl_uint count) {
  for (int i = 0; i < 5000 && cl::ref_count(handle) != count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return cl::ref_count(handle) == count;
}

TEST_F(OpenCLInterop, ContextsOverOneClContextAreOneContext) {
  const cl_uint before = cl::ref_count(context.get());
  {
    const sycl::context a = sycl::make_context<ocl>(context.get());
    const sycl::context b = sycl::make_context<ocl>(context.get(), [](sycl::exception_list) {});
    EXPECT_EQ(a, b);
    EXPECT_EQ(cl::ref_count(context.get()), before + 1);  // retained once, for the one context
    EXPECT_EQ(a.get_backend(), ocl);
    EXPECT_EQ(a.get_platform().get_backend(), ocl);

    cl::context_ref native(sycl::get_native<ocl>(a));  // retained for the caller
    EXPECT_EQ(native.get(), context.get());
    EXPECT_EQ(cl::ref_count(context.get()), before + 2);

    // One CPU device with the host's figures, reached only through the context.
    ASSERT_EQ(a.get_devices().size(), 1u);
    const sycl::device d = a.get_devices()[0];
    EXPECT_TRUE(d.is_cpu());
    EXPECT_EQ(d.get_backend(), ocl);
    EXPECT_EQ(d.get_info<sycl::info::device::max_compute_units>(),
              sycl::device(sycl::cpu_selector_v).get_info<sycl::info::device::max_compute_units>());
    EXPECT_EQ(sycl::get_native<ocl>(d), device);
    cl_platform_id platform = nullptr;
    clGetDeviceInfo(device, CL_DEVICE_PLATFORM, sizeof platform, &platform, nullptr);
    EXPECT_EQ(sycl::get_native<ocl>(d.get_platform()), platform);
    EXPECT_EQ(d.get_platform().get_devices(), std::vector<sycl::device>{d});
    for (const sycl::platform& p : sycl::platform::get_platforms()) EXPECT_NE(p, d.get_platform());
    const auto listed = sycl::device::get_devices();
    EXPECT_EQ(std::find(listed.begin(), listed.end(), d), listed.end());
    EXPECT_NE(sycl::device(sycl::default_selector_v), d);
  }
  EXPECT_EQ(cl::ref_count(context.get()), before);  // released with the SYCL context
}

TEST_F(OpenCLInterop, QueueRoundTripAndBackendsOfItsEvents) {
  const sycl::context ctx = sycl::make_context<ocl>(context.get());
  const cl_uint before = cl::ref_count(queue.get());
  sycl::event done;
  {
    sycl::queue q = sycl::make_queue<ocl>(queue.get(), ctx);
    EXPECT_EQ(cl::ref_count(queue.get()), before + 1);
    EXPECT_EQ(q.get_context(), ctx);
    EXPECT_EQ(q.get_device(), ctx.get_devices()[0]);
    EXPECT_EQ(q.get_backend(), ocl);
    EXPECT_TRUE(q.is_in_order());
    cl::queue_ref back(sycl::get_native<ocl>(q));
    EXPECT_EQ(back.get(), queue.get());

    int* x = sycl::malloc_shared<int>(1, q);
    done = q.single_task([=] { *x = 42; });
    done.wait();
    EXPECT_EQ(*x, 42);
    sycl::free(x, q);
  }
  EXPECT_TRUE(released_to(queue.get(), before));
  // The event keeps its backend after its queue is gone; a plinth conversion refuses it.
  EXPECT_EQ(done.get_backend(), ocl);
  try {
    (void)sycl::get_native<plinth>(done);
    ADD_FAILURE() << "no exception";
  } catch (const sycl::exception& e) {
    EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::backend_mismatch));
    EXPECT_STREQ(e.what(), "Backends mismatch");
  }

  // An out-of-order OpenCL queue gives an out-of-order SYCL queue; one of another context is refused.
  cl::queue_ref ooo = cl::make_queue(context.get(), device, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE);
  EXPECT_FALSE(sycl::make_queue<ocl>(ooo.get(), ctx).is_in_order());
  cl::context_ref other = cl::make_context(device);
  cl::queue_ref foreign = cl::make_queue(other.get(), device);
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::make_queue<ocl>(foreign.get(), ctx); });
}

TEST_F(OpenCLInterop, EveryConversionChecksTheBackend) {
  const sycl::context ctx = sycl::make_context<ocl>(context.get());
  sycl::queue q(ctx, ctx.get_devices()[0]);
  sycl::queue host_q;
  auto mismatch = [](auto&& f) { rt_test::expect_errc(sycl::errc::backend_mismatch, f); };
  mismatch([&] { (void)sycl::get_native<plinth>(ctx); });
  mismatch([&] { (void)sycl::get_native<plinth>(ctx.get_devices()[0]); });
  mismatch([&] { (void)sycl::get_native<plinth>(ctx.get_platform()); });
  mismatch([&] { (void)sycl::get_native<plinth>(q); });
  mismatch([&] { (void)sycl::get_native<plinth>(q.single_task([] {})); });
  mismatch([&] { (void)sycl::get_native<ocl>(host_q.get_context()); });
  mismatch([&] { (void)sycl::get_native<ocl>(host_q.get_device()); });
  mismatch([&] { (void)sycl::get_native<ocl>(host_q.get_device().get_platform()); });
  mismatch([&] { (void)sycl::get_native<ocl>(host_q); });
  mismatch([&] { sycl::make_queue<ocl>(queue.get(), host_q.get_context()); });
  sycl::buffer<int> plain(sycl::range<1>(4));
  mismatch([&] { (void)sycl::get_native<ocl>(plain); });
  mismatch([&] { sycl::ext::tessal::plinth::make_queue(ctx, q.get_device(), nullptr, false, true); });
  q.wait();
}

// USM of an OpenCL context is shared virtual memory: OpenCL maps and unmaps it, and kernels of
// the SYCL queue and OpenCL commands see each other's writes.
TEST_F(OpenCLInterop, UsmIsSharedVirtualMemory) {
  const sycl::context ctx = sycl::make_context<ocl>(context.get());
  sycl::queue q = sycl::make_queue<ocl>(queue.get(), ctx);
  constexpr int n = 1000;
  for (std::size_t align : {std::size_t(0), std::size_t(64), std::size_t(4096)}) {
    SCOPED_TRACE(align);
    auto* p = static_cast<int*>(sycl::aligned_alloc_shared(align, n * sizeof(int), q));
    ASSERT_NE(p, nullptr);
    if (align != 0) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
    }
    EXPECT_EQ(sycl::get_pointer_type(p, ctx), sycl::usm::alloc::shared);
    q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { p[i] = static_cast<int>(i[0]); }).wait();

    ASSERT_EQ(clEnqueueSVMMap(queue.get(), CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, p, n * sizeof(int), 0, nullptr,
                              nullptr),
              CL_SUCCESS);
    for (int i = 0; i < n; ++i) ASSERT_EQ(p[i], i);
    std::fill(p + 100, p + 200, -1);
    ASSERT_EQ(clEnqueueSVMUnmap(queue.get(), p, 0, nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(clFinish(queue.get()), CL_SUCCESS);

    int* sum = sycl::malloc_shared<int>(1, q);
    q.single_task([=] { *sum = std::accumulate(p, p + n, 0); }).wait();
    EXPECT_EQ(*sum, n * (n - 1) / 2 - (100 + 199) * 100 / 2 - 100);
    sycl::free(sum, ctx);
    sycl::free(p, ctx);
    EXPECT_EQ(sycl::get_pointer_type(p, ctx), sycl::usm::alloc::unknown);
  }
}

// A buffer over a memory object on host memory: a kernel writes it, a host task reads what the
// kernel wrote, and the host memory holds the result.
TEST_F(OpenCLInterop, BufferOverHostMemorySeenByKernelAndHostTask) {
  const sycl::context ctx = sycl::make_context<ocl>(context.get());
  sycl::queue q = sycl::make_queue<ocl>(queue.get(), ctx);
  std::vector<int> host(512);
  std::iota(host.begin(), host.end(), 0);
  cl_int err = CL_SUCCESS;
  cl::mem_ref mem(clCreateBuffer(context.get(), CL_MEM_USE_HOST_PTR | CL_MEM_READ_WRITE, host.size() * sizeof(int),
                                 host.data(), &err));
  ASSERT_EQ(err, CL_SUCCESS);
  long seen = 0;
  {
    sycl::buffer<int> b = sycl::make_buffer<ocl, int>(mem.get(), ctx, q.single_task([] {}));
    EXPECT_GT(cl::ref_count(mem.get()), 1u);  // retained (the driver may count the mapping too)
    EXPECT_EQ(b.size(), host.size());
    const std::vector<cl_mem> natives = sycl::get_native<ocl>(b);
    ASSERT_EQ(natives.size(), 1u);
    EXPECT_EQ(natives[0], mem.get());
    clReleaseMemObject(natives[0]);

    q.submit([&](sycl::handler& h) {
      sycl::accessor a(b, h, sycl::read_write);
      h.parallel_for(sycl::range<1>(b.size()), [=](sycl::id<1> i) { a[i] *= 2; });
    });
    q.submit([&](sycl::handler& h) {
      sycl::accessor a(b, h, sycl::read_only);
      h.host_task([=, &seen] { seen = std::accumulate(a.begin(), a.end(), 0L); });
    });
    // A catalogue queue reaches the same memory.
    sycl::queue cpu(sycl::cpu_selector_v);
    cpu.submit([&](sycl::handler& h) {
      sycl::accessor a(b, h, sycl::read_write);
      h.single_task([=] { a[0] = -5; });
    });
  }
  EXPECT_EQ(seen, 511L * 512);
  EXPECT_EQ(host[0], -5);
  for (std::size_t i = 1; i < host.size(); ++i) ASSERT_EQ(host[i], 2 * static_cast<int>(i));
  EXPECT_TRUE(released_to(mem.get(), 1u));  // released with the buffer
}

TEST_F(OpenCLInterop, BufferRefusesForeignOrIllSizedMemory) {
  const sycl::context ctx = sycl::make_context<ocl>(context.get());
  cl::context_ref other = cl::make_context(device);
  cl_int err = CL_SUCCESS;
  cl::mem_ref foreign(clCreateBuffer(other.get(), CL_MEM_READ_WRITE, 64, nullptr, &err));
  cl::mem_ref odd(clCreateBuffer(context.get(), CL_MEM_READ_WRITE, 10, nullptr, &err));
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::make_buffer<ocl, int>(foreign.get(), ctx); });
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::make_buffer<ocl, int>(odd.get(), ctx); });
  EXPECT_EQ((sycl::make_buffer<ocl, char>(odd.get(), ctx).size()), 10u);
  EXPECT_EQ(cl::ref_count(odd.get()), 1u);
  EXPECT_EQ(cl::ref_count(foreign.get()), 1u);
}

// A SYCL context made over the OpenCL device has a cl_context of its own, and its USM is that
// context's shared virtual memory too.
TEST_F(OpenCLInterop, SyclContextsOverTheDeviceGetTheirOwnClContext) {
  const sycl::device d = sycl::make_context<ocl>(context.get()).get_devices()[0];
  for (const sycl::context& ctx : {sycl::context(d), sycl::queue(d).get_context()}) {
    EXPECT_EQ(ctx.get_backend(), ocl);
    cl::context_ref native(sycl::get_native<ocl>(ctx));
    EXPECT_NE(native.get(), context.get());
    EXPECT_EQ(sycl::make_context<ocl>(native.get()), ctx);
    sycl::queue q(ctx, d);
    cl::queue_ref nq(sycl::get_native<ocl>(q));  // made on first request
    EXPECT_EQ(cl::queue_ref(sycl::get_native<ocl>(q)).get(), nq.get());
    int* p = sycl::malloc_device<int>(16, q);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(clEnqueueSVMMap(nq.get(), CL_TRUE, CL_MAP_WRITE, p, 16 * sizeof(int), 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(clEnqueueSVMUnmap(nq.get(), p, 0, nullptr, nullptr), CL_SUCCESS);
    clFinish(nq.get());
    sycl::free(p, ctx);
  }
}

}  // namespace
