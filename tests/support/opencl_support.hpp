// OpenCL for tests: the first device of the ICD's first platform, owning wrappers of OpenCL
// handles, and a fixture that skips when the ICD loader finds no platform. Include this header in
// one source file per test executable (it defines the leak checker's suppressions).
#pragma once

#include <gtest/gtest.h>
#include <sycl/backend/opencl.hpp>

#include <string>
#include <utility>

// The ICD's driver keeps a few allocations for the life of the process; they are not ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libpocl.so\nleak:libOpenCL.so\n";
}

namespace qs::test::cl {

// Owns one reference to an OpenCL object.
template <class H, cl_int (*Release)(H)>
class ref {
 public:
  ref() = default;
  explicit ref(H h) : h_(h) {}
  ref(const ref&) = delete;
  ref& operator=(const ref&) = delete;
  ref(ref&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  ref& operator=(ref&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  ~ref() {
    if (h_ != nullptr) Release(h_);
  }
  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  H h_ = nullptr;
};
using context_ref = ref<cl_context, clReleaseContext>;
using queue_ref = ref<cl_command_queue, clReleaseCommandQueue>;
using mem_ref = ref<cl_mem, clReleaseMemObject>;

inline cl_uint ref_count(cl_context c) {
  cl_uint n = 0;
  clGetContextInfo(c, CL_CONTEXT_REFERENCE_COUNT, sizeof n, &n, nullptr);
  return n;
}
inline cl_uint ref_count(cl_command_queue q) {
  cl_uint n = 0;
  clGetCommandQueueInfo(q, CL_QUEUE_REFERENCE_COUNT, sizeof n, &n, nullptr);
  return n;
}
inline cl_uint ref_count(cl_mem m) {
  cl_uint n = 0;
  clGetMemObjectInfo(m, CL_MEM_REFERENCE_COUNT, sizeof n, &n, nullptr);
  return n;
}

// The first device of the first platform, or null.
inline cl_device_id first_device() {
  cl_platform_id platform = nullptr;
  cl_uint platforms = 0;
  if (clGetPlatformIDs(1, &platform, &platforms) != CL_SUCCESS || platforms == 0) return nullptr;
  cl_device_id device = nullptr;
  cl_uint devices = 0;
  if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, &devices) != CL_SUCCESS || devices == 0)
    return nullptr;
  return device;
}

inline context_ref make_context(cl_device_id device) {
  cl_int err = CL_SUCCESS;
  context_ref c(clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err));
  EXPECT_EQ(err, CL_SUCCESS);
  return c;
}

inline queue_ref make_queue(cl_context c, cl_device_id device, cl_command_queue_properties props = 0) {
  const cl_queue_properties list[] = {CL_QUEUE_PROPERTIES, props, 0};
  cl_int err = CL_SUCCESS;
  queue_ref q(clCreateCommandQueueWithProperties(c, device, list, &err));
  EXPECT_EQ(err, CL_SUCCESS);
  return q;
}

// A fixture with an OpenCL device, a context and an in-order queue on it; skips without a platform.
class with_opencl : public ::testing::Test {
 protected:
  void SetUp() override {
    device = first_device();
    if (device == nullptr) GTEST_SKIP() << "the OpenCL ICD loader finds no platform with a device";
    context = make_context(device);
    queue = make_queue(context.get(), device);
    ASSERT_TRUE(context && queue);
  }

  cl_device_id device = nullptr;
  context_ref context;
  queue_ref queue;
};

}  // namespace qs::test::cl
