// The context and queue cache over OpenCL handles: contexts per cl_context, queues per
// cl_command_queue, the interop object's OpenCL path, and many threads asking at once. Every case
// makes OpenCL objects of its own and keeps them for the process (a released handle value could
// come back as another object's and find the entry of the old one).
#include "frame/context_cache.hpp"
#include "opencl_support.hpp"

#include <gtest/gtest.h>
#include <quor/omptarget_test.h>
#include <tessal/quor/sparse.hpp>

#include <sycl/backend/opencl.hpp>
#include <sycl/sycl.hpp>

#include <dlfcn.h>

#include <barrier>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

namespace gpu = tessal::quor::gpu;
namespace cl = qs::test::cl;

namespace {

constexpr auto ocl = sycl::backend::opencl;

// The library loads the OpenMP interop runtime by name; this build's, loaded first, is the one it
// finds (whatever the search path, and also where a sanitizer's dlopen hides the library's own).
const bool omptarget_loaded = dlopen(QS_TEST_LIB_DIR "/libomptarget.so", RTLD_NOW | RTLD_GLOBAL) != nullptr;

class ZorinCacheOpenCL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(omptarget_loaded) << dlerror();
    device = cl::first_device();
    if (device == nullptr) GTEST_SKIP() << "the OpenCL ICD loader finds no platform with a device";
    before = gpu::zorin_cache_state();
  }
  // Kept until the process ends.
  cl_context new_context() { return kept_contexts().emplace_back(cl::make_context(device)).get(); }
  cl_command_queue new_queue(cl_context c) { return kept_queues().emplace_back(cl::make_queue(c, device)).get(); }
  static std::vector<cl::context_ref>& kept_contexts() {
    static auto* v = new std::vector<cl::context_ref>;
    return *v;
  }
  static std::vector<cl::queue_ref>& kept_queues() {
    static auto* v = new std::vector<cl::queue_ref>;
    return *v;
  }
  std::size_t new_contexts() const { return gpu::zorin_cache_state().contexts - before.contexts; }
  std::size_t new_queues() const { return gpu::zorin_cache_state().queues - before.queues; }
  std::size_t context_builds() const { return gpu::zorin_cache_state().context_builds - before.context_builds; }
  std::size_t queue_builds() const { return gpu::zorin_cache_state().queue_builds - before.queue_builds; }

  cl_device_id device = nullptr;
  gpu::zorin_cache_statistics before{};
};

struct interop {
  explicit interop(const quor_omp_interop& d) : obj(quor_omp_interop_create(&d)) {}
  ~interop() { quor_omp_interop_destroy(obj); }
  omp_interop_t obj;
};

TEST_F(ZorinCacheOpenCL, ContextPerClContextAndDeviceKey) {
  const cl_context a = new_context(), b = new_context();
  sycl::context* ca = gpu::lookup_and_cache_zorin_context(a, nullptr, gpu::quor_gpu_backend_opencl, nullptr);
  ASSERT_NE(ca, nullptr);
  EXPECT_EQ(ca->get_backend(), ocl);
  EXPECT_EQ(*ca, sycl::make_context<ocl>(a));  // the cl_context's own context
  EXPECT_EQ(gpu::lookup_and_cache_zorin_context(a, nullptr, gpu::quor_gpu_backend_opencl, nullptr), ca);
  EXPECT_EQ(context_builds(), 1u);
  // {a, b} and {b, a} are two more keys; backend values other than 1 build through OpenCL.
  sycl::context* ab = gpu::lookup_and_cache_zorin_context(a, b, gpu::quor_gpu_backend_t(2), nullptr);
  sycl::context* ba = gpu::lookup_and_cache_zorin_context(b, a, gpu::quor_gpu_backend_t(-1), nullptr);
  EXPECT_NE(ab, ca);
  EXPECT_NE(ab, ba);
  EXPECT_EQ(*ab, *ca);
  EXPECT_EQ(*ba, sycl::make_context<ocl>(b));
  EXPECT_EQ(new_contexts(), 3u);
}

TEST_F(ZorinCacheOpenCL, QueuePerClQueueRunsWork) {
  const cl_context c = new_context();
  const cl_command_queue clq = new_queue(c);
  sycl::context ctx = *gpu::lookup_and_cache_zorin_context(c, nullptr, gpu::quor_gpu_backend_opencl, nullptr);
  sycl::queue* q = gpu::lookup_and_cache_zorin_queue(clq, gpu::quor_gpu_backend_opencl, ctx, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->get_context(), ctx);
  cl::queue_ref native(sycl::get_native<ocl>(*q));
  EXPECT_EQ(native.get(), clq);
  EXPECT_EQ(gpu::lookup_and_cache_zorin_queue(clq, gpu::quor_gpu_backend_plinth, sycl::context(), nullptr), q);
  EXPECT_EQ(queue_builds(), 1u);

  // USM of the cached context is the cl_context's shared virtual memory.
  constexpr int n = 256;
  int* v = sycl::malloc_shared<int>(n, *q);
  ASSERT_NE(v, nullptr);
  q->parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { v[i] = static_cast<int>(i[0]); }).wait();
  ASSERT_EQ(clEnqueueSVMMap(clq, CL_TRUE, CL_MAP_READ, v, n * sizeof(int), 0, nullptr, nullptr), CL_SUCCESS);
  EXPECT_EQ(std::accumulate(v, v + n, 0), n * (n - 1) / 2);
  ASSERT_EQ(clEnqueueSVMUnmap(clq, v, 0, nullptr, nullptr), CL_SUCCESS);
  clFinish(clq);
  sycl::free(v, *q);
}

// Backend kind 1, or any kind but 2, reads properties 6 and 5 and builds through OpenCL.
TEST_F(ZorinCacheOpenCL, QueueAndContextFromAnInteropObject) {
  for (std::int32_t kind : {std::int32_t(quor_omp_backend_opencl), 3, 0}) {
    SCOPED_TRACE(kind);
    const cl_context c = new_context();
    const cl_command_queue clq = new_queue(c);
    quor_omp_interop d = quor_omp_describe_opencl(clq, c);
    d.backend = kind;
    interop obj(d);
    const std::size_t contexts = new_contexts();
    sycl::queue* q = gpu::lookup_and_cache_zorin_queue_and_context(obj.obj);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(new_contexts(), contexts + 1);
    EXPECT_EQ(q->get_context(), *gpu::lookup_and_cache_zorin_context(c, nullptr, gpu::quor_gpu_backend_opencl, nullptr));
    EXPECT_EQ(cl::queue_ref(sycl::get_native<ocl>(*q)).get(), clq);
    EXPECT_EQ(gpu::lookup_and_cache_zorin_queue_and_context(obj.obj), q);
    EXPECT_EQ(gpu::lookup_and_cache_zorin_queue(clq, gpu::quor_gpu_backend_opencl, sycl::context(), nullptr), q);
  }
  // A context cached first is reused.
  const cl_context c = new_context();
  sycl::context* cached = gpu::lookup_and_cache_zorin_context(c, nullptr, gpu::quor_gpu_backend_opencl, nullptr);
  const std::size_t builds = context_builds();
  interop obj(quor_omp_describe_opencl(new_queue(c), c));
  EXPECT_EQ(gpu::lookup_and_cache_zorin_queue_and_context(obj.obj)->get_context(), *cached);
  EXPECT_EQ(context_builds(), builds);
}

TEST_F(ZorinCacheOpenCL, ManyThreadsBuildOneObjectPerKey) {
  constexpr int keys = 3, threads_per_key = 8;
  std::vector<std::unique_ptr<interop>> objs;
  for (int k = 0; k < keys; ++k) {
    const cl_context c = new_context();
    objs.push_back(std::make_unique<interop>(quor_omp_describe_opencl(new_queue(c), c)));
  }
  std::barrier start(keys * threads_per_key);
  std::vector<sycl::queue*> got(keys * threads_per_key);
  std::vector<std::thread> threads;
  for (int t = 0; t < keys * threads_per_key; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      got[t] = gpu::lookup_and_cache_zorin_queue_and_context(objs[t % keys]->obj);
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < keys * threads_per_key; ++t) EXPECT_EQ(got[t], got[t % keys]) << t;
  EXPECT_EQ(std::set<sycl::queue*>(got.begin(), got.end()).size(), std::size_t(keys));
  EXPECT_EQ(context_builds(), std::size_t(keys));
  EXPECT_EQ(queue_builds(), std::size_t(keys));
}

}  // namespace
