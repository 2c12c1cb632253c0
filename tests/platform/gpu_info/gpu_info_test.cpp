// The device-description library, reached as the sparse library reaches it: dlopen of
// libquor_sycl_blas.so from the library folder and dlsym of the three mangled names.
#include "tessal/quor/gpu/device_info.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sycl/ext/tessal/device_description.hpp>
#include <sycl/sycl.hpp>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>

namespace {

namespace gpu = tessal::quor::gpu;
namespace abi = tessal::quor::gpu::device_info_abi;
namespace ext = sycl::ext::tessal;

static_assert(std::is_same_v<decltype(&gpu::get_architecture), abi::get_architecture_fn>);
static_assert(std::is_same_v<decltype(&gpu::get_eu_count), abi::get_eu_count_fn>);
static_assert(std::is_same_v<decltype(&gpu::get_tile_count), abi::get_tile_count_fn>);

struct facts {
  gpu::quor_gpu_arch_t architecture;
  int eu_count;
  int tile_count;
  bool operator==(const facts&) const = default;
};
void PrintTo(const facts& f, std::ostream* os) {
  *os << "{arch " << f.architecture << ", eu " << f.eu_count << ", tiles " << f.tile_count << "}";
}

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

class DeviceInfo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = std::string(QS_GPU_INFO_DIR) + "/" + abi::library_name;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << path << ": " << dlerror();
    arch = reinterpret_cast<abi::get_architecture_fn>(dlsym(handle, abi::get_architecture_symbol));
    eus = reinterpret_cast<abi::get_eu_count_fn>(dlsym(handle, abi::get_eu_count_symbol));
    tiles = reinterpret_cast<abi::get_tile_count_fn>(dlsym(handle, abi::get_tile_count_symbol));
  }
  static void TearDownTestSuite() {
    if (handle != nullptr) dlclose(handle);
    handle = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(arch, nullptr) << abi::get_architecture_symbol;
    ASSERT_NE(eus, nullptr) << abi::get_eu_count_symbol;
    ASSERT_NE(tiles, nullptr) << abi::get_tile_count_symbol;
  }

  // The three answers for a queue on `d`; the status the caller zeroed stays 0.
  static facts query(const sycl::device& d) {
    sycl::queue q(d);
    int status = 0;
    const facts f{arch(&status, &q), eus(&q), tiles(&q)};
    EXPECT_EQ(status, 0);
    return f;
  }

  static inline void* handle = nullptr;
  static inline abi::get_architecture_fn arch = nullptr;
  static inline abi::get_eu_count_fn eus = nullptr;
  static inline abi::get_tile_count_fn tiles = nullptr;
};

TEST_F(DeviceInfo, LibraryFileNameIsTheOneLoaded) { EXPECT_STREQ(QS_GPU_INFO_FILE_NAME, abi::library_name); }

// Every device the runtime lists: a GPU answers its record, the CPU the machine's figures.
TEST_F(DeviceInfo, EveryListedDevice) {
  bool saw_cpu = false, saw_gpu = false;
  for (const sycl::device& d : sycl::device::get_devices()) {
    const std::string name = d.get_info<sycl::info::device::name>();
    SCOPED_TRACE(name);
    if (d.is_cpu()) {
      saw_cpu = true;
      EXPECT_EQ(query(d), (facts{0, cores(), 1}));
    } else {
      saw_gpu = true;
      const ext::device_description& r = ext::get_description(d);
      EXPECT_GT(r.architecture, 0);
      EXPECT_EQ(query(d), (facts{r.architecture, r.eu_count, r.tile_count}));
    }
  }
  EXPECT_TRUE(saw_cpu);
  EXPECT_TRUE(saw_gpu);
}

// Devices built by the test from records of its own reach the library through the one runtime
// both share; a CPU record's own figures are ignored in favour of the machine's.
TEST_F(DeviceInfo, DevicesBuiltFromRecords) {
  struct row {
    ext::device_kind kind;
    facts record, expected;
  };
  for (const row& r : {row{ext::device_kind::gpu, {6, 37, 3}, {6, 37, 3}},
                       row{ext::device_kind::gpu, {1, 1, 1}, {1, 1, 1}},
                       row{ext::device_kind::cpu, {5, 3, 2}, {0, cores(), 1}}}) {
    ext::device_description desc;
    desc.name = "recorded device";
    desc.kind = r.kind;
    desc.architecture = r.record.architecture;
    desc.eu_count = r.record.eu_count;
    desc.tile_count = r.record.tile_count;
    EXPECT_EQ(query(ext::make_device(desc)), r.expected);
  }
}

TEST_F(DeviceInfo, NullQueue) {
  int status = 0;
  EXPECT_EQ(arch(&status, nullptr), 0);
  EXPECT_NE(status, 0);
  EXPECT_EQ(arch(nullptr, nullptr), 0);
  EXPECT_EQ(eus(nullptr), 0);
  EXPECT_EQ(tiles(nullptr), 0);
}

}  // namespace
