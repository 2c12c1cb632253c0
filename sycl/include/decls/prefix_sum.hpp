#pragma once
// Inclusive prefix sum in place on the device, with the grand total (the last element, widened
// with its sign) written to element 0 of `total`. Sums wrap around in the element type. USM forms
// start after `dependencies`; buffer forms are ordered by their accessors. For n at most the
// work-group size the call returns after submitting one kernel; longer arrays are scanned by
// levels and the call returns when all is done. n = 0 only writes a total of 0.
#include "frame/codes.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>
#include <vector>

namespace tessal::quor::sparse {

sycl::event prefix_sum(sycl::queue& queue, std::int64_t* data, std::uint64_t n, containerType type,
                       std::int64_t* total, const std::vector<sycl::event>& dependencies);
sycl::event prefix_sum(sycl::queue& queue, std::int32_t* data, std::uint64_t n, containerType type,
                       std::int64_t* total, const std::vector<sycl::event>& dependencies);
sycl::event prefix_sum(sycl::queue& queue, sycl::buffer<std::int64_t, 1>* data, std::uint64_t n,
                       containerType type, sycl::buffer<std::int64_t, 1>* total,
                       const std::vector<sycl::event>& dependencies);
sycl::event prefix_sum(sycl::queue& queue, sycl::buffer<std::int32_t, 1>* data, std::uint64_t n,
                       containerType type, sycl::buffer<std::int64_t, 1>* total,
                       const std::vector<sycl::event>& dependencies);

}  // namespace tessal::quor::sparse
