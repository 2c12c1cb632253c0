#pragma once
// Kernel bodies of the CSR transpose B = op(A). Every array is a USM pointer or a device accessor
// (arrays.hpp raw() gives the element pointer), so one body serves both memory models.
//
// B's row pointer is the only working storage: zeroed, then the count of column c of A at c + 1,
// then (after an inclusive scan) the zero-based start of row c of B at c, then the insertion
// cursors, which end as the row ends; the final shift moves them one place right and adds B's
// base. Parallel kernels run one work-item per row of A with relaxed atomic fetch-adds on the
// cursors; single-task kernels do the same work in order on one work-item, so their rows come out
// sorted.
#include "manipulation/arrays.hpp"
#include "manipulation/index_kernels.hpp"

#include <sycl/sycl.hpp>

#include <cstdint>

namespace tessal::quor::sparse::manip::csrt {

template <class I>
using cursor = sycl::atomic_ref<I, sycl::memory_order::relaxed, sycl::memory_scope::system,
                                sycl::access::address_space::global_space>;

// The value stored in B: A's value, conjugated on request for complex types.
template <class T>
T placed(T v, bool conj) {
  if constexpr (is_complex<T>::value)
    if (conj) return T(v.real(), -v.imag());
  return v;
}

template <class I, class Ptr>
struct zero_fill {
  Ptr rp;
  void operator()(sycl::id<1> id) const { raw(rp)[id[0]] = I(0); }
};

// Parallel count: entry c + 1 of B's row pointer gains one per entry of A in column c.
template <class I, class ARp, class ACol, class BRp>
struct count_parallel {
  ARp a_rp;
  I base_a;
  ACol a_col;
  BRp b_rp;
  void operator()(sycl::id<1> id) const {
    const auto i = static_cast<std::size_t>(id[0]);
    const I* rp = raw(a_rp);
    const I* col = raw(a_col);
    for (I k = rp[i] - base_a; k < rp[i + 1] - base_a; ++k)
      cursor<I>(raw(b_rp)[static_cast<std::size_t>(col[k] - base_a + 1)]).fetch_add(I(1));
  }
};

// Parallel placement: each entry of A row i takes the next slot of its row of B.
template <class T, class I, bool Values, class ARp, class ACol, class AVal, class BRp, class BCol, class BVal>
struct place_parallel {
  ARp a_rp;
  I base_a;
  ACol a_col;
  AVal a_val;
  bool conj;
  BRp b_rp;
  BCol b_col;
  I base_b;
  BVal b_val;
  void operator()(sycl::id<1> id) const {
    const auto i = static_cast<std::size_t>(id[0]);
    const I* rp = raw(a_rp);
    const I* col = raw(a_col);
    for (I k = rp[i] - base_a; k < rp[i + 1] - base_a; ++k) {
      const I c = col[k] - base_a;
      const I p = cursor<I>(raw(b_rp)[static_cast<std::size_t>(c)]).fetch_add(I(1));
      raw(b_col)[p] = static_cast<I>(static_cast<I>(i) + base_b);
      if constexpr (Values) raw(b_val)[p] = placed<T>(raw(a_val)[k], conj);
    }
  }
};

// Row ends (held at 0..ncols-1) to row starts in B's base: one place right, base added.
template <class I, class BRp>
void shift_row_ends(BRp b_rp, I ncols, I base_b) {
  I* rp = raw(b_rp);
  for (I j = ncols; j > 0; --j) rp[j] = rp[j - 1] + base_b;
  rp[0] = base_b;
}

template <class I, class BRp>
struct finalize {
  I ncols;
  BRp b_rp;
  I base_b;
  void operator()() const { shift_row_ends<I>(b_rp, ncols, base_b); }
};

// Single-task count, the counts of count_parallel in order.
template <class I, class ARp, class ACol, class BRp>
struct count_single {
  I nrows;
  ARp a_rp;
  I base_a;
  ACol a_col;
  BRp b_rp;
  void operator()() const {
    const I* rp = raw(a_rp);
    const I* col = raw(a_col);
    I* out = raw(b_rp);
    if (nrows <= 0) return;
    for (I k = rp[0] - base_a; k < rp[nrows] - base_a; ++k) ++out[col[k] - base_a + 1];
  }
};

// Single-task inclusive scan over the ncols + 1 entries; the last sum also goes to the total.
template <class I, class BRp, class Total>
struct scan_single {
  I ncols;
  BRp b_rp;
  Total total;
  void operator()() const {
    I* rp = raw(b_rp);
    for (I j = 1; j <= ncols; ++j) rp[j] += rp[j - 1];
    raw(total)[0] = static_cast<std::int64_t>(ncols >= 0 ? rp[ncols] : I(0));
  }
};

// Single-task placement in ascending rows of A (so each row of B comes out sorted), then the
// final shift.
template <class T, class I, bool Values, class ARp, class ACol, class AVal, class BRp, class BCol, class BVal>
struct place_single {
  I nrows;
  I ncols;
  ARp a_rp;
  I base_a;
  ACol a_col;
  AVal a_val;
  bool conj;
  BRp b_rp;
  BCol b_col;
  I base_b;
  BVal b_val;
  void operator()() const {
    const I* rp = raw(a_rp);
    const I* col = raw(a_col);
    I* cur = raw(b_rp);
    for (I i = 0; i < nrows; ++i)
      for (I k = rp[i] - base_a; k < rp[i + 1] - base_a; ++k) {
        const I p = cur[col[k] - base_a]++;
        raw(b_col)[p] = static_cast<I>(i + base_b);
        if constexpr (Values) raw(b_val)[p] = placed<T>(raw(a_val)[k], conj);
      }
    shift_row_ends<I>(b_rp, ncols, base_b);
  }
};

}  // namespace tessal::quor::sparse::manip::csrt
