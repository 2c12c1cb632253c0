#pragma once
// sycl::buffer: a view (element type, range, byte offset) of a shared root storage. Copies share
// ownership; the last copy of a family waits for the work on its bytes and then writes back.
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include <sycl/access.hpp>
#include <sycl/detail/runtime.hpp>
#include <sycl/exception.hpp>
#include <sycl/property.hpp>
#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {

class handler;
template <typename T, int D, access_mode M, target Tg, access::placeholder P> class accessor;
template <typename T, int D, access_mode M> class host_accessor;

template <typename T>
using buffer_allocator = std::allocator<T>;

namespace detail {
struct buffer_access;
template <typename T> constexpr std::size_t storage_align() { return alignof(T) > 128 ? alignof(T) : 128; }
}  // namespace detail

template <typename T, int D = 1, typename A = buffer_allocator<std::remove_const_t<T>>>
class buffer {
  static_assert(std::is_trivially_copyable_v<T>, "buffer elements must be trivially copyable");
  using U = std::remove_const_t<T>;

 public:
  using value_type = T;
  using reference = T&;
  using const_reference = const T&;
  using allocator_type = A;

  buffer(const range<D>& r, const property_list& props = {}) : buffer(r, A(), props) {}
  buffer(const range<D>& r, A alloc, const property_list& props = {}) : range_(r), alloc_(alloc), props_(props) {
    init(nullptr, nullptr);
  }
  buffer(U* host, const range<D>& r, const property_list& props = {}) requires(!std::is_const_v<T>)
      : buffer(host, r, A(), props) {}
  buffer(U* host, const range<D>& r, A alloc, const property_list& props = {}) requires(!std::is_const_v<T>)
      : range_(r), alloc_(alloc), props_(props) {
    init(host, host);
    if (host) set_final_data(host);
  }
  buffer(const U* host, const range<D>& r, const property_list& props = {}) : buffer(host, r, A(), props) {}
  buffer(const U* host, const range<D>& r, A alloc, const property_list& props = {})
      : range_(r), alloc_(alloc), props_(props) {
    init(host, nullptr);
  }
  buffer(const std::shared_ptr<U>& host, const range<D>& r, const property_list& props = {})
      : range_(r), props_(props) {
    init(host.get(), nullptr);
    if (host) set_final_data(host);
  }
  template <typename It, int N = D, typename = std::enable_if_t<N == 1 && !std::is_pointer_v<It> &&
                                                           !std::is_integral_v<It>>>
  buffer(It first, It last, const property_list& props = {}) : props_(props) {
    std::vector<U> tmp(first, last);
    range_ = range<D>(tmp.size());
    init(nullptr, nullptr);
    detail::stage_initial_data(*storage_, tmp.data(), tmp.size() * sizeof(U));
  }
  // Sub-buffer: a contiguous region of a root buffer.
  buffer(buffer& parent, const id<D>& offset, const range<D>& r);

  buffer(const buffer&) = default;
  buffer(buffer&&) = default;
  buffer& operator=(const buffer&) = default;
  buffer& operator=(buffer&&) = default;

  range<D> get_range() const { return range_; }
  std::size_t size() const noexcept { return range_.size(); }
  std::size_t get_count() const noexcept { return size(); }
  std::size_t byte_size() const noexcept { return size() * sizeof(T); }
  std::size_t get_size() const noexcept { return byte_size(); }
  A get_allocator() const { return alloc_; }
  bool is_sub_buffer() const noexcept { return sub_; }
  template <typename P> bool has_property() const noexcept { return props_.template has_property<P>(); }
  template <typename P> P get_property() const { return props_.template get_property<P>(); }

  template <access_mode M = access_mode::read_write, target Tg = target::device>
  accessor<T, D, M, Tg, access::placeholder::false_t> get_access(handler& cgh) {
    return {*this, cgh};
  }
  template <access_mode M = access_mode::read_write, target Tg = target::device>
  accessor<T, D, M, Tg, access::placeholder::false_t> get_access(handler& cgh, range<D> r, id<D> off = {}) {
    return {*this, cgh, r, off};
  }
  template <access_mode M = access_mode::read_write>
  host_accessor<T, D, M> get_host_access() { return host_accessor<T, D, M>(*this); }
  template <typename Tag> auto get_host_access(Tag) {
    return host_accessor<T, D, detail::tag_traits<Tag>::mode>(*this);
  }
  template <typename Tag> auto get_host_access(range<D> r, id<D> off, Tag) {
    return host_accessor<T, D, detail::tag_traits<Tag>::mode>(*this, r, off);
  }
  template <access_mode M = access_mode::read_write>
  host_accessor<T, D, M> get_access() { return host_accessor<T, D, M>(*this); }

  // Write-back destination at destruction; null disables it.
  void set_final_data(std::nullptr_t) { detail::set_write_back(*owner_, nullptr); }
  template <typename Dst> void set_final_data(Dst* dst) {
    if (!dst) return set_final_data(nullptr);
    detail::set_write_back(*owner_, [dst](const void* p, std::size_t n) {
      if (p != dst) std::memcpy(dst, p, n);  // with use_host_ptr the storage is the destination
    });
  }
  template <typename Dst> void set_final_data(std::shared_ptr<Dst> dst) {
    if (!dst) return set_final_data(nullptr);
    detail::set_write_back(*owner_, [dst](const void* p, std::size_t n) {
      if (p != dst.get()) std::memcpy(dst.get(), p, n);
    });
  }
  template <typename Dst> void set_final_data(std::weak_ptr<Dst> dst) {
    detail::set_write_back(*owner_, [dst](const void* p, std::size_t n) {
      if (auto d = dst.lock()) std::memcpy(d.get(), p, n);
    });
  }
  void set_write_back(bool flag = true) { detail::enable_write_back(*owner_, flag); }

  // Same bytes, another element type or shape. Not a sub-buffer, even for a root buffer.
  template <typename T2, int D2 = D, typename A2 = buffer_allocator<std::remove_const_t<T2>>>
  buffer<T2, D2, A2> reinterpret(range<D2> r) const {
    if (r.size() * sizeof(T2) != byte_size())
      throw exception(make_error_code(errc::invalid), "reinterpret: the total byte size must not change");
    buffer<T2, D2, A2> b;
    b.owner_ = owner_;
    b.storage_ = storage_;
    b.byte_offset_ = byte_offset_;
    b.range_ = r;
    b.sub_ = sub_;
    b.props_ = props_;
    return b;
  }
  template <typename T2, int D2 = D, typename A2 = buffer_allocator<std::remove_const_t<T2>>>
    requires(D2 == 1)
  buffer<T2, D2, A2> reinterpret() const {
    if (byte_size() % sizeof(T2) != 0)
      throw exception(make_error_code(errc::invalid), "reinterpret: the byte size is not a multiple of the type");
    return reinterpret<T2, 1, A2>(range<1>(byte_size() / sizeof(T2)));
  }

  friend bool operator==(const buffer& a, const buffer& b) {
    return a.storage_ == b.storage_ && a.byte_offset_ == b.byte_offset_ && a.range_ == b.range_;
  }
  friend bool operator!=(const buffer& a, const buffer& b) { return !(a == b); }

 private:
  friend struct detail::buffer_access;
  template <typename, int, typename> friend class buffer;
  buffer() = default;

  void init(const U* initial, U* host) {
    const bool use_host = host != nullptr && props_.template has_property<property::buffer::use_host_ptr>();
    storage_ = detail::make_storage(byte_size(), detail::storage_align<T>(), initial, host, use_host);
    owner_ = detail::make_owner(storage_, 0, byte_size());
  }

  std::shared_ptr<detail::buffer_owner> owner_;
  std::shared_ptr<detail::buffer_storage> storage_;
  std::size_t byte_offset_ = 0;  // of this view in the root storage
  range<D> range_{};
  bool sub_ = false;
  A alloc_{};
  property_list props_;
};

template <typename T, int D, typename A>
buffer<T, D, A>::buffer(buffer& parent, const id<D>& offset, const range<D>& r)
    : storage_(parent.storage_), range_(r), sub_(true), alloc_(parent.alloc_) {
  if (parent.sub_) throw exception(make_error_code(errc::invalid), "A sub-buffer cannot be made of a sub-buffer.");
  for (int d = 0; d < D; ++d)
    if (offset[d] + r[d] > parent.range_[d])
      throw exception(make_error_code(errc::invalid), "The sub-buffer does not fit in its parent buffer.");
  int first = 0;  // contiguous: every dimension after the first one longer than 1 is whole
  while (first < D - 1 && r[first] == 1) ++first;
  for (int d = first + 1; d < D; ++d)
    if (r[d] != parent.range_[d] && r.size() != 0)
      throw exception(make_error_code(errc::invalid), "A sub-buffer must be a contiguous region.");
  byte_offset_ = parent.byte_offset_ + detail::linearize(offset, parent.range_) * sizeof(T);
  owner_ = detail::make_owner(storage_, byte_offset_, byte_offset_ + byte_size());
}

template <typename It>
buffer(It, It, const property_list& = {}) -> buffer<typename std::iterator_traits<It>::value_type, 1>;
template <typename T, int D> buffer(T*, const range<D>&, const property_list& = {}) -> buffer<T, D>;
template <typename T, int D> buffer(const T*, const range<D>&, const property_list& = {}) -> buffer<T, D>;

namespace detail {
struct buffer_access {
  template <typename B> static const auto& storage(const B& b) { return b.storage_; }
  template <typename B> static std::size_t byte_offset(const B& b) { return b.byte_offset_; }
  // A root buffer over existing storage (interop): no write-back, waits for its work at the end.
  template <typename T, int D, typename A>
  static buffer<T, D, A> wrap(std::shared_ptr<buffer_storage> s, const range<D>& r) {
    buffer<T, D, A> b;
    b.range_ = r;
    b.storage_ = std::move(s);
    b.owner_ = make_owner(b.storage_, 0, b.byte_size());
    return b;
  }
};
}  // namespace detail

}  // namespace _V1
}  // namespace sycl
