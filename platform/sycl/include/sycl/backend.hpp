#pragma once
// Backend interoperability (SYCL 2020): the native handles of SYCL objects and SYCL objects made
// over native handles. Each backend specialises backend_traits and detail::interop in its own
// header: <sycl/ext/tessal/plinth.hpp> (the runtime's own driver API, included by <sycl/sycl.hpp>)
// and <sycl/backend/opencl.hpp>.
#include <type_traits>

#include <sycl/buffer.hpp>
#include <sycl/device.hpp>
#include <sycl/event.hpp>
#include <sycl/info.hpp>
#include <sycl/queue.hpp>

namespace sycl {
inline namespace _V1 {

template <backend B> class backend_traits;

template <backend B, typename SyclType>
using backend_input_t = typename backend_traits<B>::template input_type<SyclType>;
template <backend B, typename SyclType>
using backend_return_t = typename backend_traits<B>::template return_type<SyclType>;

namespace detail {
// Throws errc::backend_mismatch ("Backends mismatch") unless `have` is `want`.
void check_backend(backend have, backend want);
// The conversions of backend B: static get_native overloads and the make_* functions it offers.
template <backend B> struct interop;
}  // namespace detail

// The native handle of `obj`; errc::backend_mismatch when `obj` belongs to another backend.
template <backend B, typename T>
backend_return_t<B, T> get_native(const T& obj) {
  return detail::interop<B>::get_native(obj);
}

template <backend B>
context make_context(const backend_input_t<B, context>& native, const async_handler& h = {}) {
  return detail::interop<B>::make_context(native, h);
}
template <backend B>
queue make_queue(const backend_input_t<B, queue>& native, const context& c, const async_handler& h = {}) {
  return detail::interop<B>::make_queue(native, c, h);
}
template <backend B, typename T, int D = 1, typename A = buffer_allocator<std::remove_const_t<T>>>
buffer<T, D, A> make_buffer(const backend_input_t<B, buffer<T, D, A>>& native, const context& c,
                            event available = {}) {
  return detail::interop<B>::template make_buffer<T, D, A>(native, c, available);
}

}  // namespace _V1
}  // namespace sycl
