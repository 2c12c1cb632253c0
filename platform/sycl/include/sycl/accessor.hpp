#pragma once
// Buffer accessors: `accessor` (device and host_task targets, bound to a command group) and
// `host_accessor` (blocks until the buffer's pending work allows the access).
#include <cstddef>
#include <memory>
#include <type_traits>

#include <sycl/access.hpp>
#include <sycl/buffer.hpp>
#include <sycl/handler.hpp>
#include <sycl/multi_ptr.hpp>
#include <sycl/property.hpp>
#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {

void* storage_base(const std::shared_ptr<buffer_storage>& s);  // allocates on the host if needed

constexpr access_kind kind_of(access_mode m) {
  return m == access_mode::read ? access_kind::read
         : (m == access_mode::write || m == access_mode::discard_write) ? access_kind::write
                                                                          : access_kind::read_write;
}

template <typename V, int D> class accessor_subscript;

// State and element access shared by accessor and host_accessor. `base_` is the start of the
// buffer view; the accessed region is `range_` at `offset_` within the view's range `mem_`.
template <typename V, int D>
class accessor_base {
 public:
  using value_type = V;
  using reference = V&;
  using const_reference = const V&;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;

  std::size_t size() const noexcept { return range_.size(); }
  std::size_t get_count() const noexcept { return size(); }
  std::size_t byte_size() const noexcept { return size() * sizeof(V); }
  std::size_t get_size() const noexcept { return byte_size(); }
  std::size_t max_size() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  range<D> get_range() const { return range_; }
  id<D> get_offset() const { return offset_; }
  range<D> get_buffer_range() const { return mem_; }  // range of the buffer view

  V& operator[](const id<D>& i) const { return base_[linearize(id<D>(i + offset_), mem_)]; }
  template <int N = D, std::enable_if_t<N == 1, int> = 0>
  V& operator[](std::size_t i) const { return base_[i + offset_[0]]; }
  template <int N = D, std::enable_if_t<(N > 1), int> = 0>
  accessor_subscript<V, D> operator[](std::size_t i) const { return {*this, i}; }

  // Start of the buffer view (the standard's choice, also for ranged accessors).
  V* get_pointer() const noexcept { return base_; }

  // Element iteration over the accessed region (1-dimensional accessors).
  template <int N = D, std::enable_if_t<N == 1, int> = 0> V* begin() const noexcept { return base_ + offset_[0]; }
  template <int N = D, std::enable_if_t<N == 1, int> = 0> V* end() const noexcept { return begin() + size(); }

 protected:
  template <typename B>
  void view(const B& b, const range<D>& r, const id<D>& off) {
    for (int d = 0; d < D; ++d)
      if (off[d] + r[d] > b.get_range()[d])
        throw exception(make_error_code(errc::invalid), "The accessed range exceeds the buffer.");
    storage_ = buffer_access::storage(b);
    view_offset_ = buffer_access::byte_offset(b);
    mem_ = b.get_range();
    range_ = r;
    offset_ = off;
  }
  // Byte range of the root storage that the accessor touches.
  std::size_t lo() const { return view_offset_ + linearize(offset_, mem_) * sizeof(V); }
  std::size_t hi() const {
    if (size() == 0) return lo();
    id<D> last = offset_;
    for (int d = 0; d < D; ++d) last[d] += range_[d] - 1;
    return view_offset_ + (linearize(last, mem_) + 1) * sizeof(V);
  }
  void set_base(void* root) { base_ = reinterpret_cast<V*>(static_cast<char*>(root) + view_offset_); }

  V* base_ = nullptr;
  range<D> mem_{};
  range<D> range_{};
  id<D> offset_{};
  std::size_t view_offset_ = 0;
  std::shared_ptr<buffer_storage> storage_;
};

template <typename V, int D>
class accessor_subscript {
 public:
  accessor_subscript(const accessor_base<V, D>& a, std::size_t i) : a_(a) { i_[0] = i; }
  template <int N = D, std::enable_if_t<N == 2, int> = 0>
  V& operator[](std::size_t j) const { return a_[id<2>(i_[0], j)]; }
  template <int N = D, std::enable_if_t<N == 3, int> = 0>
  auto operator[](std::size_t j) const {
    struct last {
      const accessor_base<V, 3>& a;
      std::size_t i, j;
      V& operator[](std::size_t k) const { return a[id<3>(i, j, k)]; }
    };
    return last{a_, i_[0], j};
  }

 private:
  const accessor_base<V, D>& a_;
  std::size_t i_[1];
};

template <typename Acc, typename Fn>
void for_each_element(const Acc& a, Fn&& fn) {
  constexpr int D = std::remove_cvref_t<decltype(a.get_range())>::dimensions;
  const auto r = a.get_range();
  for (std::size_t l = 0, n = r.size(); l < n; ++l) fn(a[delinearize<D>(l, r)], l);
}
template <typename Acc>
constexpr bool is_contiguous(const Acc& a) {
  constexpr int D = std::remove_cvref_t<decltype(a.get_range())>::dimensions;
  const auto r = a.get_range();
  const auto m = a.get_buffer_range();
  int first = 0;
  while (first < D - 1 && r[first] == 1) ++first;
  for (int d = first + 1; d < D; ++d)
    if (r[d] != m[d]) return false;
  return true;
}

template <typename T, access_mode M>
using accessor_value_t = std::conditional_t<M == access_mode::read, const T, T>;
}  // namespace detail

template <typename T, int D = 1, access_mode M = (std::is_const_v<T> ? access_mode::read : access_mode::read_write),
          target Tg = target::device, access::placeholder P = access::placeholder::false_t>
class accessor : public detail::accessor_base<detail::accessor_value_t<std::remove_const_t<T>, M>, D> {
  using base = detail::accessor_base<detail::accessor_value_t<std::remove_const_t<T>, M>, D>;
  template <typename Tag> static constexpr bool tag_ok = detail::tag_traits<Tag>::mode == M;

 public:
  using value_type = typename base::value_type;
  template <access::decorated Dec> using accessor_ptr = multi_ptr<value_type, access::address_space::global_space, Dec>;

  accessor() = default;

  template <typename A>
  accessor(buffer<T, D, A>& b, handler& cgh, const property_list& = {}) : accessor(b, cgh, b.get_range(), id<D>()) {}
  template <typename A, detail::access_tag Tag>
  accessor(buffer<T, D, A>& b, handler& cgh, Tag, const property_list& = {}) : accessor(b, cgh) {}
  template <typename A>
  accessor(buffer<T, D, A>& b, handler& cgh, range<D> r, const property_list& = {}) : accessor(b, cgh, r, id<D>()) {}
  template <typename A, detail::access_tag Tag>
  accessor(buffer<T, D, A>& b, handler& cgh, range<D> r, Tag, const property_list& = {}) : accessor(b, cgh, r, id<D>()) {}
  template <typename A, detail::access_tag Tag>
  accessor(buffer<T, D, A>& b, handler& cgh, range<D> r, id<D> off, Tag, const property_list& = {})
      : accessor(b, cgh, r, off) {}
  template <typename A>
  accessor(buffer<T, D, A>& b, handler& cgh, range<D> r, id<D> off, const property_list& = {}) {
    this->view(b, r, off);
    bind(cgh);
  }

  // Placeholders: bound later with handler::require.
  template <typename A>
  accessor(buffer<T, D, A>& b, const property_list& = {}) : accessor(b, b.get_range(), id<D>()) {}
  template <typename A, detail::access_tag Tag>
  accessor(buffer<T, D, A>& b, Tag, const property_list& = {}) : accessor(b, b.get_range(), id<D>()) {}
  template <typename A>
  accessor(buffer<T, D, A>& b, range<D> r, id<D> off, const property_list& = {}) {
    this->view(b, r, off);
    placeholder_ = true;
    this->set_base(detail::storage_base(this->storage_));
  }

  bool is_placeholder() const noexcept { return placeholder_; }
  template <access::decorated Dec = access::decorated::no>
  accessor_ptr<Dec> get_multi_ptr() const noexcept { return accessor_ptr<Dec>(this->base_); }

  friend bool operator==(const accessor& a, const accessor& b) {
    return a.base_ == b.base_ && a.range_ == b.range_ && a.offset_ == b.offset_;
  }
  friend bool operator!=(const accessor& a, const accessor& b) { return !(a == b); }

 private:
  friend class handler;
  void bind(handler& cgh) {
    this->set_base(detail::require_storage(cgh, this->storage_, this->lo(), this->hi(), detail::kind_of(M)));
  }
  bool placeholder_ = false;
};

template <typename T, int D, typename A>
accessor(buffer<T, D, A>&, handler&, const property_list& = {}) -> accessor<T, D>;
template <typename T, int D, typename A, detail::access_tag Tag>
accessor(buffer<T, D, A>&, handler&, Tag, const property_list& = {})
    -> accessor<T, D, detail::tag_traits<Tag>::mode, detail::tag_traits<Tag>::tgt>;
template <typename T, int D, typename A>
accessor(buffer<T, D, A>&, handler&, range<D>, const property_list& = {}) -> accessor<T, D>;
template <typename T, int D, typename A, detail::access_tag Tag>
accessor(buffer<T, D, A>&, handler&, range<D>, Tag, const property_list& = {})
    -> accessor<T, D, detail::tag_traits<Tag>::mode, detail::tag_traits<Tag>::tgt>;
template <typename T, int D, typename A>
accessor(buffer<T, D, A>&, handler&, range<D>, id<D>, const property_list& = {}) -> accessor<T, D>;
template <typename T, int D, typename A, detail::access_tag Tag>
accessor(buffer<T, D, A>&, handler&, range<D>, id<D>, Tag, const property_list& = {})
    -> accessor<T, D, detail::tag_traits<Tag>::mode, detail::tag_traits<Tag>::tgt>;
template <typename T, int D, typename A>
accessor(buffer<T, D, A>&, const property_list& = {}) -> accessor<T, D>;
template <typename T, int D, typename A, detail::access_tag Tag>
accessor(buffer<T, D, A>&, Tag, const property_list& = {})
    -> accessor<T, D, detail::tag_traits<Tag>::mode, detail::tag_traits<Tag>::tgt>;

template <typename T, int D = 1, access_mode M = (std::is_const_v<T> ? access_mode::read : access_mode::read_write)>
class host_accessor : public detail::accessor_base<detail::accessor_value_t<std::remove_const_t<T>, M>, D> {
 public:
  host_accessor() = default;
  template <typename A>
  host_accessor(buffer<T, D, A>& b, const property_list& = {}) : host_accessor(b, b.get_range(), id<D>()) {}
  template <typename A, detail::access_tag Tag>
  host_accessor(buffer<T, D, A>& b, Tag, const property_list& = {}) : host_accessor(b, b.get_range(), id<D>()) {}
  template <typename A>
  host_accessor(buffer<T, D, A>& b, range<D> r, const property_list& = {}) : host_accessor(b, r, id<D>()) {}
  template <typename A, detail::access_tag Tag>
  host_accessor(buffer<T, D, A>& b, range<D> r, Tag, const property_list& = {}) : host_accessor(b, r, id<D>()) {}
  template <typename A, detail::access_tag Tag>
  host_accessor(buffer<T, D, A>& b, range<D> r, id<D> off, Tag, const property_list& = {})
      : host_accessor(b, r, off) {}
  template <typename A>
  host_accessor(buffer<T, D, A>& b, range<D> r, id<D> off, const property_list& = {}) {
    this->view(b, r, off);
    void* root = nullptr;
    guard_ = detail::acquire_host_access(this->storage_, this->lo(), this->hi(), detail::kind_of(M), &root);
    this->set_base(root);
  }

  template <access::decorated Dec = access::decorated::no>
  auto get_multi_ptr() const noexcept {
    return multi_ptr<typename host_accessor::value_type, access::address_space::generic_space, Dec>(this->base_);
  }

 private:
  std::shared_ptr<void> guard_;  // releases the buffer range when the last copy goes
};

template <typename T, int D, typename A>
host_accessor(buffer<T, D, A>&, const property_list& = {}) -> host_accessor<T, D>;
template <typename T, int D, typename A, detail::access_tag Tag>
host_accessor(buffer<T, D, A>&, Tag, const property_list& = {}) -> host_accessor<T, D, detail::tag_traits<Tag>::mode>;
template <typename T, int D, typename A>
host_accessor(buffer<T, D, A>&, range<D>, const property_list& = {}) -> host_accessor<T, D>;
template <typename T, int D, typename A, detail::access_tag Tag>
host_accessor(buffer<T, D, A>&, range<D>, Tag, const property_list& = {}) -> host_accessor<T, D, detail::tag_traits<Tag>::mode>;
template <typename T, int D, typename A>
host_accessor(buffer<T, D, A>&, range<D>, id<D>, const property_list& = {}) -> host_accessor<T, D>;
template <typename T, int D, typename A, detail::access_tag Tag>
host_accessor(buffer<T, D, A>&, range<D>, id<D>, Tag, const property_list& = {})
    -> host_accessor<T, D, detail::tag_traits<Tag>::mode>;

}  // namespace _V1
}  // namespace sycl
