#pragma once
// Recording of submitted commands into the live launch logs.
#include <sycl/detail/code_location.hpp>
#include <sycl/detail/launch_contract.hpp>
#include <sycl/device.hpp>
#include <sycl/ext/tessal/command_kind.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {

bool log_active();  // cheap: any launch_log alive?
void log_command(command_kind kind, const launch_info& info, const device& dev, const code_location& loc);

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
