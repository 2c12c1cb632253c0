#pragma once
// Group and sub-group collectives: barrier, broadcast, reductions, scans, predicates, the joint
// forms over a range of memory, and the sub-group shuffles.
//
// Each collective is one rendezvous of the group's (or sub-group's) items: every item publishes
// its operand, the last to arrive computes everybody's result, and all continue. The trailing
// source_location parameter identifies the call site, so that items waiting at different
// collectives are reported (errc::kernel) instead of being matched.
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <source_location>
#include <type_traits>

#include <sycl/detail/nd_functional.hpp>
#include <sycl/detail/nd_item.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail::nd {

template <typename T>
const T& in_of(const collective* c) {
  return *static_cast<const T*>(c->in);
}
template <typename T>
void put(const collective* c, const T& v) {
  std::construct_at(static_cast<T*>(c->out), v);
}

// Meets the other members at a collective; `complete` computes every member's result.
template <typename Out, typename G>
Out rendezvous(const G& g, complete_fn complete, const void* in, const void* arg, std::uint32_t lane,
               std::source_location where) {
  alignas(Out) unsigned char out[sizeof(Out)];
  collective c;
  c.complete = complete;
  c.in = in;
  c.out = out;
  c.arg = arg;
  c.lane = lane;
  c.where = where;
  arrive(access::exec(g), is_sub<G>, c);
  Out* p = std::launder(reinterpret_cast<Out*>(out));
  Out r = std::move(*p);
  std::destroy_at(p);
  return r;
}

// Completion by a function object of the first member: fn(members, count).
template <typename Fn>
void complete_by(collective* const* m, std::uint32_t k) {
  (*static_cast<const Fn*>(m[0]->arg))(m, k);
}
template <typename Out, typename G, typename Fn>
Out rendezvous_with(const G& g, const void* in, const Fn& fn, std::source_location where) {
  return rendezvous<Out>(g, &complete_by<Fn>, in, &fn, 0, where);
}

// Every member receives the operand of lane `lane` of its own; an absent lane gives its own value.
template <typename T>
void permute(collective* const* m, std::uint32_t k) {
  for (std::uint32_t i = 0; i < k; ++i) {
    const std::uint32_t src = m[i]->lane < k ? m[i]->lane : i;
    put(m[i], in_of<T>(m[src]));
  }
}
template <typename G, typename T>
T shuffle(const G& g, const T& x, std::uint32_t lane, std::source_location where) {
  static_assert(std::is_trivially_copyable_v<T>, "collectives move trivially copyable values");
  return rendezvous<T>(g, &permute<T>, &x, nullptr, lane, where);
}

template <typename G, typename T, typename Op>
T reduce(const G& g, const T& x, const Op& op, std::source_location where) {
  auto fn = [&op](collective* const* m, std::uint32_t k) {
    T acc = in_of<T>(m[0]);
    for (std::uint32_t i = 1; i < k; ++i) acc = op(acc, in_of<T>(m[i]));
    for (std::uint32_t i = 0; i < k; ++i) put(m[i], acc);
  };
  return rendezvous_with<T>(g, &x, fn, where);
}

// Scan in lane order; `init` (null for an inclusive scan without one) starts it.
template <typename G, typename T, typename Op>
T scan(const G& g, const T& x, const Op& op, const T* init, bool inclusive, std::source_location where) {
  auto fn = [&op, init, inclusive](collective* const* m, std::uint32_t k) {
    if (inclusive) {
      T acc = init ? op(*init, in_of<T>(m[0])) : in_of<T>(m[0]);
      put(m[0], acc);
      for (std::uint32_t i = 1; i < k; ++i) put(m[i], acc = op(acc, in_of<T>(m[i])));
    } else {
      T acc = *init;
      for (std::uint32_t i = 0; i < k; ++i) {
        put(m[i], acc);
        acc = op(acc, in_of<T>(m[i]));
      }
    }
  };
  return rendezvous_with<T>(g, &x, fn, where);
}

template <typename G>
std::uint32_t lane_of(const G& g) {
  if constexpr (is_sub<G>) return g.get_local_linear_id();
  else return static_cast<std::uint32_t>(g.get_local_linear_id());
}

template <typename Op, typename T>
T identity_or_default() {
  if constexpr (has_known_identity_v<Op, T>) return known_identity_v<Op, T>;
  else return T{};
}

template <typename Ptr> using value_of = typename std::iterator_traits<Ptr>::value_type;

}  // namespace detail::nd

template <typename G>
concept group_type = is_group_v<std::remove_cv_t<G>>;

#define QS_ND_HERE std::source_location where = std::source_location::current()

template <group_type G>
void group_barrier(G g, memory_scope = G::fence_scope, QS_ND_HERE) {
  detail::nd::barrier(detail::nd::access::exec(g), detail::nd::is_sub<G>, where);
}

template <group_type G, typename T>
T group_broadcast(G g, T x, QS_ND_HERE) {
  return detail::nd::shuffle(g, x, 0, where);
}
template <group_type G, typename T>
T group_broadcast(G g, T x, typename G::linear_id_type local_linear_id, QS_ND_HERE) {
  return detail::nd::shuffle(g, x, static_cast<std::uint32_t>(local_linear_id), where);
}
template <group_type G, typename T>
T group_broadcast(G g, T x, typename G::id_type local_id, QS_ND_HERE) {
  return detail::nd::shuffle(g, x, static_cast<std::uint32_t>(detail::linearize(local_id, g.get_local_range())),
                             where);
}

template <group_type G, typename T, typename Op>
T reduce_over_group(G g, T x, Op op, QS_ND_HERE) {
  return detail::nd::reduce(g, x, op, where);
}
template <group_type G, typename V, typename T, typename Op>
T reduce_over_group(G g, V x, T init, Op op, QS_ND_HERE) {
  return op(init, detail::nd::reduce(g, static_cast<T>(x), op, where));
}

template <group_type G, typename T, typename Op>
T exclusive_scan_over_group(G g, T x, Op op, QS_ND_HERE) {
  static_assert(has_known_identity_v<Op, T>, "exclusive scan without init needs an operation with a known identity");
  const T init = known_identity_v<Op, T>;
  return detail::nd::scan(g, x, op, &init, false, where);
}
template <group_type G, typename V, typename T, typename Op>
T exclusive_scan_over_group(G g, V x, T init, Op op, QS_ND_HERE) {
  return detail::nd::scan(g, static_cast<T>(x), op, &init, false, where);
}
template <group_type G, typename T, typename Op>
T inclusive_scan_over_group(G g, T x, Op op, QS_ND_HERE) {
  return detail::nd::scan(g, x, op, static_cast<const T*>(nullptr), true, where);
}
template <group_type G, typename V, typename Op, typename T>
T inclusive_scan_over_group(G g, V x, Op op, T init, QS_ND_HERE) {
  return detail::nd::scan(g, static_cast<T>(x), op, &init, true, where);
}

template <group_type G>
bool any_of_group(G g, bool pred, QS_ND_HERE) {
  return detail::nd::reduce(g, pred, logical_or<bool>(), where);
}
template <group_type G, typename T, typename Pred>
bool any_of_group(G g, T x, Pred pred, QS_ND_HERE) {
  return any_of_group(g, static_cast<bool>(pred(x)), where);
}
template <group_type G>
bool all_of_group(G g, bool pred, QS_ND_HERE) {
  return detail::nd::reduce(g, pred, logical_and<bool>(), where);
}
template <group_type G, typename T, typename Pred>
bool all_of_group(G g, T x, Pred pred, QS_ND_HERE) {
  return all_of_group(g, static_cast<bool>(pred(x)), where);
}
template <group_type G>
bool none_of_group(G g, bool pred, QS_ND_HERE) {
  return !any_of_group(g, pred, where);
}
template <group_type G, typename T, typename Pred>
bool none_of_group(G g, T x, Pred pred, QS_ND_HERE) {
  return !any_of_group(g, static_cast<bool>(pred(x)), where);
}

// Sub-group shuffles. A source lane outside the sub-group gives the item its own value.
template <typename T>
T select_from_group(sub_group g, T x, sub_group::id_type remote_local_id, QS_ND_HERE) {
  return detail::nd::shuffle(g, x, static_cast<std::uint32_t>(remote_local_id[0]), where);
}
template <typename T>
T shift_group_left(sub_group g, T x, sub_group::linear_id_type delta = 1, QS_ND_HERE) {
  const std::uint64_t src = std::uint64_t(g.get_local_linear_id()) + delta;
  return detail::nd::shuffle(g, x, src > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(src), where);
}
template <typename T>
T shift_group_right(sub_group g, T x, sub_group::linear_id_type delta = 1, QS_ND_HERE) {
  const std::uint32_t lane = g.get_local_linear_id();
  return detail::nd::shuffle(g, x, lane >= delta ? lane - delta : UINT32_MAX, where);
}
template <typename T>
T permute_group_by_xor(sub_group g, T x, sub_group::linear_id_type mask, QS_ND_HERE) {
  return detail::nd::shuffle(g, x, g.get_local_linear_id() ^ mask, where);
}

// Joint forms: the group's items cooperate on one range (the same arguments in every item).
template <group_type G, typename Ptr, typename Op>
detail::nd::value_of<Ptr> joint_reduce(G g, Ptr first, Ptr last, Op op, QS_ND_HERE) {
  using T = detail::nd::value_of<Ptr>;
  auto fn = [&](detail::nd::collective* const* m, std::uint32_t k) {
    T acc = first == last ? detail::nd::identity_or_default<Op, T>() : *first;
    if (first != last)
      for (Ptr p = std::next(first); p != last; ++p) acc = op(acc, *p);
    for (std::uint32_t i = 0; i < k; ++i) detail::nd::put(m[i], acc);
  };
  return detail::nd::rendezvous_with<T>(g, nullptr, fn, where);
}
template <group_type G, typename Ptr, typename T, typename Op>
T joint_reduce(G g, Ptr first, Ptr last, T init, Op op, QS_ND_HERE) {
  auto fn = [&](detail::nd::collective* const* m, std::uint32_t k) {
    T acc = init;
    for (Ptr p = first; p != last; ++p) acc = op(acc, *p);
    for (std::uint32_t i = 0; i < k; ++i) detail::nd::put(m[i], acc);
  };
  return detail::nd::rendezvous_with<T>(g, nullptr, fn, where);
}

namespace detail::nd {
inline void done(collective* const* m, std::uint32_t k) {
  for (std::uint32_t i = 0; i < k; ++i) put(m[i], char(0));
}
template <typename G, typename InPtr, typename OutPtr, typename T, typename Op>
OutPtr joint_scan(const G& g, InPtr first, InPtr last, OutPtr result, const Op& op, const T* init, bool inclusive,
                  std::source_location where) {
  auto fn = [&](collective* const* m, std::uint32_t k) {
    OutPtr out = result;
    if (inclusive) {
      if (first == last) return done(m, k);
      T acc = init ? op(*init, static_cast<T>(*first)) : static_cast<T>(*first);
      *out = acc;
      ++out;
      for (InPtr p = std::next(first); p != last; ++p, ++out) *out = acc = op(acc, static_cast<T>(*p));
    } else {
      T acc = *init;
      for (InPtr p = first; p != last; ++p, ++out) {
        const T v = static_cast<T>(*p);  // read before the write: the ranges may be the same
        *out = acc;
        acc = op(acc, v);
      }
    }
    done(m, k);
  };
  rendezvous_with<char>(g, nullptr, fn, where);
  return result + (last - first);
}
}  // namespace detail::nd

template <group_type G, typename InPtr, typename OutPtr, typename Op>
OutPtr joint_exclusive_scan(G g, InPtr first, InPtr last, OutPtr result, Op op, QS_ND_HERE) {
  using T = detail::nd::value_of<OutPtr>;
  static_assert(has_known_identity_v<Op, T>, "exclusive scan without init needs an operation with a known identity");
  const T init = known_identity_v<Op, T>;
  return detail::nd::joint_scan(g, first, last, result, op, &init, false, where);
}
template <group_type G, typename InPtr, typename OutPtr, typename T, typename Op>
OutPtr joint_exclusive_scan(G g, InPtr first, InPtr last, OutPtr result, T init, Op op, QS_ND_HERE) {
  return detail::nd::joint_scan(g, first, last, result, op, &init, false, where);
}
template <group_type G, typename InPtr, typename OutPtr, typename Op>
OutPtr joint_inclusive_scan(G g, InPtr first, InPtr last, OutPtr result, Op op, QS_ND_HERE) {
  using T = detail::nd::value_of<OutPtr>;
  return detail::nd::joint_scan(g, first, last, result, op, static_cast<const T*>(nullptr), true, where);
}
template <group_type G, typename InPtr, typename OutPtr, typename Op, typename T>
OutPtr joint_inclusive_scan(G g, InPtr first, InPtr last, OutPtr result, Op op, T init, QS_ND_HERE) {
  return detail::nd::joint_scan(g, first, last, result, op, &init, true, where);
}

#undef QS_ND_HERE

}  // namespace _V1
}  // namespace sycl
