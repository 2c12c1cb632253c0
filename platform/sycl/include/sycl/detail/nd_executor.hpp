#pragma once
// The nd_range execution model of the host runtime: nd_range kernels with work-groups and
// sub-groups on fibers, group algorithms, local memory, atomics, vec, marray and built-ins.
#include <sycl/detail/nd_atomic.hpp>
#include <sycl/detail/nd_builtins.hpp>
#include <sycl/detail/nd_collectives.hpp>
#include <sycl/detail/nd_functional.hpp>
#include <sycl/detail/nd_item.hpp>
#include <sycl/detail/nd_launch.hpp>
#include <sycl/detail/nd_local_accessor.hpp>
#include <sycl/detail/nd_marray.hpp>
#include <sycl/detail/nd_range.hpp>
#include <sycl/detail/nd_vec.hpp>
