// The device catalogue: the host CPU and one emulated GPU per architecture code, plus devices made
// from description records at run time.
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "device_impl.hpp"
#include <sycl/ext/tessal/platform.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {
namespace {

using ext::tessal::device_description;
using ext::tessal::device_kind;

constexpr std::uint64_t GiB = 1ull << 30;
constexpr std::uint64_t MiB = 1ull << 20;

device_description cpu_description() {
  device_description d;
  d.name = "Tessal Host CPU";
  d.kind = device_kind::cpu;
  d.architecture = 0;
  d.eu_count = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  d.tile_count = 1;
  d.threads_per_eu = 1;
  d.max_work_group_size = 1024;
  d.max_work_item_sizes = {1024, 1024, 1024};
  d.sub_group_sizes = {4, 8, 16, 32};
  d.default_sub_group_size = 16;
  d.local_mem_size = 256 * 1024;
  struct sysinfo si {};
  const std::uint64_t phys = sysinfo(&si) == 0 ? std::uint64_t(si.totalram) * si.mem_unit : 16 * GiB;
  d.global_mem_size = phys;
  d.max_mem_alloc_size = phys / 2;
  d.global_mem_cache_line_size = 64;
  d.global_mem_cache_size = 32 * MiB;
  return d;
}

device_description gpu(std::string name, int arch, int eus, int tiles, std::size_t wg, std::uint64_t mem) {
  device_description d;
  d.name = std::move(name);
  d.kind = device_kind::gpu;
  d.architecture = arch;
  d.eu_count = eus;
  d.tile_count = tiles;
  d.threads_per_eu = arch >= 6 ? 8 : 7;
  d.max_work_group_size = wg;
  d.max_work_item_sizes = {wg, wg, wg};
  d.sub_group_sizes = arch < 6 ? std::vector<std::size_t>{8, 16, 32} : std::vector<std::size_t>{16, 32};
  d.default_sub_group_size = arch < 6 ? 8 : 16;
  d.local_mem_size = 64 * 1024;
  d.global_mem_size = mem;
  d.max_mem_alloc_size = std::min<std::uint64_t>(mem / 2, 4 * GiB);
  d.global_mem_cache_line_size = 64;
  d.global_mem_cache_size = arch >= 6 ? 16 * MiB : 2 * MiB;
  d.mem_base_addr_align = 1024;
  return d;
}

std::vector<device_description> catalogue() {
  std::vector<device_description> v;
  v.push_back(cpu_description());
  v.push_back(gpu("Tessal Emulated GPU A1 (24 EU)", 1, 24, 1, 256, 4 * GiB));
  v.push_back(gpu("Tessal Emulated GPU A2 (24 EU)", 2, 24, 1, 256, 4 * GiB));
  v.push_back(gpu("Tessal Emulated GPU A3 (48 EU)", 3, 48, 1, 512, 4 * GiB));
  v.push_back(gpu("Tessal Emulated GPU A4 (96 EU)", 4, 96, 1, 512, 8 * GiB));
  v.push_back(gpu("Tessal Emulated GPU A5 (128 EU)", 5, 128, 1, 1024, 8 * GiB));
  v.push_back(gpu("Tessal Emulated GPU A6 (512 EU)", 6, 512, 1, 1024, 16 * GiB));
  v.push_back(gpu("Tessal Emulated GPU A7 (1024 EU, 2 tiles)", 7, 1024, 2, 1024, 64 * GiB));
  auto no_fp64 = gpu("Tessal Emulated GPU A3 (32 EU, no fp64)", 3, 32, 1, 512, 2 * GiB);
  no_fp64.fp64 = false;
  v.push_back(no_fp64);
  v.push_back(gpu("Tessal Emulated GPU A4 (16 EU, small memory)", 4, 16, 1, 256, 256 * MiB));
  return v;
}

struct registry {
  std::mutex m;
  std::shared_ptr<platform_impl> host;
  std::vector<std::shared_ptr<platform_impl>> made;
};

registry& reg() {
  // Never destroyed: workers may still reach devices while the process exits.
  static registry* r = [] {
    auto* r = new registry;
    r->host = std::make_shared<platform_impl>();
    r->host->name = "Tessal Host Runtime";
    r->host->vendor = "Tessal";
    for (auto& d : catalogue()) r->host->devices.push_back(std::make_shared<device_impl>(d, r->host));
    return r;
  }();
  return *r;
}

void validate(const device_description& d) {
  auto bad = [](const char* what) { throw exception(make_error_code(errc::invalid), what); };
  if (d.eu_count < 1) bad("A device needs at least one EU.");
  if (d.tile_count < 1) bad("A device needs at least one tile.");
  if (d.threads_per_eu < 1) bad("A device needs at least one thread per EU.");
  if (d.sub_group_sizes.empty()) bad("A device needs at least one sub-group size.");
  if (std::find(d.sub_group_sizes.begin(), d.sub_group_sizes.end(), d.default_sub_group_size) ==
      d.sub_group_sizes.end())
    bad("The default sub-group size must be one of the device's sub-group sizes.");
  if (d.max_work_group_size == 0) bad("The maximum work-group size must be positive.");
  if (d.mem_base_addr_align == 0 || (d.mem_base_addr_align & (d.mem_base_addr_align - 1)) != 0)
    bad("The base address alignment must be a power of two.");
  if (d.max_mem_alloc_size > d.global_mem_size) bad("The maximum allocation exceeds the global memory.");
}

}  // namespace

const std::shared_ptr<platform_impl>& host_platform() { return reg().host; }

std::vector<std::shared_ptr<platform_impl>> all_platforms() {
  auto& r = reg();
  std::lock_guard l(r.m);
  std::vector<std::shared_ptr<platform_impl>> v{r.host};
  v.insert(v.end(), r.made.begin(), r.made.end());
  return v;
}

const std::shared_ptr<device_impl>& default_device() {
  static const std::shared_ptr<device_impl> d =
      impl_of(select_device([](const device& x) { return default_selector_v(x); }));
  return d;
}

}  // namespace detail

namespace ext::tessal {

device make_device(const device_description& d) {
  detail::validate(d);
  auto p = std::make_shared<detail::platform_impl>();
  p->name = "Tessal Host Runtime (" + d.name + ")";
  p->vendor = "Tessal";
  auto dev = std::make_shared<detail::device_impl>(d, p);
  p->devices.push_back(dev);
  auto& r = detail::reg();
  std::lock_guard l(r.m);
  r.made.push_back(p);
  return detail::impl_access::make<device>(dev);
}

const device_description& get_description(const device& d) { return detail::impl_of(d)->desc; }

}  // namespace ext::tessal
}  // namespace _V1
}  // namespace sycl
