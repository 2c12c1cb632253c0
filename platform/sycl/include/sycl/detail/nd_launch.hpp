#pragma once
// Submission of nd_range kernels, and how a kernel states its required sub-group size.
//
// Required sub-group size. Kernels keep the standard attribute [[sycl::reqd_sub_group_size(S)]]
// for device compilers; g++ ignores it, so the host runtime reads the size from one of:
//  - the kernel-name trait, for lambdas (and any named kernel), at global namespace scope:
//        TESSAL_REQD_SUB_GROUP_SIZE(my_kernel_name, 16);
//    or, for a family of names, a partial specialisation of
//    sycl::ext::tessal::reqd_sub_group_size<Name> deriving from std::integral_constant;
//  - a named function object, whose operator() is declared after the member macro
//        TESSAL_KERNEL_SUB_GROUP_SIZE(16) void operator()(sycl::nd_item<1>) const;
//    which expands to a static member the runtime reads followed by the attribute.
// Without a requirement a kernel runs with the device's default_sub_group_size. A size the
// device does not list raises errc::kernel_not_supported from the submission.
//
// Other errors at submission, before anything runs: a global range that is not a multiple of the
// local range, a zero local range, a local range above max_work_item_sizes or a work-group above
// max_work_group_size, a dimension or total above 2^31 - 1 (all errc::nd_range); local memory of
// the command group above the device's local_mem_size (errc::memory_allocation, as for any
// allocation the device cannot satisfy).
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>

#include <sycl/detail/kernel_name.hpp>
#include <sycl/detail/launch_contract.hpp>
#include <sycl/detail/nd_engine.hpp>
#include <sycl/detail/nd_item.hpp>
#include <sycl/detail/nd_range.hpp>

namespace sycl {
inline namespace _V1 {
namespace ext::tessal {
template <typename KernelName>
struct reqd_sub_group_size : std::integral_constant<std::size_t, 0> {};
}  // namespace ext::tessal

#define TESSAL_REQD_SUB_GROUP_SIZE(Name, S) \
  template <>                               \
  struct sycl::ext::tessal::reqd_sub_group_size<Name> : std::integral_constant<std::size_t, S> {}
#define TESSAL_KERNEL_SUB_GROUP_SIZE(S)                      \
  static constexpr std::size_t tessal_reqd_sub_group_size = S; \
  [[sycl::reqd_sub_group_size(S)]]

namespace detail {
namespace nd {

template <typename Name, typename K>
constexpr std::size_t required_sub_group_size() {
  constexpr std::size_t by_name =
      ext::tessal::reqd_sub_group_size<std::conditional_t<std::is_same_v<Name, auto_name>, K, Name>>::value;
  if constexpr (requires { K::tessal_reqd_sub_group_size; }) {
    static_assert(by_name == 0 || by_name == K::tessal_reqd_sub_group_size,
                  "the kernel name and the kernel object require different sub-group sizes");
    return K::tessal_reqd_sub_group_size;
  } else {
    return by_name;
  }
}

template <int D, typename K>
void run_items(group_exec& g) {
  const K& k = *static_cast<const K*>(g.kernel);
  for (std::uint32_t lid; g.claim(lid);) {
    k(access::item<D>(g, lid));
    g.finish(lid);
  }
}

template <typename K>
struct launch_state {
  launch l;
  K kernel;
};

}  // namespace nd

template <typename Name, int D, typename F>
void launch_nd_range(handler& cgh, const nd_range<D>& r, F&& f) {
  using K = std::decay_t<F>;
  static_assert(std::is_invocable_v<const K&, nd_item<D>>, "an nd_range kernel takes an nd_item of its dimensions");
  std::size_t global[3], local[3], offset[3];
  for (int d = 0; d < D; ++d) {
    global[d] = r.get_global_range()[d];
    local[d] = r.get_local_range()[d];
    offset[d] = r.get_offset()[d];
  }
  auto st = std::make_shared<nd::launch_state<K>>(nd::launch_state<K>{{}, std::forward<F>(f)});
  nd::prepare(st->l, D, global, local, offset, nd::required_sub_group_size<Name, K>(),
              handler_access::device(cgh), handler_access::local_memory(cgh));
  st->l.items = &nd::run_items<D, K>;

  launch_info info;
  info.kernel_name = kernel_name<Name, K>();
  info.dims = D;
  for (int d = 0; d < D; ++d) {
    info.global[d] = global[d];
    info.local[d] = local[d];
  }
  info.sub_group_size = st->l.s.sg_size;

  kernel_task t;
  t.pieces = st->l.s.pieces;
  t.run = [st](std::size_t piece) {
    const nd::shape& s = st->l.s;
    const std::size_t first = piece * s.groups_per_piece;
    const std::size_t last = std::min(s.group_count, first + s.groups_per_piece);
    if (st->l.local.empty()) {
      for (std::size_t g = first; g < last; ++g) nd::run_group(st->l, g, &st->kernel);
    } else {
      // The piece's own copy binds its local accessors to this worker's block.
      nd::local_binding bind(st->l);
      const K copy(st->kernel);
      for (std::size_t g = first; g < last; ++g) nd::run_group(st->l, g, &copy);
    }
  };
  handler_access::set_kernel(cgh, std::move(t), std::move(info));
}

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
