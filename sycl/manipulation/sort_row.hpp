#pragma once
// Sort of one CSR row by column index, values moving with their indices. It runs inside one
// work-item (and on the host): no recursion, no allocation, a fixed stack of 16 ranges in private
// memory. Rows of up to 16 entries go to small_list_sort; longer ones to a quicksort with a
// median-of-three pivot and Lomuto partitioning that keeps the larger part aside and goes on with
// the smaller one. A part that finds the stack full is sorted at once by Batcher's merge exchange.
// Not stable: equal keys may change their order.
#include <type_traits>
#include <utility>

namespace tessal::quor::sparse::gpu::kernels {

namespace sort_detail {

inline constexpr int small_list = 16;
inline constexpr int stack_ranges = 16;

// Keys and, unless V is void, values of one slice.
template <class I, class V>
struct slice {
  I* idx;
  V* val;

  void swap(I a, I b) const {
    std::swap(idx[a], idx[b]);
    if constexpr (!std::is_void_v<V>) std::swap(val[a], val[b]);
  }
  // Exchanges a and b (a before b) when the key at b is strictly smaller.
  void compare_exchange(I a, I b) const {
    if (idx[b] < idx[a]) swap(a, b);
  }
  slice at(I offset) const {
    if constexpr (std::is_void_v<V>)
      return {idx + offset, nullptr};
    else
      return {idx + offset, val + offset};
  }
};

// At most 16 entries: fixed exchange sequences for 2 to 4, stable insertion sort for 5 to 16.
template <class I, class V>
void small_sort(int n, const slice<I, V>& s) {
  if (n >= 5) {
    for (int k = 1; k < n; ++k) {
      const I key = s.idx[k];
      int j = k;
      if constexpr (std::is_void_v<V>) {
        for (; j > 0 && s.idx[j - 1] > key; --j) s.idx[j] = s.idx[j - 1];
        s.idx[j] = key;
      } else {
        const V value = s.val[k];
        for (; j > 0 && s.idx[j - 1] > key; --j) {
          s.idx[j] = s.idx[j - 1];
          s.val[j] = s.val[j - 1];
        }
        s.idx[j] = key;
        s.val[j] = value;
      }
    }
  } else if (n == 4) {
    s.compare_exchange(0, 2);
    s.compare_exchange(1, 3);
    s.compare_exchange(0, 1);
    s.compare_exchange(2, 3);
    s.compare_exchange(1, 2);
  } else if (n == 3) {
    s.compare_exchange(0, 2);
    s.compare_exchange(0, 1);
    s.compare_exchange(1, 2);
  } else if (n == 2) {
    s.compare_exchange(0, 1);
  }
}

// Batcher's merge-exchange sort (Knuth's Algorithm M) of m >= 2 entries.
template <class I, class V>
void merge_exchange(I m, const slice<I, V>& s) {
  // t: the largest power of two not above m - 1.
  I t = m - 1;
  for (unsigned shift = 1; shift < 8 * sizeof(I); shift <<= 1) t |= t >> shift;
  t -= t >> 1;
  for (I p = t; p > 0; p >>= 1) {
    I q = t;
    I r = 0;
    I d = p;
    for (;;) {
      for (I i = 0; i < m - d; ++i)
        if ((i & p) == r) s.compare_exchange(i, i + d);
      if (q == p) break;
      d = q - p;
      q >>= 1;
      r = p;
    }
  }
}

template <class I, class V>
void quicksort(I n, const slice<I, V>& s) {
  if (n < 2) return;
  if (n <= small_list) return small_sort(static_cast<int>(n), s);

  I stack[2 * stack_ranges];
  int top = 1;
  stack[0] = 0;
  stack[1] = n;
  // A part set aside: sorted now when short or when the stack is full, else stored.
  const auto dispose = [&](I lo, I hi) {
    const I m = hi - lo;
    if (m <= 0) return;
    if (m <= small_list) {
      small_sort(static_cast<int>(m), s.at(lo));
    } else if (top < 2 * stack_ranges - 2) {
      stack[top + 1] = lo;
      stack[top + 2] = hi;
      top += 2;
    } else {
      merge_exchange(m, s.at(lo));
    }
  };
  while (top >= 0) {
    I hi = stack[top];
    I lo = stack[top - 1];
    top -= 2;
    while (lo < hi) {
      if (hi - lo <= small_list) {
        small_sort(static_cast<int>(hi - lo), s.at(lo));
        break;
      }
      const I mid = lo + (hi - lo - 1) / 2;
      if (s.idx[mid] < s.idx[lo]) s.swap(lo, mid);
      if (s.idx[hi - 1] < s.idx[lo]) s.swap(lo, hi - 1);
      if (s.idx[mid] < s.idx[hi - 1]) s.swap(mid, hi - 1);
      const I pivot = s.idx[hi - 1];
      I i = lo;
      for (I j = lo; j < hi - 1; ++j) {
        if (s.idx[j] <= pivot) {
          s.swap(i, j);
          ++i;
        }
      }
      s.swap(i, hi - 1);
      const I p = i;
      if (p - lo > hi - p - 1) {
        dispose(lo, p);
        lo = p + 1;
      } else {
        dispose(p + 1, hi);
        hi = p;
      }
    }
  }
}

}  // namespace sort_detail

// At most 16 entries, values moving with their indices.
template <class T, class I>
void small_list_sort(int n, I* idx, T* val) {
  sort_detail::small_sort(n, sort_detail::slice<I, T>{idx, val});
}

// The n indices ascending, each value moved with its index; n below 2 (negative too) is a no-op.
template <class T, class I>
void quicksort_nonrecursive(I n, I* idx, T* val) {
  sort_detail::quicksort(n, sort_detail::slice<I, T>{idx, val});
}

// Indices alone, with the same decisions as the form with values.
template <class I>
void quicksort_nonrecursive(I n, I* idx) {
  sort_detail::quicksort(n, sort_detail::slice<I, void>{idx, nullptr});
}

}  // namespace tessal::quor::sparse::gpu::kernels
