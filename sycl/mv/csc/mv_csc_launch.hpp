#pragma once
// The launch shared by every CSC SpMV family: the transposed product y = alpha * A^T x + beta * y
// (or A^H) on CSR arrays read as CSC. A launch is a beta pass over y and then a scatter kernel
// that adds each stored entry's product into y with atomic additions. The skeleton refuses a y
// that the atomics cannot reach, checks every range of both kernels before the first submission
// (a refused scatter must not leave y scaled but not updated), and orders the scatter after the
// beta pass for both memory models.
#include "decls/spmv_launchers.hpp"
#include "mv/spmv_common.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <sycl/sycl.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace tessal::quor::sparse::gpu::csc {

// Shape of a scatter launch: a global and a local range (local {0, 0} for a plain range) and the
// sub-group size the kernel requires (0 for none).
struct scatter_shape {
  std::int64_t global[2] = {0, 1};
  std::int64_t local[2] = {0, 0};
  std::int64_t sub_group = 0;
};

// ceil(rows / per_group) groups of per_group, computed in the index type as the kernels do.
template <class I>
std::int64_t round_up_rows(I rows, int per_group) {
  const I groups = static_cast<I>((rows + static_cast<I>(per_group) - 1) / static_cast<I>(per_group));
  return static_cast<std::int64_t>(groups) * per_group;
}

[[noreturn]] inline void refuse_range() {
  throw sycl::exception(sycl::make_error_code(sycl::errc::nd_range), "Provided range is out of integer limits.");
}

// The checks the runtime would make at submission, made here for both kernels at once.
inline void check_launch(const sycl::device& dev, std::int64_t ncols, std::int64_t nrows, const scatter_shape& s) {
  constexpr std::int64_t max_items = INT_MAX;
  if (ncols < 0 || ncols > max_items || nrows < 0) refuse_range();
  if (s.global[0] < 0 || s.global[0] > max_items || s.global[1] > max_items ||
      s.global[0] * s.global[1] > max_items)
    refuse_range();
  if (s.local[0] != 0) {
    const auto group = static_cast<std::size_t>(s.local[0] * s.local[1]);
    if (group > dev.get_info<sycl::info::device::max_work_group_size>())
      throw sycl::exception(sycl::make_error_code(sycl::errc::nd_range),
                            "Work-group size exceeds the device's max_work_group_size.");
  }
  if (s.sub_group != 0) {
    const auto sizes = dev.get_info<sycl::info::device::sub_group_sizes>();
    if (std::find(sizes.begin(), sizes.end(), static_cast<std::size_t>(s.sub_group)) == sizes.end())
      throw sycl::exception(sycl::make_error_code(sycl::errc::kernel_not_supported),
                            "The device does not support the required sub-group size.");
  }
}

[[noreturn]] inline void refuse_parameters() { throw computation_error("sparse", "gemv csc", "internal error"); }

// The tuning parameters of a record; a missing record has none.
inline void read_parameters(const gemvInternalData* data, int& p1, int& p2) {
  if (data == nullptr) refuse_parameters();
  p1 = data->kernelParam1;
  p2 = data->kernelParam2;
}

// y = beta * y over ncols elements, then `scatter(cgh)` in a command group that depends on the
// beta pass. Returns the scatter's event.
template <class T, class I, memory_model M, class Scatter>
sycl::event launch(sycl::queue& queue, dense_out<T, M> y, I ncols, I nrows, const scatter_shape& shape, const T& beta,
                   const std::vector<sycl::event>& dependencies, Scatter&& scatter) {
  if constexpr (M == memory_model::usm) {
    // The scatter's atomics cannot reach host memory.
    if (sycl::get_pointer_type(y, queue.get_context()) == sycl::usm::alloc::host)
      throw computation_error("sparse", "gemv default kernel", "USM + host configuration unsupported due to atomics");
  }
  check_launch(queue.get_device(), ncols, nrows, shape);
  const sycl::event scaled = spmv::scale_by_beta<T, M>(queue, y, static_cast<std::int64_t>(ncols), beta, dependencies);
  return queue.submit([&](sycl::handler& cgh) {
    cgh.depends_on(scaled);
    scatter(cgh);
  });
}

}  // namespace tessal::quor::sparse::gpu::csc
