#pragma once
// Execution of range kernels: the range is split into contiguous chunks of linear ids, one per
// part of the kernel_task; each chunk calls the kernel in a tight loop (inlined, no call per item
// through a type-erased wrapper).
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include <sycl/detail/runtime.hpp>
#include <sycl/range.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {

template <int D, typename F>
inline void call_item(const F& f, const range<D>& r, const id<D>& i) {
  if constexpr (std::is_invocable_v<const F&, item<D>>) f(item_access::make<D, true>(r, i));
  else f(i);
}

template <int D, typename F>
void run_range_chunk(const F& f, const range<D>& r, std::size_t begin, std::size_t end) {
  if constexpr (D == 1) {
    for (std::size_t i = begin; i < end; ++i) call_item<1>(f, r, id<1>(i));
  } else {
    id<D> i = delinearize(begin, r);
    for (std::size_t l = begin; l < end; ++l) {
      call_item<D>(f, r, i);
      for (int d = D - 1; d >= 0; --d) {  // advance, last dimension fastest
        if (++i[d] < r[d] || d == 0) break;
        i[d] = 0;
      }
    }
  }
}

// Splitting of `total` items into chunks: enough to balance the workers, each large enough
// to amortise the claim.
struct chunking {
  std::size_t pieces = 0;
  std::size_t chunk = 0;
  static chunking of(std::size_t total) {
    constexpr std::size_t min_chunk = 2048;
    if (total == 0) return {0, 0};
    std::size_t want = std::max<std::size_t>(1, std::min(total / min_chunk, 4 * worker_count()));
    std::size_t chunk = (total + want - 1) / want;
    return {(total + chunk - 1) / chunk, chunk};
  }
};

template <int D, typename F>
kernel_task make_range_task(const range<D>& r, F f) {
  const std::size_t total = r.size();
  const chunking c = chunking::of(total);
  kernel_task t;
  t.pieces = c.pieces;
  t.run = [r, f = std::move(f), total, chunk = c.chunk](std::size_t p) {
    const std::size_t b = p * chunk;
    run_range_chunk<D>(f, r, b, std::min(total, b + chunk));
  };
  return t;
}

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
