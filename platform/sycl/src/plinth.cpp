// plinth, the runtime's driver API: drivers are platforms, devices are devices, and a native
// context is the context's implementation object itself, so that every SYCL context made over one
// native context is that context. Native queues are objects of their own. The registry knows every
// context and queue handle given out, so that an unknown or destroyed handle is refused instead of
// being dereferenced.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <sycl/ext/tessal/plinth.hpp>

#include "command.hpp"
#include "queue_impl.hpp"

namespace sycl {
inline namespace _V1 {
namespace detail {
namespace {

namespace plinth = ext::tessal::plinth;

// A command queue or immediate command list: a device of a context.
struct native_queue {
  std::shared_ptr<context_impl> ctx;
  std::shared_ptr<device_impl> dev;
  bool immediate;
};

// A handle given out: the object while it lives, and the caller's reference while the caller owns it.
template <typename T> struct entry {
  std::weak_ptr<T> obj;
  std::shared_ptr<T> creator;
};

class registry {
 public:
  std::mutex m;

  std::shared_ptr<context_impl> context(const void* h) { return live(contexts_, h, "context"); }
  std::shared_ptr<native_queue> queue(const void* h) { return live(queues_, h, "queue"); }
  entry<context_impl>& context_entry(const void* h) { return at(contexts_, h, "context"); }
  entry<native_queue>& queue_entry(const void* h) { return at(queues_, h, "queue"); }

  void add(const std::shared_ptr<context_impl>& c, bool owned) { add(contexts_, c, owned); }
  void add(const std::shared_ptr<native_queue>& q, bool owned) { add(queues_, q, owned); }
  // Drops the caller's reference (destroy).
  template <typename T> void destroy(std::unordered_map<const void*, entry<T>>& map, const void* h, const char* what);
  void destroy_context(const void* h) { destroy(contexts_, h, "context"); }
  void destroy_queue(const void* h) { destroy(queues_, h, "queue"); }

 private:
  [[noreturn]] static void unknown(const char* what) {
    throw exception(make_error_code(errc::invalid), std::string("Unknown or destroyed plinth ") + what + " handle.");
  }
  template <typename T> static entry<T>& at(std::unordered_map<const void*, entry<T>>& map, const void* h, const char* what) {
    auto it = map.find(h);
    if (it == map.end() || it->second.obj.expired()) unknown(what);
    return it->second;
  }
  template <typename T>
  static std::shared_ptr<T> live(std::unordered_map<const void*, entry<T>>& map, const void* h, const char* what) {
    return at(map, h, what).obj.lock();
  }
  template <typename T> void add(std::unordered_map<const void*, entry<T>>& map, const std::shared_ptr<T>& p, bool owned) {
    entry<T>& e = map[p.get()];
    if (e.obj.lock() == p) {  // known already (a handle given out again)
      if (owned) e.creator = p;
      return;
    }
    e = {p, owned ? p : nullptr};  // a new object, maybe at the address of a dead one
    if (map.size() >= prune_at_) {
      std::erase_if(map, [](const auto& kv) { return kv.second.obj.expired(); });
      prune_at_ = std::max<std::size_t>(64, 2 * map.size());
    }
  }

  std::unordered_map<const void*, entry<context_impl>> contexts_;
  std::unordered_map<const void*, entry<native_queue>> queues_;
  std::size_t prune_at_ = 64;
};

template <typename T>
void registry::destroy(std::unordered_map<const void*, entry<T>>& map, const void* h, const char* what) {
  entry<T>& e = at(map, h, what);
  if (!e.creator)
    throw exception(make_error_code(errc::invalid),
                    std::string("The plinth ") + what + " is not owned by the caller (a SYCL object took it over).");
  e.creator.reset();
  if (e.obj.expired()) map.erase(h);
}

registry& reg() {
  static auto* r = new registry;  // never destroyed: SYCL objects may outlive static destruction
  return *r;
}

std::shared_ptr<platform_impl> driver(plinth::driver_handle h) {
  for (auto& p : all_platforms())
    if (static_cast<const void*>(p.get()) == h) return p;
  throw exception(make_error_code(errc::invalid), "Unknown plinth driver handle.");
}

std::shared_ptr<device_impl> device_of(const platform_impl& p, const void* h) {
  for (auto& d : p.devices)
    if (static_cast<const void*>(d.get()) == h) return d;
  throw exception(make_error_code(errc::invalid), "The plinth device does not belong to the driver.");
}

// Native queues are created on a device of a context; both handle kinds share the object type.
void* create_queue(plinth::context_handle c, plinth::device_handle d, bool immediate) {
  auto& r = reg();
  std::lock_guard l(r.m);
  auto ctx = r.context(c);
  auto it = std::find_if(ctx->devices.begin(), ctx->devices.end(),
                         [d](const auto& x) { return static_cast<const void*>(x.get()) == d; });
  if (it == ctx->devices.end())
    throw exception(make_error_code(errc::invalid), "The plinth device does not belong to the context.");
  auto q = std::make_shared<native_queue>(native_queue{ctx, *it, immediate});
  r.add(q, true);
  return q.get();
}

void destroy_queue(const void* h, bool immediate) {
  auto& r = reg();
  std::lock_guard l(r.m);
  if (r.queue(h)->immediate != immediate)
    throw exception(make_error_code(errc::invalid), immediate ? "The plinth handle is not an immediate command list."
                                                              : "The plinth handle is not a command queue.");
  r.destroy_queue(h);
}

}  // namespace

plinth::driver_handle interop<backend::ext_tessal_plinth>::get_native(const platform& p) {
  check_backend(p.get_backend(), backend::ext_tessal_plinth);
  return reinterpret_cast<plinth::driver_handle>(impl_of(p).get());
}

plinth::device_handle interop<backend::ext_tessal_plinth>::get_native(const device& d) {
  check_backend(d.get_backend(), backend::ext_tessal_plinth);
  return reinterpret_cast<plinth::device_handle>(impl_of(d).get());
}

plinth::context_handle interop<backend::ext_tessal_plinth>::get_native(const context& c) {
  check_backend(c.get_backend(), backend::ext_tessal_plinth);
  auto& r = reg();
  std::lock_guard l(r.m);
  r.add(impl_of(c), false);
  return reinterpret_cast<plinth::context_handle>(impl_of(c).get());
}

// A queue made by a SYCL constructor gets its native command queue on first request.
plinth::queue_handle interop<backend::ext_tessal_plinth>::get_native(const queue& q) {
  check_backend(q.get_backend(), backend::ext_tessal_plinth);
  auto& r = reg();
  std::lock_guard l(r.m);
  native_link& n = impl_of(q)->native;
  if (n.handle == nullptr) {
    auto nq = std::make_shared<native_queue>(native_queue{impl_of(q)->ctx, impl_of(q)->dev, false});
    r.add(nq, false);
    n.handle = nq.get();
    n.keeper = std::move(nq);
  }
  if (n.immediate_list) return static_cast<plinth::command_list_handle>(n.handle);
  return static_cast<plinth::command_queue_handle>(n.handle);
}

plinth::event_handle interop<backend::ext_tessal_plinth>::get_native(const event& e) {
  check_backend(e.get_backend(), backend::ext_tessal_plinth);
  return reinterpret_cast<plinth::event_handle>(impl_access::get(e).get());
}

}  // namespace detail

namespace ext::tessal::plinth {

using detail::impl_of;
using detail::reg;

context_handle create_context(driver_handle drv, const std::vector<device_handle>& devices) {
  auto p = detail::driver(drv);
  std::vector<std::shared_ptr<detail::device_impl>> devs;
  for (device_handle d : devices) devs.push_back(detail::device_of(*p, d));
  auto c = detail::new_context(devices.empty() ? p->devices : devs, async_handler());
  auto& r = reg();
  std::lock_guard l(r.m);
  r.add(c, true);
  return reinterpret_cast<context_handle>(c.get());
}

void destroy_context(context_handle c) {
  auto& r = reg();
  std::lock_guard l(r.m);
  r.destroy_context(c);
}

command_queue_handle create_command_queue(context_handle c, device_handle d) {
  return static_cast<command_queue_handle>(detail::create_queue(c, d, false));
}
command_list_handle create_immediate_command_list(context_handle c, device_handle d) {
  return static_cast<command_list_handle>(detail::create_queue(c, d, true));
}
void destroy_command_queue(command_queue_handle q) { detail::destroy_queue(q, false); }
void destroy_command_list(command_list_handle l) { detail::destroy_queue(l, true); }

platform make_platform(driver_handle drv) { return detail::impl_access::make<platform>(detail::driver(drv)); }

device make_device(const platform& p, device_handle d) {
  detail::check_backend(p.get_backend(), backend::ext_tessal_plinth);
  return detail::impl_access::make<device>(detail::device_of(*impl_of(p), d));
}

context make_context(const std::vector<device>& devices, context_handle native, bool keep_ownership) {
  auto& r = reg();
  std::lock_guard l(r.m);
  auto c = r.context(native);
  for (const device& d : devices)
    if (!c->contains(impl_of(d).get()))
      throw exception(make_error_code(errc::invalid), "The device does not belong to the native context.");
  if (!keep_ownership) r.context_entry(native).creator.reset();
  return detail::impl_access::make<context>(std::move(c));
}

queue make_queue(const context& c, const device& d, void* native, bool is_immediate_command_list,
                 bool keep_ownership, const property_list& props) {
  detail::check_backend(c.get_backend(), backend::ext_tessal_plinth);
  if (!impl_of(c)->contains(impl_of(d).get()))
    throw exception(make_error_code(errc::invalid), "The device is not in the queue's context.");
  auto& r = reg();
  std::lock_guard l(r.m);
  auto nq = r.queue(native);
  queue q(c, detail::impl_access::make<device>(nq->dev), props);
  detail::native_link& n = impl_of(q)->native;
  n.handle = native;
  n.immediate_list = is_immediate_command_list;
  // Keeping ownership, the caller may destroy the native queue while the SYCL queue lives: the
  // SYCL queue holds only what it runs on (the context and the device).
  if (!keep_ownership) n.keeper = std::move(r.queue_entry(native).creator);
  return q;
}

}  // namespace ext::tessal::plinth
}  // namespace _V1
}  // namespace sycl
