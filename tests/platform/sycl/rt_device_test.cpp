// Devices, platform, selectors, the catalogue and devices made from descriptions.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "rt_test_util.hpp"

namespace tessal = sycl::ext::tessal;

namespace {

bool pow2(std::uint64_t x) { return x && (x & (x - 1)) == 0; }

TEST(Catalogue, OneCpuAndAGpuPerArchitecture) {
  auto platforms = sycl::platform::get_platforms();
  ASSERT_EQ(platforms.size(), 1u);
  EXPECT_FALSE(platforms[0].get_info<sycl::info::platform::name>().empty());
  EXPECT_FALSE(platforms[0].get_info<sycl::info::platform::vendor>().empty());
  auto cpus = sycl::device::get_devices(sycl::info::device_type::cpu);
  auto gpus = sycl::device::get_devices(sycl::info::device_type::gpu);
  ASSERT_EQ(cpus.size(), 1u);
  EXPECT_EQ(sycl::device::get_devices().size(), cpus.size() + gpus.size());

  std::set<int> archs;
  bool no_fp64 = false, small_memory = false;
  for (auto& g : gpus) {
    const auto& d = tessal::get_description(g);
    archs.insert(d.architecture);
    const auto sg = g.get_info<sycl::info::device::sub_group_sizes>();
    EXPECT_EQ(sg, d.architecture < 6 ? std::vector<std::size_t>({8, 16, 32}) : std::vector<std::size_t>({16, 32}));
    const auto wg = g.get_info<sycl::info::device::max_work_group_size>();
    EXPECT_GE(wg, 256u);
    EXPECT_LE(wg, 1024u);
    EXPECT_GE(d.eu_count, 1);
    EXPECT_GE(d.tile_count, 1);
    no_fp64 |= !g.has(sycl::aspect::fp64);
    small_memory |= g.get_info<sycl::info::device::global_mem_size>() <= (1ull << 30);
  }
  for (int a = 1; a <= 7; ++a) EXPECT_TRUE(archs.count(a)) << "architecture " << a;
  EXPECT_TRUE(no_fp64);
  EXPECT_TRUE(small_memory);
}

TEST(Catalogue, InfoIsConsistent) {
  for (auto& d : sycl::device::get_devices()) {
    SCOPED_TRACE(d.get_info<sycl::info::device::name>());
    EXPECT_FALSE(d.get_info<sycl::info::device::vendor>().empty());
    EXPECT_FALSE(d.get_info<sycl::info::device::driver_version>().empty());
    EXPECT_FALSE(d.get_info<sycl::info::device::version>().empty());
    EXPECT_EQ(d.is_cpu(), d.get_info<sycl::info::device::device_type>() == sycl::info::device_type::cpu);
    EXPECT_NE(d.is_cpu(), d.is_gpu());
    EXPECT_FALSE(d.is_accelerator());
    EXPECT_EQ(d.has(sycl::aspect::cpu), d.is_cpu());
    EXPECT_EQ(d.has(sycl::aspect::gpu), d.is_gpu());
    for (auto a : {sycl::aspect::atomic64, sycl::aspect::usm_device_allocations, sycl::aspect::usm_host_allocations,
                   sycl::aspect::usm_shared_allocations})
      EXPECT_TRUE(d.has(a));
    EXPECT_EQ(d.get_backend(), sycl::backend::host);
    EXPECT_GE(d.get_info<sycl::info::device::max_compute_units>(), 1u);
    EXPECT_FALSE(d.get_info<sycl::info::device::sub_group_sizes>().empty());
    const auto wg = d.get_info<sycl::info::device::max_work_group_size>();
    const auto w3 = d.get_info<sycl::info::device::max_work_item_sizes<3>>();
    EXPECT_LE(w3[2], wg);
    EXPECT_EQ(d.get_info<sycl::info::device::max_work_item_sizes<1>>()[0], w3[2]);
    EXPECT_EQ(d.get_info<sycl::info::device::local_mem_type>(), sycl::info::local_mem_type::local);
    EXPECT_GT(d.get_info<sycl::info::device::local_mem_size>(), 0u);
    EXPECT_LE(d.get_info<sycl::info::device::max_mem_alloc_size>(), d.get_info<sycl::info::device::global_mem_size>());
    EXPECT_TRUE(pow2(d.get_info<sycl::info::device::global_mem_cache_line_size>()));
    EXPECT_GT(d.get_info<sycl::info::device::global_mem_cache_size>(), 0u);
    EXPECT_TRUE(pow2(d.get_info<sycl::info::device::mem_base_addr_align>()));
    EXPECT_GE(d.get_info<sycl::info::device::mem_base_addr_align>(), 8u);  // bits
    EXPECT_EQ(d.get_platform(), sycl::platform::get_platforms()[0]);
  }
}

TEST(Selectors, PickTheExpectedDevices) {
  sycl::device gpu(sycl::gpu_selector_v);
  EXPECT_TRUE(gpu.is_gpu());
  EXPECT_EQ(tessal::get_description(gpu).architecture, 6);
  EXPECT_TRUE(sycl::device(sycl::cpu_selector_v).is_cpu());
  EXPECT_EQ(sycl::device(sycl::default_selector_v), sycl::device());
  EXPECT_EQ(sycl::queue().get_device(), sycl::device());

  // A callable selector: the highest score wins; negative scores reject.
  auto arch3 = [](const sycl::device& d) { return d.is_gpu() && tessal::get_description(d).architecture == 3 ? 1 : -1; };
  for (auto& d : {sycl::device(arch3)}) EXPECT_EQ(tessal::get_description(d).architecture, 3);
  rt_test::expect_errc(sycl::errc::runtime, [] { sycl::device d([](const sycl::device&) { return -1; }); });
  EXPECT_TRUE(sycl::device(sycl::aspect_selector({sycl::aspect::cpu})).is_cpu());
}

TEST(Handles, CopyableComparableHashable) {
  auto devs = sycl::device::get_devices();
  std::unordered_set<sycl::device> set(devs.begin(), devs.end());
  EXPECT_EQ(set.size(), devs.size());
  sycl::device a = devs[1];
  EXPECT_EQ(a, devs[1]);
  EXPECT_NE(a, devs[0]);

  sycl::queue q1(devs[1]), q2(devs[1]);
  EXPECT_EQ(q1.get_context(), q2.get_context());  // the platform's default context
  sycl::context own(devs[1]);
  EXPECT_NE(own, q1.get_context());
  std::unordered_set<sycl::context> ctxs{own, q1.get_context(), q2.get_context()};
  EXPECT_EQ(ctxs.size(), 2u);
  EXPECT_EQ(own.get_devices(), std::vector<sycl::device>{devs[1]});
  EXPECT_EQ(own.get_platform(), devs[1].get_platform());
  EXPECT_EQ(own.get_backend(), sycl::backend::host);
  sycl::context multi(devs);
  EXPECT_EQ(multi.get_devices().size(), devs.size());
  sycl::queue q3(own, devs[1]);
  EXPECT_EQ(q3.get_context(), own);
  rt_test::expect_errc(sycl::errc::invalid, [&] { sycl::queue bad(own, devs[0]); });
}

TEST(MadeDevices, BuiltFromDescriptions) {
  tessal::device_description d;
  d.name = "test device";
  d.architecture = 5;
  d.eu_count = 3;
  d.tile_count = 2;
  d.max_work_group_size = 64;
  d.max_work_item_sizes = {16, 32, 64};
  d.sub_group_sizes = {8, 16};
  d.default_sub_group_size = 8;
  d.fp64 = false;
  d.global_mem_size = 1 << 20;
  d.max_mem_alloc_size = 1 << 19;
  sycl::device dev = tessal::make_device(d);
  EXPECT_TRUE(dev.is_gpu());
  EXPECT_EQ(dev.get_info<sycl::info::device::name>(), "test device");
  EXPECT_EQ(dev.get_info<sycl::info::device::max_compute_units>(), 3u);
  EXPECT_EQ(dev.get_info<sycl::info::device::max_work_item_sizes<3>>(), sycl::range<3>(16, 32, 64));
  EXPECT_EQ(dev.get_info<sycl::info::device::max_work_item_sizes<2>>(), sycl::range<2>(32, 64));
  EXPECT_EQ(dev.get_info<sycl::info::device::sub_group_sizes>(), (std::vector<std::size_t>{8, 16}));
  EXPECT_FALSE(dev.has(sycl::aspect::fp64));
  EXPECT_EQ(tessal::get_description(dev).tile_count, 2);
  EXPECT_EQ(dev.get_platform().get_devices(), std::vector<sycl::device>{dev});
  EXPECT_NE(dev.get_platform(), sycl::platform::get_platforms()[0]);
  // Standard selectors keep to the catalogue.
  EXPECT_NE(sycl::device(sycl::gpu_selector_v), dev);

  sycl::queue q(dev);
  int* p = sycl::malloc_shared<int>(4, q);
  q.single_task([=] { p[0] = 42; }).wait();
  EXPECT_EQ(p[0], 42);
  sycl::free(p, q);
}

TEST(MadeDevices, InvalidDescriptionsAreRefused) {
  auto with = [](auto change) {
    tessal::device_description d;
    change(d);
    return d;
  };
  const tessal::device_description bad[] = {
      with([](auto& d) { d.eu_count = 0; }),
      with([](auto& d) { d.tile_count = 0; }),
      with([](auto& d) { d.eu_count = -4; }),
      with([](auto& d) { d.sub_group_sizes = {}; }),
      with([](auto& d) { d.mem_base_addr_align = 1000; }),
  };
  for (const auto& d : bad) rt_test::expect_errc(sycl::errc::invalid, [&] { tessal::make_device(d); });
}

}  // namespace
