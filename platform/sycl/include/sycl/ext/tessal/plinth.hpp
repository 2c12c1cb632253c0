#pragma once
// plinth: the native driver API of the runtime's devices (the host CPU, the emulated GPUs and the
// devices made from descriptions), and its interop with SYCL objects.
//
// Handles are opaque pointers. A driver stands for a platform, a device for one of its devices; a
// native context holds devices of one driver and their USM; a command queue or an immediate
// command list runs commands on one device of a context (the runtime drives both kinds alike).
// The SYCL objects of these devices report backend::ext_tessal_plinth, and
// sycl::get_native<sycl::backend::ext_tessal_plinth>(obj) gives their handles: a driver, a
// device, a context, a queue (std::variant of command queue and immediate command list) or an
// event (null for an event that stands for no command). Handles of SYCL objects live as long as
// those objects. An unknown or destroyed handle raises sycl::exception with errc::invalid.
#include <variant>
#include <vector>

#include <sycl/backend.hpp>
#include <sycl/device.hpp>
#include <sycl/event.hpp>
#include <sycl/property.hpp>
#include <sycl/queue.hpp>

namespace sycl {
inline namespace _V1 {
namespace ext::tessal::plinth {

struct driver_object;
struct device_object;
struct context_object;
struct command_queue_object;
struct command_list_object;
struct event_object;

using driver_handle = driver_object*;
using device_handle = device_object*;
using context_handle = context_object*;
using command_queue_handle = command_queue_object*;
using command_list_handle = command_list_object*;
using event_handle = event_object*;
using queue_handle = std::variant<command_queue_handle, command_list_handle>;

// Driver API: native objects owned by the caller, who destroys them.
// A native context over `devices` of `driver` (all of the driver's devices when empty).
context_handle create_context(driver_handle driver, const std::vector<device_handle>& devices = {});
void destroy_context(context_handle context);
// A command queue or an immediate command list on `device`, which `context` must hold.
command_queue_handle create_command_queue(context_handle context, device_handle device);
command_list_handle create_immediate_command_list(context_handle context, device_handle device);
void destroy_command_queue(command_queue_handle queue);
void destroy_command_list(command_list_handle list);

// SYCL objects over native handles.
platform make_platform(driver_handle driver);
// `device` must be a device of `p`.
device make_device(const platform& p, device_handle device);
// Every SYCL context made over one native context is that context: equal, sharing its USM. The
// devices must belong to it. Without keep_ownership the SYCL context takes the caller's ownership
// of the native context over (the caller no longer destroys it).
context make_context(const std::vector<device>& devices, context_handle native, bool keep_ownership);
// A queue over a command queue, or over an immediate command list when is_immediate_command_list
// is set (get_native reports the handle as that kind). Its commands run on the device of the
// native queue, which context `c` must hold; `d` must belong to `c`. Without keep_ownership the
// SYCL queue takes the caller's ownership of the native queue over.
queue make_queue(const context& c, const device& d, void* native, bool is_immediate_command_list,
                 bool keep_ownership, const property_list& props = {});

}  // namespace ext::tessal::plinth

namespace detail {
template <typename T> struct plinth_types;
template <> struct plinth_types<platform> { using input = ext::tessal::plinth::driver_handle; using ret = input; };
template <> struct plinth_types<device> { using input = ext::tessal::plinth::device_handle; using ret = input; };
template <> struct plinth_types<context> { using input = ext::tessal::plinth::context_handle; using ret = input; };
template <> struct plinth_types<queue> { using input = ext::tessal::plinth::queue_handle; using ret = input; };
template <> struct plinth_types<event> { using input = ext::tessal::plinth::event_handle; using ret = input; };

template <> struct interop<backend::ext_tessal_plinth> {
  static ext::tessal::plinth::driver_handle get_native(const platform& p);
  static ext::tessal::plinth::device_handle get_native(const device& d);
  static ext::tessal::plinth::context_handle get_native(const context& c);
  static ext::tessal::plinth::queue_handle get_native(const queue& q);
  static ext::tessal::plinth::event_handle get_native(const event& e);
};
}  // namespace detail

template <> class backend_traits<backend::ext_tessal_plinth> {
 public:
  template <typename T> using input_type = typename detail::plinth_types<T>::input;
  template <typename T> using return_type = typename detail::plinth_types<T>::ret;
};

}  // namespace _V1
}  // namespace sycl
