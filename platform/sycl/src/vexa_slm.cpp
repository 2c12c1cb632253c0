// Shared local memory of explicit-SIMD work-groups.
//
// A work-group runs to completion on one worker thread, and a thread runs one group at a time, so
// the memory is a per-thread block handed to the group that is running. A group is known by its
// launch (the launch's seed is distinct for every launch) and its linear group number; the first
// declaration of a group claims the block, later ones of the same group find it.
#include <sycl/ext/tessal/vexa/slm.hpp>

#include <cstring>
#include <memory>

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa::detail {
namespace {

namespace nd = sycl::detail::nd;

struct slm_block {
  const nd::launch* launch = nullptr;
  std::uint64_t seed = 0;
  std::size_t group = 0;
  std::uint32_t bytes = 0;
  bool declared = false;
  std::unique_ptr<unsigned char[]> mem;
  std::size_t capacity = 0;

  bool owned_by(const nd::group_exec& g) const {
    return declared && launch == g.l && seed == g.l->seed && group == g.group_linear;
  }
};

thread_local slm_block tl_slm;

nd::group_exec& running_group() {
  nd::group_exec* g = nd::current_group;
  if (!g) fault("vexa: shared local memory outside an nd_range kernel");
  return *g;
}

}  // namespace

slm_region slm_declare(std::uint32_t bytes) {
  nd::group_exec& g = running_group();
  slm_block& b = tl_slm;
  if (b.owned_by(g)) {
    if (bytes != b.bytes) fault("vexa: shared local memory declared twice with different sizes");
    return {b.mem.get(), b.bytes};
  }
  if (bytes > g.l->local_free) fault("vexa: shared local memory above the device's local memory");
  if (b.capacity < bytes) {
    b.mem.reset(new unsigned char[bytes]);
    b.capacity = bytes;
  }
  // Under the stress schedule a read of memory that no thread of the group wrote shows (all-ones:
  // NaN as float or double, -1 as integer), as for local accessors.
  if (g.stress) std::memset(b.mem.get(), 0xFF, bytes);
  b.launch = g.l;
  b.seed = g.l->seed;
  b.group = g.group_linear;
  b.bytes = bytes;
  b.declared = true;
  return {b.mem.get(), b.bytes};
}

slm_region slm_current() {
  nd::group_exec& g = running_group();
  if (!tl_slm.owned_by(g)) fault("vexa: shared local memory used before slm_init");
  return {tl_slm.mem.get(), tl_slm.bytes};
}

}  // namespace ext::tessal::vexa::detail
}  // namespace _V1
}  // namespace sycl
