// Checks of an nd_range launch at submission, and the local memory of work-groups.
#include <sycl/detail/launch_contract.hpp>
#include <sycl/detail/nd_engine.hpp>
#include <sycl/detail/runtime.hpp>
#include <sycl/exception.hpp>
#include <sycl/ext/tessal/device_description.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(QS_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace sycl {
inline namespace _V1 {
namespace detail::nd {
namespace {

constexpr std::size_t local_align = 64;
#if defined(QS_ASAN)
constexpr std::size_t local_redzone = 64;  // poisoned gap after each accessor
#else
constexpr std::size_t local_redzone = 0;
#endif

std::size_t align_up(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

[[noreturn]] void fail(errc e, const std::string& what) { throw exception(make_error_code(e), what); }

struct local_block {
  std::byte* p = nullptr;
  std::size_t size = 0;
  ~local_block() { release(); }
  void release() {
#if defined(QS_ASAN)
    if (p) __asan_unpoison_memory_region(p, size);
#endif
    std::free(p);
    p = nullptr;
    size = 0;
  }
  std::byte* get(std::size_t bytes) {
    if (size < bytes || !p) {
      release();
      size = std::max(align_up(bytes, local_align), local_align);
      p = static_cast<std::byte*>(std::aligned_alloc(local_align, size));
      if (!p) fail(errc::memory_allocation, "cannot allocate work-group local memory");
    }
    return p;
  }
};

thread_local local_block tl_block;

struct binding {
  const launch* l = nullptr;
  std::byte* base = nullptr;
};
thread_local binding tl_binding;

std::atomic<std::uint64_t> launch_counter{0};

}  // namespace

void prepare(launch& l, int dims, const std::size_t* global, const std::size_t* local,
             const std::size_t* offset, std::size_t reqd_sub_group_size,
             const ext::tessal::device_description& dev, const std::vector<local_request>& requests) {
  check_launch_size(global, dims);
  shape& s = l.s;
  s.dims = dims;
  std::size_t wg = 1, groups = 1;
  for (int d = 0; d < dims; ++d) {
    if (local[d] == 0) fail(errc::nd_range, "The local range of an nd_range must not be zero.");
    if (global[d] % local[d] != 0)
      fail(errc::nd_range, "Global range is not a multiple of the local range in dimension " + std::to_string(d) + ".");
    // As max_work_item_sizes<D> reports them: the last D entries of the description.
    if (local[d] > dev.max_work_item_sizes[3 - dims + d])
      fail(errc::nd_range,
           "Local range exceeds the device's max_work_item_sizes in dimension " + std::to_string(d) + ".");
    s.global[d] = global[d];
    s.local[d] = local[d];
    s.groups[d] = global[d] / local[d];
    s.offset[d] = offset[d];
    wg *= local[d];
    groups *= s.groups[d];
  }
  if (wg > dev.max_work_group_size)
    fail(errc::nd_range, "Work-group size " + std::to_string(wg) + " exceeds the device's max_work_group_size " +
                             std::to_string(dev.max_work_group_size) + ".");
  s.wg_size = static_cast<std::uint32_t>(wg);
  s.group_count = groups;
  // Claiming a piece costs a synchronisation of the workers: many groups are batched, in
  // ascending order, into a few pieces per worker (enough for balance). A group still only ever
  // waits for earlier groups, which are running or done.
  const std::size_t want = std::max<std::size_t>(1, std::min(groups, 8 * worker_count()));
  s.groups_per_piece = groups ? (groups + want - 1) / want : 1;
  s.pieces = groups ? (groups + s.groups_per_piece - 1) / s.groups_per_piece : 0;

  std::size_t sg = reqd_sub_group_size ? reqd_sub_group_size : dev.default_sub_group_size;
  if (reqd_sub_group_size == explicit_simd_sub_group) sg = 1;  // explicit-SIMD (vexa) hook
  else if (dev.sub_group_sizes.empty() && !reqd_sub_group_size) sg = 1;
  else if (std::find(dev.sub_group_sizes.begin(), dev.sub_group_sizes.end(), sg) == dev.sub_group_sizes.end())
    fail(errc::kernel_not_supported,
         "Sub-group size " + std::to_string(sg) + " is not supported by device " + dev.name + ".");
  s.sg_size = static_cast<std::uint32_t>(sg);
  s.sg_count = static_cast<std::uint32_t>((wg + sg - 1) / sg);

  l.local.clear();
  std::size_t cursor = 0, used = 0;
  for (const local_request& q : requests) {
    const std::size_t a = std::max(q.align, local_align);
    used = align_up(used, a) + q.bytes;
    cursor = align_up(cursor, a);
    l.local.push_back({cursor, q.bytes});
    cursor += q.bytes + local_redzone;
  }
  if (used > dev.local_mem_size)
    fail(errc::memory_allocation, "Local memory of " + std::to_string(used) + " bytes exceeds the device's " +
                                      std::to_string(dev.local_mem_size) + " bytes.");
  l.local_free = dev.local_mem_size - used;  // explicit-SIMD (vexa) hook
  l.local_bytes = align_up(cursor, local_align);

  l.stress = stress_schedule();
  l.seed = stress_seed() ^ (launch_counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
}

std::byte* group_local_memory(const launch& l, bool stress) {
  std::byte* p = tl_block.get(l.local_bytes);
#if defined(QS_ASAN)
  __asan_unpoison_memory_region(p, tl_block.size);
#endif
  for (std::size_t i = 0; i < l.local.size(); ++i) {
    const auto& q = l.local[i];
    if (stress) std::memset(p + q.offset, 0xFF, q.bytes);  // NaN as float or double, -1 as integer
#if defined(QS_ASAN)
    const std::size_t end = i + 1 < l.local.size() ? l.local[i + 1].offset : tl_block.size;
    __asan_poison_memory_region(p + q.offset + q.bytes, end - q.offset - q.bytes);
#endif
  }
  return p;
}

local_binding::local_binding(const launch& l) { tl_binding = {&l, tl_block.get(l.local_bytes)}; }
local_binding::~local_binding() { tl_binding = {}; }

std::byte* bound_local(std::size_t index) {
  const binding& b = tl_binding;
  if (!b.l || index >= b.l->local.size()) return nullptr;
  return b.base + b.l->local[index].offset;
}

}  // namespace detail::nd
}  // namespace _V1
}  // namespace sycl
