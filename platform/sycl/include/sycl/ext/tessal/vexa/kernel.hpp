#pragma once
// Marking a kernel as explicit-SIMD.
//
//   cgh.parallel_for<class name>(range_or_nd_range, vexa::kernel([=](sycl::nd_item<1> it) { ... }));
//   cgh.parallel_for<class name>(range_or_nd_range, vexa::kernel(my_function_object{...}));
//
// vexa::kernel wraps the kernel object; the wrapper is ordinary C++ that any SYCL compiler
// accepts, and it stays in the code. The host runtime honours it: an nd_range launch of a marked
// kernel runs with sub-group size 1 on every device (each work-item is one hardware thread that
// works on whole register vectors; the launch log records sub-group size 1), and its work-groups
// hold up to the device's max_work_group_size threads, which meet at vexa::barrier(item). A range
// launch runs the kernel once per id, as any range kernel.
#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>

#include <sycl/sycl.hpp>

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::vexa {

template <typename F>
class simd_kernel {
 public:
  // Read by the nd_range launch (the runtime's way of stating a kernel's sub-group size).
  static constexpr std::size_t tessal_reqd_sub_group_size = sycl::detail::nd::explicit_simd_sub_group;

  explicit simd_kernel(F f) : f_(std::move(f)) {}

  template <typename Item>
    requires std::invocable<const F&, Item>
  void operator()(Item&& it) const {
    f_(std::forward<Item>(it));
  }

 private:
  F f_;
};

template <typename F>
simd_kernel<std::decay_t<F>> kernel(F&& f) {
  return simd_kernel<std::decay_t<F>>(std::forward<F>(f));
}

}  // namespace ext::tessal::vexa
}  // namespace _V1
}  // namespace sycl
