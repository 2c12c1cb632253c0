#pragma once
// nd_item, group and sub_group.
//
// Sub-groups: the work-items of a work-group, in order of their local linear id (last dimension
// fastest), form consecutive sub-groups of the kernel's sub-group size; when the work-group size is
// not a multiple of it, the last sub-group is partial.
#include <algorithm>
#include <cstdint>
#include <source_location>
#include <type_traits>

#include <sycl/detail/nd_atomic.hpp>
#include <sycl/detail/nd_engine.hpp>
#include <sycl/detail/nd_range.hpp>
#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {

namespace access {
enum class fence_space { local_space, global_space, global_and_local };
}  // namespace access

template <int D> class nd_item;
class sub_group;

namespace detail::nd {
struct access;
template <int D> range<D> range_of(const std::size_t* v) {
  range<D> r;
  for (int d = 0; d < D; ++d) r[d] = v[d];
  return r;
}
template <int D> id<D> id_of(const std::size_t* v) {
  id<D> r;
  for (int d = 0; d < D; ++d) r[d] = v[d];
  return r;
}
void barrier(group_exec& g, bool sub, std::source_location where);
}  // namespace detail::nd

template <int D = 1>
class group {
 public:
  using id_type = id<D>;
  using range_type = range<D>;
  using linear_id_type = std::size_t;
  static constexpr int dimensions = D;
  static constexpr memory_scope fence_scope = memory_scope::work_group;

  id<D> get_group_id() const { return detail::nd::id_of<D>(g_->group); }
  std::size_t get_group_id(int d) const { return g_->group[d]; }
  std::size_t operator[](int d) const { return g_->group[d]; }
  id<D> get_local_id() const { return detail::delinearize(lid_, get_local_range()); }
  std::size_t get_local_id(int d) const { return get_local_id()[d]; }
  range<D> get_local_range() const { return detail::nd::range_of<D>(g_->s->local); }
  std::size_t get_local_range(int d) const { return g_->s->local[d]; }
  range<D> get_group_range() const { return detail::nd::range_of<D>(g_->s->groups); }
  std::size_t get_group_range(int d) const { return g_->s->groups[d]; }
  range<D> get_max_local_range() const { return get_local_range(); }
  std::size_t get_group_linear_id() const { return g_->group_linear; }
  std::size_t get_local_linear_id() const { return lid_; }
  std::size_t get_group_linear_range() const { return g_->s->group_count; }
  std::size_t get_local_linear_range() const { return g_->n; }
  bool leader() const { return lid_ == 0; }

  friend bool operator==(const group& a, const group& b) { return a.g_->group_linear == b.g_->group_linear; }
  friend bool operator!=(const group& a, const group& b) { return !(a == b); }

 private:
  friend struct detail::nd::access;
  template <int> friend class nd_item;
  group(detail::nd::group_exec* g, std::uint32_t lid) : g_(g), lid_(lid) {}
  detail::nd::group_exec* g_;
  std::uint32_t lid_;
};

class sub_group {
 public:
  using id_type = id<1>;
  using range_type = range<1>;
  using linear_id_type = std::uint32_t;
  static constexpr int dimensions = 1;
  static constexpr memory_scope fence_scope = memory_scope::sub_group;

  id<1> get_group_id() const { return id<1>(get_group_linear_id()); }
  id<1> get_local_id() const { return id<1>(get_local_linear_id()); }
  range<1> get_local_range() const { return range<1>(get_local_linear_range()); }
  range<1> get_max_local_range() const { return range<1>(g_->s->sg_size); }
  range<1> get_group_range() const { return range<1>(g_->s->sg_count); }
  std::uint32_t get_group_linear_id() const { return lid_ / g_->s->sg_size; }
  std::uint32_t get_local_linear_id() const { return lid_ % g_->s->sg_size; }
  std::uint32_t get_group_linear_range() const { return g_->s->sg_count; }
  std::uint32_t get_local_linear_range() const {
    const std::uint32_t sg = g_->s->sg_size, base = lid_ / sg * sg;
    return std::min(sg, g_->n - base);
  }
  bool leader() const { return get_local_linear_id() == 0; }

  // SYCL 1.2.1 forms, still used by kernels.
  void barrier(std::source_location where = std::source_location::current()) const {
    detail::nd::barrier(*g_, true, where);
  }

 private:
  friend struct detail::nd::access;
  template <int> friend class nd_item;
  sub_group(detail::nd::group_exec* g, std::uint32_t lid) : g_(g), lid_(lid) {}
  detail::nd::group_exec* g_;
  std::uint32_t lid_;
};

template <int D = 1>
class nd_item {
 public:
  static constexpr int dimensions = D;
  nd_item() = delete;

  id<D> get_global_id() const {
    id<D> r;
    for (int d = 0; d < D; ++d) r[d] = get_global_id(d);
    return r;
  }
  std::size_t get_global_id(int d) const { return g_->global_base[d] + local_[d]; }
  std::size_t get_global_linear_id() const {
    std::size_t l = 0;
    for (int d = 0; d < D; ++d) l = l * g_->s->global[d] + (g_->group[d] * g_->s->local[d] + local_[d]);
    return l;
  }
  id<D> get_local_id() const { return local_; }
  std::size_t get_local_id(int d) const { return local_[d]; }
  std::size_t get_local_linear_id() const { return lid_; }
  group<D> get_group() const { return group<D>(g_, lid_); }
  std::size_t get_group(int d) const { return g_->group[d]; }
  std::size_t get_group_linear_id() const { return g_->group_linear; }
  sub_group get_sub_group() const { return sub_group(g_, lid_); }
  range<D> get_group_range() const { return detail::nd::range_of<D>(g_->s->groups); }
  std::size_t get_group_range(int d) const { return g_->s->groups[d]; }
  range<D> get_global_range() const { return detail::nd::range_of<D>(g_->s->global); }
  std::size_t get_global_range(int d) const { return g_->s->global[d]; }
  range<D> get_local_range() const { return detail::nd::range_of<D>(g_->s->local); }
  std::size_t get_local_range(int d) const { return g_->s->local[d]; }
  id<D> get_offset() const { return detail::nd::id_of<D>(g_->s->offset); }
  nd_range<D> get_nd_range() const { return nd_range<D>(get_global_range(), get_local_range(), get_offset()); }

  void barrier(access::fence_space = access::fence_space::global_and_local,
               std::source_location where = std::source_location::current()) const {
    detail::nd::barrier(*g_, false, where);
  }
  void mem_fence(access::fence_space = access::fence_space::global_and_local) const {
    atomic_fence(memory_order::acq_rel, memory_scope::work_group);
  }

 private:
  friend struct detail::nd::access;
  nd_item(detail::nd::group_exec* g, std::uint32_t lid) : g_(g), lid_(lid) {
    if constexpr (D == 1) local_[0] = lid;
    else local_ = detail::delinearize(lid, get_local_range());
  }
  detail::nd::group_exec* g_;
  std::uint32_t lid_;
  id<D> local_;
};

template <typename T> struct is_group : std::false_type {};
template <int D> struct is_group<group<D>> : std::true_type {};
template <> struct is_group<sub_group> : std::true_type {};
template <typename T> inline constexpr bool is_group_v = is_group<T>::value;

namespace detail::nd {
struct access {
  template <int D> static nd_item<D> item(group_exec& g, std::uint32_t lid) { return nd_item<D>(&g, lid); }
  template <typename G> static group_exec& exec(const G& g) { return *g.g_; }
  template <typename G> static std::uint32_t lid(const G& g) { return g.lid_; }
};
template <typename G> constexpr bool is_sub = std::is_same_v<std::remove_cv_t<G>, sub_group>;

// A barrier of the running item's group or sub-group.
inline void barrier(group_exec& g, bool sub, std::source_location where) {
  collective c;
  c.where = where;
  arrive(g, sub, c);
}
}  // namespace detail::nd

}  // namespace _V1
}  // namespace sycl
