#pragma once
// The host SYCL 2020 runtime: every command runs on the host's worker threads; the devices are the
// host CPU and emulated GPUs described by records (see ext/tessal/platform.hpp).
#include <sycl/access.hpp>
#include <sycl/accessor.hpp>
#include <sycl/backend.hpp>
#include <sycl/buffer.hpp>
#include <sycl/device.hpp>
#include <sycl/event.hpp>
#include <sycl/exception.hpp>
#include <sycl/ext/tessal/device_description.hpp>
#include <sycl/ext/tessal/plinth.hpp>
#include <sycl/ext/tessal/platform.hpp>
#include <sycl/handler.hpp>
#include <sycl/info.hpp>
#include <sycl/multi_ptr.hpp>
#include <sycl/property.hpp>
#include <sycl/queue.hpp>
#include <sycl/range.hpp>
#include <sycl/usm.hpp>

#if __has_include(<sycl/detail/nd_executor.hpp>)
#include <sycl/detail/nd_executor.hpp>
#endif
