#pragma once
// memory_order, memory_scope, atomic_ref and atomic_fence.
//
// Every scope is served as system scope (all memory is host memory). Inside a work-item, loads
// and failed compare-exchanges that keep seeing the same value let the group's other items run,
// so spins on another item's store finish; under the stress schedule every atomic operation may
// switch to another item. Outside nd_range kernels atomic_ref is a plain host atomic.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <sycl/detail/nd_engine.hpp>
#include <sycl/multi_ptr.hpp>

namespace sycl {
inline namespace _V1 {

enum class memory_order : int { relaxed, acquire, release, acq_rel, seq_cst };
inline constexpr memory_order memory_order_relaxed = memory_order::relaxed;
inline constexpr memory_order memory_order_acquire = memory_order::acquire;
inline constexpr memory_order memory_order_release = memory_order::release;
inline constexpr memory_order memory_order_acq_rel = memory_order::acq_rel;
inline constexpr memory_order memory_order_seq_cst = memory_order::seq_cst;

enum class memory_scope : int { work_item, sub_group, work_group, device, system };
inline constexpr memory_scope memory_scope_work_item = memory_scope::work_item;
inline constexpr memory_scope memory_scope_sub_group = memory_scope::sub_group;
inline constexpr memory_scope memory_scope_work_group = memory_scope::work_group;
inline constexpr memory_scope memory_scope_device = memory_scope::device;
inline constexpr memory_scope memory_scope_system = memory_scope::system;

namespace detail::nd {

constexpr int rmw_order(memory_order o) {
  switch (o) {
    case memory_order::relaxed: return __ATOMIC_RELAXED;
    case memory_order::acquire: return __ATOMIC_ACQUIRE;
    case memory_order::release: return __ATOMIC_RELEASE;
    case memory_order::acq_rel: return __ATOMIC_ACQ_REL;
    default: return __ATOMIC_SEQ_CST;
  }
}
// The read half of an order (loads, failed compare-exchanges).
constexpr memory_order read_half(memory_order o) {
  return o == memory_order::acq_rel ? memory_order::acquire
         : o == memory_order::release ? memory_order::relaxed
                                      : o;
}
// The write half of an order (stores).
constexpr memory_order write_half(memory_order o) {
  return o == memory_order::acq_rel ? memory_order::release
         : o == memory_order::acquire ? memory_order::relaxed
                                      : o;
}
// Success order of a compare-exchange, made at least as strong as its failure order.
constexpr memory_order cas_success(memory_order s, memory_order f) {
  if (f == memory_order::seq_cst) return memory_order::seq_cst;
  if (f == memory_order::acquire || f == memory_order::acq_rel) {
    if (s == memory_order::relaxed) return memory_order::acquire;
    if (s == memory_order::release) return memory_order::acq_rel;
  }
  return s;
}

template <typename T>
std::uint64_t bits_of(const T& v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof(T));
  return b;
}

template <typename T>
concept atomic_value = (std::is_integral_v<T> && (sizeof(T) == 4 || sizeof(T) == 8) && !std::is_same_v<T, bool>) ||
                       std::is_same_v<T, float> || std::is_same_v<T, double>;

}  // namespace detail::nd

template <typename T, memory_order DefaultOrder, memory_scope DefaultScope,
          access::address_space Space = access::address_space::generic_space>
class atomic_ref {
  static_assert(detail::nd::atomic_value<T>,
                "atomic_ref needs a 32- or 64-bit integer, float or double");
  static_assert(Space == access::address_space::generic_space || Space == access::address_space::global_space ||
                    Space == access::address_space::local_space ||
                    Space == access::address_space::ext_intel_global_device_space,
                "atomic_ref needs the generic, global or local address space");
  static constexpr bool integral = std::is_integral_v<T>;

 public:
  using value_type = T;
  using difference_type = T;
  static constexpr std::size_t required_alignment = sizeof(T);
  static constexpr bool is_always_lock_free = true;
  static constexpr memory_order default_read_order = detail::nd::read_half(DefaultOrder);
  static constexpr memory_order default_write_order = detail::nd::write_half(DefaultOrder);
  static constexpr memory_order default_read_modify_write_order = DefaultOrder;
  static constexpr memory_scope default_scope = DefaultScope;

  explicit atomic_ref(T& ref) : p_(&ref) {}
  atomic_ref(const atomic_ref&) noexcept = default;
  atomic_ref& operator=(const atomic_ref&) = delete;

  bool is_lock_free() const noexcept { return true; }

  void store(T v, memory_order o = default_write_order, memory_scope = default_scope) const {
    detail::nd::on_atomic_access();
    __atomic_store(p_, &v, detail::nd::rmw_order(detail::nd::write_half(o)));
  }
  T operator=(T v) const {
    store(v);
    return v;
  }
  T load(memory_order o = default_read_order, memory_scope = default_scope) const {
    detail::nd::on_atomic_access();
    T v;
    __atomic_load(p_, &v, detail::nd::rmw_order(detail::nd::read_half(o)));
    detail::nd::on_atomic_observe(p_, detail::nd::bits_of(v));
    return v;
  }
  operator T() const { return load(); }

  T exchange(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const {
    detail::nd::on_atomic_access();
    T r;
    __atomic_exchange(p_, &v, &r, detail::nd::rmw_order(o));
    return r;
  }

  bool compare_exchange_weak(T& expected, T desired, memory_order success, memory_order failure,
                             memory_scope = default_scope) const {
    return cas(expected, desired, true, success, failure);
  }
  bool compare_exchange_weak(T& expected, T desired, memory_order o = default_read_modify_write_order,
                             memory_scope = default_scope) const {
    return cas(expected, desired, true, o, detail::nd::read_half(o));
  }
  bool compare_exchange_strong(T& expected, T desired, memory_order success, memory_order failure,
                               memory_scope = default_scope) const {
    return cas(expected, desired, false, success, failure);
  }
  bool compare_exchange_strong(T& expected, T desired, memory_order o = default_read_modify_write_order,
                               memory_scope = default_scope) const {
    return cas(expected, desired, false, o, detail::nd::read_half(o));
  }

  T fetch_add(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const {
    if constexpr (integral) {
      detail::nd::on_atomic_access();
      return __atomic_fetch_add(p_, v, detail::nd::rmw_order(o));
    } else {
      return update([v](T x) { return x + v; }, o);
    }
  }
  T fetch_sub(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const {
    if constexpr (integral) {
      detail::nd::on_atomic_access();
      return __atomic_fetch_sub(p_, v, detail::nd::rmw_order(o));
    } else {
      return update([v](T x) { return x - v; }, o);
    }
  }
  T fetch_min(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const {
    return update([v](T x) { return v < x ? v : x; }, o);
  }
  T fetch_max(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const {
    return update([v](T x) { return x < v ? v : x; }, o);
  }
  T fetch_and(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const
    requires integral
  {
    detail::nd::on_atomic_access();
    return __atomic_fetch_and(p_, v, detail::nd::rmw_order(o));
  }
  T fetch_or(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const
    requires integral
  {
    detail::nd::on_atomic_access();
    return __atomic_fetch_or(p_, v, detail::nd::rmw_order(o));
  }
  T fetch_xor(T v, memory_order o = default_read_modify_write_order, memory_scope = default_scope) const
    requires integral
  {
    detail::nd::on_atomic_access();
    return __atomic_fetch_xor(p_, v, detail::nd::rmw_order(o));
  }

  T operator+=(T v) const { return fetch_add(v) + v; }
  T operator-=(T v) const { return fetch_sub(v) - v; }
  T operator&=(T v) const requires integral { return fetch_and(v) & v; }
  T operator|=(T v) const requires integral { return fetch_or(v) | v; }
  T operator^=(T v) const requires integral { return fetch_xor(v) ^ v; }
  T operator++() const requires integral { return fetch_add(1) + 1; }
  T operator++(int) const requires integral { return fetch_add(1); }
  T operator--() const requires integral { return fetch_sub(1) - 1; }
  T operator--(int) const requires integral { return fetch_sub(1); }

 private:
  bool cas(T& expected, T desired, bool weak, memory_order success, memory_order failure) const {
    detail::nd::on_atomic_access();
    const bool ok = __atomic_compare_exchange(p_, &expected, &desired, weak,
                                              detail::nd::rmw_order(detail::nd::cas_success(success, failure)),
                                              detail::nd::rmw_order(detail::nd::read_half(failure)));
    if (!ok) detail::nd::on_atomic_observe(p_, detail::nd::bits_of(expected));
    return ok;
  }
  // Read-modify-write through a compare-exchange loop (bitwise comparison, so NaN cannot spin).
  template <typename Fn>
  T update(Fn fn, memory_order o) const {
    detail::nd::on_atomic_access();
    T old;
    __atomic_load(p_, &old, __ATOMIC_RELAXED);
    for (;;) {
      T desired = fn(old);
      if (detail::nd::bits_of(desired) == detail::nd::bits_of(old)) {
        // Nothing to change (min/max): the operation is a read.
        __atomic_load(p_, &old, detail::nd::rmw_order(detail::nd::read_half(o)));
        if (detail::nd::bits_of(fn(old)) == detail::nd::bits_of(old)) return old;
        continue;
      }
      if (__atomic_compare_exchange(p_, &old, &desired, true, detail::nd::rmw_order(o),
                                    detail::nd::rmw_order(detail::nd::read_half(o))))
        return old;
    }
  }

  T* p_;
};

#if defined(__SANITIZE_THREAD__)
namespace detail::nd {
inline int fence_word = 0;
}
// ThreadSanitizer does not model fences: a read-modify-write of one shared word with the fence's
// order orders the fences of all threads (stronger than a fence, never weaker).
inline void atomic_fence(memory_order order, memory_scope) {
  if (order != memory_order::relaxed) __atomic_fetch_add(&detail::nd::fence_word, 0, detail::nd::rmw_order(order));
}
#else
inline void atomic_fence(memory_order order, memory_scope) {
  if (order != memory_order::relaxed) __atomic_thread_fence(detail::nd::rmw_order(order));
}
#endif

}  // namespace _V1
}  // namespace sycl
