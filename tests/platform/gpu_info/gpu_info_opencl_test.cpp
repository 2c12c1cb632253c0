// The device-description library on devices made from OpenCL handles, reached through dlsym as
// the sparse library reaches it: they are CPU devices, described by the machine.
#include "opencl_support.hpp"
#include "tessal/quor/gpu/device_info.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sycl/backend/opencl.hpp>
#include <sycl/sycl.hpp>

#include <algorithm>
#include <string>
#include <thread>

namespace {

namespace abi = tessal::quor::gpu::device_info_abi;

using DeviceInfoOpenCL = qs::test::cl::with_opencl;

TEST_F(DeviceInfoOpenCL, OpenCLMadeDevicesAreTheMachine) {
  const std::string path = std::string(QS_GPU_INFO_DIR) + "/" + abi::library_name;
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto arch = reinterpret_cast<abi::get_architecture_fn>(dlsym(lib, abi::get_architecture_symbol));
  auto eus = reinterpret_cast<abi::get_eu_count_fn>(dlsym(lib, abi::get_eu_count_symbol));
  auto tiles = reinterpret_cast<abi::get_tile_count_fn>(dlsym(lib, abi::get_tile_count_symbol));
  ASSERT_TRUE(arch && eus && tiles);

  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const sycl::context ctx = sycl::make_context<sycl::backend::opencl>(context.get());
  // A queue over the OpenCL queue, and one made by SYCL on the context's device.
  for (sycl::queue q : {sycl::make_queue<sycl::backend::opencl>(queue.get(), ctx), sycl::queue(ctx, ctx.get_devices()[0])}) {
    int status = 0;
    EXPECT_EQ(arch(&status, &q), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(eus(&q), cores);
    EXPECT_EQ(tiles(&q), 1);
  }
  dlclose(lib);
}

}  // namespace
