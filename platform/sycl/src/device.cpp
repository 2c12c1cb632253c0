// platform, device and context: queries and selection.
#include <algorithm>

#include "device_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {

bool device_impl::reserve(std::uint64_t bytes) {
  std::uint64_t cur = used.load(std::memory_order_relaxed);
  do {
    if (bytes > desc.global_mem_size || cur > desc.global_mem_size - bytes) return false;
  } while (!used.compare_exchange_weak(cur, cur + bytes, std::memory_order_relaxed));
  return true;
}

bool device_impl::take_fault(std::atomic<int>& counter) {
  int n = counter.load(std::memory_order_relaxed);
  while (n > 0)
    if (counter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
  return false;
}

std::shared_ptr<context_impl> platform_impl::default_context() {
  std::lock_guard l(m_);
  if (!default_) default_ = new_context(devices, async_handler());
  return default_;
}

context_impl::context_impl(std::vector<std::shared_ptr<device_impl>> d, async_handler h)
    : devices(std::move(d)), handler(std::move(h)) {
  if (devices.empty()) throw exception(make_error_code(errc::invalid), "A context needs at least one device.");
  platform = devices.front()->platform;
  for (auto& x : devices)
    if (x->platform != platform)
      throw exception(make_error_code(errc::invalid), "The devices of a context must share one platform.");
}

std::shared_ptr<context_impl> new_context(std::vector<std::shared_ptr<device_impl>> d, async_handler h) {
  auto c = std::make_shared<context_impl>(std::move(d), std::move(h));
  if (c->platform->native.be == backend::opencl) adopt_opencl_devices(c);
  return c;
}

bool context_impl::contains(const device_impl* d) const {
  return std::any_of(devices.begin(), devices.end(), [d](const auto& x) { return x.get() == d; });
}

device select_device(const std::function<int(const device&)>& selector) {
  device best = impl_access::make<device>(host_platform()->devices.front());
  int best_score = -1;
  for (auto& p : all_platforms())
    for (auto& d : p->devices) {
      device dev = impl_access::make<device>(d);
      const int s = selector(dev);
      if (s >= 0 && s > best_score) {
        best = dev;
        best_score = s;
      }
    }
  if (best_score < 0) throw exception(make_error_code(errc::runtime), "No device satisfies the selector.");
  return best;
}

}  // namespace detail

using detail::impl_of;

// Only catalogue devices are candidates of the standard selectors; devices made at run time are
// reached through their own handles.
static bool in_catalogue(const device& d) { return impl_of(d)->platform == detail::host_platform(); }

int gpu_selector_v(const device& d) {
  if (!d.is_gpu() || !in_catalogue(d)) return -1;
  return impl_of(d)->desc.architecture == 6 ? 1000 : 100 + impl_of(d)->desc.architecture;
}
int cpu_selector_v(const device& d) { return d.is_cpu() && in_catalogue(d) ? 1000 : -1; }
int accelerator_selector_v(const device&) { return -1; }
int default_selector_v(const device& d) {
  if (!in_catalogue(d)) return -1;
  return d.is_gpu() ? gpu_selector_v(d) : 500;
}

// platform
platform::platform() : impl_(detail::default_device()->platform) {}
backend platform::get_backend() const noexcept { return impl_->native.be; }
std::vector<device> platform::get_devices(info::device_type t) const {
  std::vector<device> v;
  for (auto& d : impl_->devices) {
    device dev = detail::impl_access::make<device>(d);
    const bool cpu = d->desc.kind == ext::tessal::device_kind::cpu;
    if (t == info::device_type::all || (t == info::device_type::cpu && cpu) ||
        (t == info::device_type::gpu && !cpu) || (t == info::device_type::automatic && dev == device()))
      v.push_back(dev);
  }
  return v;
}
bool platform::has(aspect a) const {
  auto devs = get_devices();
  return std::all_of(devs.begin(), devs.end(), [a](const device& d) { return d.has(a); });
}
std::vector<platform> platform::get_platforms() { return {detail::impl_access::make<platform>(detail::host_platform())}; }
template <> std::string platform::get_info<info::platform::name>() const { return impl_->name; }
template <> std::string platform::get_info<info::platform::vendor>() const { return impl_->vendor; }
template <> std::string platform::get_info<info::platform::version>() const { return "SYCL 2020 (host) 1.0"; }
template <> std::string platform::get_info<info::platform::profile>() const { return "FULL_PROFILE"; }

// device
device::device() : impl_(detail::default_device()) {}
bool device::is_cpu() const { return impl_->desc.kind == ext::tessal::device_kind::cpu; }
bool device::is_gpu() const { return impl_->desc.kind == ext::tessal::device_kind::gpu; }
bool device::is_accelerator() const { return false; }
backend device::get_backend() const noexcept { return impl_->native.be; }
platform device::get_platform() const { return detail::impl_access::make<platform>(impl_->platform); }
std::vector<device> device::get_devices(info::device_type t) { return detail::impl_access::make<platform>(detail::host_platform()).get_devices(t); }

bool device::has(aspect a) const {
  switch (a) {
    case aspect::cpu: return is_cpu();
    case aspect::gpu: return is_gpu();
    case aspect::fp64: return impl_->desc.fp64;
    case aspect::atomic64:
    case aspect::queue_profiling:
    case aspect::usm_device_allocations:
    case aspect::usm_host_allocations:
    case aspect::usm_shared_allocations:
    case aspect::usm_atomic_host_allocations:
    case aspect::usm_atomic_shared_allocations:
    case aspect::host_debuggable: return true;
    case aspect::emulated: return is_gpu();
    default: return false;
  }
}

#define QS_DEVICE_GET(desc_t, expr) \
  template <> typename info::device::desc_t::return_type device::get_info<info::device::desc_t>() const { \
    const auto& d = impl_->desc;                                                                     \
    (void)d;                                                                                         \
    return expr;                                                                                     \
  }
QS_DEVICE_GET(device_type, is_cpu() ? info::device_type::cpu : info::device_type::gpu)
QS_DEVICE_GET(vendor_id, 0x7e55u)
QS_DEVICE_GET(max_compute_units, static_cast<std::uint32_t>(d.eu_count))
QS_DEVICE_GET(max_work_item_dimensions, 3u)
QS_DEVICE_GET(max_work_group_size, d.max_work_group_size)
QS_DEVICE_GET(max_num_sub_groups,
              static_cast<std::uint32_t>(d.max_work_group_size /
                                         *std::min_element(d.sub_group_sizes.begin(), d.sub_group_sizes.end())))
QS_DEVICE_GET(sub_group_sizes, d.sub_group_sizes)
QS_DEVICE_GET(max_clock_frequency, 1000u)
QS_DEVICE_GET(address_bits, 64u)
QS_DEVICE_GET(max_mem_alloc_size, d.max_mem_alloc_size)
QS_DEVICE_GET(mem_base_addr_align, d.mem_base_addr_align)
QS_DEVICE_GET(global_mem_cache_line_size, d.global_mem_cache_line_size)
QS_DEVICE_GET(global_mem_cache_size, d.global_mem_cache_size)
QS_DEVICE_GET(global_mem_size, d.global_mem_size)
QS_DEVICE_GET(local_mem_type, static_cast<info::local_mem_type>(d.local_mem_type))
QS_DEVICE_GET(local_mem_size, d.local_mem_size)
QS_DEVICE_GET(error_correction_support, false)
QS_DEVICE_GET(is_available, true)
QS_DEVICE_GET(name, d.name)
QS_DEVICE_GET(vendor, std::string("Tessal"))
QS_DEVICE_GET(driver_version, std::string("1.0.0"))
QS_DEVICE_GET(version, std::string("1.0"))
QS_DEVICE_GET(backend_version, std::string("1.0"))
QS_DEVICE_GET(profiling_timer_resolution, std::size_t(1))
#undef QS_DEVICE_GET

template <int D> static range<D> item_sizes(const ext::tessal::device_description& d) {
  range<D> r;
  for (int i = 0; i < D; ++i) r[i] = d.max_work_item_sizes[3 - D + i];
  return r;
}
template <> range<1> device::get_info<info::device::max_work_item_sizes<1>>() const { return item_sizes<1>(impl_->desc); }
template <> range<2> device::get_info<info::device::max_work_item_sizes<2>>() const { return item_sizes<2>(impl_->desc); }
template <> range<3> device::get_info<info::device::max_work_item_sizes<3>>() const { return item_sizes<3>(impl_->desc); }

// context
static std::vector<std::shared_ptr<detail::device_impl>> impls(const std::vector<device>& v) {
  std::vector<std::shared_ptr<detail::device_impl>> r;
  for (auto& d : v) r.push_back(impl_of(d));
  return r;
}
context::context(const property_list&) : impl_(impl_of(device())->platform->default_context()) {}
context::context(async_handler h, const property_list&)
    : impl_(detail::new_context(impls({device()}), std::move(h))) {}
context::context(const device& d, const property_list&)
    : impl_(detail::new_context(impls({d}), async_handler())) {}
context::context(const device& d, async_handler h, const property_list&)
    : impl_(detail::new_context(impls({d}), std::move(h))) {}
context::context(const platform& p, const property_list&)
    : impl_(detail::new_context(impl_of(p)->devices, async_handler())) {}
context::context(const std::vector<device>& devs, const property_list&)
    : impl_(detail::new_context(impls(devs), async_handler())) {}
context::context(const std::vector<device>& devs, async_handler h, const property_list&)
    : impl_(detail::new_context(impls(devs), std::move(h))) {}
backend context::get_backend() const noexcept { return impl_->native.be; }
platform context::get_platform() const { return detail::impl_access::make<platform>(impl_->platform); }
std::vector<device> context::get_devices() const {
  std::vector<device> v;
  for (auto& d : impl_->devices) v.push_back(detail::impl_access::make<device>(d));
  return v;
}
template <> platform context::get_info<info::context::platform>() const { return get_platform(); }
template <> std::vector<device> context::get_info<info::context::devices>() const { return get_devices(); }

}  // namespace _V1
}  // namespace sycl
