// Row-ordered views of a handle for the product kernels, and the structures derived for them:
// rows of COO data, the transposed structure, the nnz-balanced row partition and the scatter plan.
#pragma once

#include "handle.hpp"

#include <algorithm>
#include <shared_mutex>

namespace quor::cpu {

// Row i holds the positions [start[i] - pbase, end[i] - pbase); position k has the column
// idx[k] - ibase and the value val[perm ? perm[k] : k]. Values are always the caller's array, so
// that a change of the caller's values is seen; only structure is ever derived.
template <class T, class I>
struct Rows {
  int64_t n = 0, ncols = 0;
  const I* start = nullptr;
  const I* end = nullptr;
  int pbase = 0;
  const I* idx = nullptr;
  int ibase = 0;
  const T* val = nullptr;
  const I* perm = nullptr;
  int64_t nnz = 0;
};

// COO entries in row order: ptr (n + 1, zero-based); idx and perm null when the caller's entries
// are already in row order, else the columns in row order and their positions in the caller's
// arrays.
template <class I>
struct RowView : Derived {
  int64_t n = 0;
  owned<I> ptr, idx, perm;
};

// The transposed structure (zero-based): row j of it lists the entries of column j of the matrix,
// in increasing row order; perm gives each entry's position in the caller's value array.
//
// For repeated op 11/12 products (optimize with a hint) it is used in one of two ways. When the
// entries of each of its rows lie close together in the caller's arrays (`preferred`), a product
// gathers the caller's values through perm: the values it reads stay in cache from one row to the
// next, and later changes of them are seen by construction. Otherwise it may hold the values in
// its own order, `tval`, with `snap`, the caller's values as they were copied: a product first
// compares the caller's values with snap (a streaming read) and copies them again if they changed,
// so that its gather reads values in order instead of through perm.
template <class I>
struct Transposed : Derived {
  owned<I> ptr, idx, perm;
  std::atomic<bool> preferred{false};
  owned<unsigned char> tval, snap;  // value copies, both nnz values of the handle's type
  std::shared_mutex values_lock;    // shared: reading tval; exclusive: copying the values again
};

// Chunks of consecutive rows with about equal non-zeros, and the column range [lo, hi) that each
// chunk touches. Buffers of an op 11/12 product by scattering: chunk c owns off[c]..off[c+1).
struct ScatterPlan : Derived {
  int chunks = 0;
  owned<int64_t> split, lo, hi, off;  // split and off: chunks + 1
  int64_t total = 0;                  // sum of the ranges
  bool narrow = false;                // the ranges overlap little: scattering is cheap
  // The buffers, kept from one product to the next: a fresh block on every call costs page faults
  // in every thread, and giving it back interrupts every core that touched it (on a virtual
  // machine, waiting for cores that are not running). One call at a time holds it.
  mutable std::atomic<bool> scratch_busy{false};
  mutable owned<unsigned char> scratch;
  mutable size_t scratch_bytes = 0;
};

// n elements of scratch for one product: the plan's kept buffer when no other call holds it and
// `keep` allows keeping that much, else a block of this call's own. get() is null on allocation
// failure.
template <class T>
class ScatterScratch {
 public:
  ScatterScratch(const ScatterPlan& P, int64_t n, bool keep = true) : P_(P) {
    const size_t bytes = size_t(std::max<int64_t>(n, 1)) * sizeof(T);
    if (keep && !P.scratch_busy.exchange(true, std::memory_order_acquire)) {
      if (P.scratch_bytes < bytes) {
        P.scratch.reset();
        P.scratch = alloc_array<unsigned char>(int64_t(bytes));
        P.scratch_bytes = P.scratch ? bytes : 0;
      }
      if (P.scratch) {
        held_ = true;
        p_ = reinterpret_cast<T*>(P.scratch.get());
        return;
      }
      P.scratch_busy.store(false, std::memory_order_release);
    }
    own_ = alloc_array<T>(n);
    p_ = own_.get();
  }
  ~ScatterScratch() {
    if (held_) P_.scratch_busy.store(false, std::memory_order_release);
  }
  ScatterScratch(const ScatterScratch&) = delete;
  ScatterScratch& operator=(const ScatterScratch&) = delete;
  T* get() const { return p_; }

 private:
  const ScatterPlan& P_;
  owned<T> own_;
  T* p_ = nullptr;
  bool held_ = false;
};

// Bytes of scratch that products of A may use and the handle keep between calls: no more than
// the matrix's own values and indices, though at least 64 MiB.
inline double scratch_budget(const sparse_matrix& A, size_t value_bytes) {
  const double index_bytes = A.width == IndexWidth::i4 ? 4.0 : 8.0;
  const int64_t forced = hooks::scatter_budget();
  return forced >= 0 ? double(forced)
                     : std::max(64.0 * 1024 * 1024, double(A.nnz) * (double(value_bytes) + index_bytes));
}

// Whether op 11/12 products of A scatter into per-chunk buffers (else they use the transposed
// structure): when the ranges overlap little, or the buffers fit the scratch budget.
inline bool scatter_fits(const sparse_matrix& A, const ScatterPlan& P, size_t value_bytes, int64_t width) {
  if (P.narrow) return true;
  return double(P.total) * double(width) * double(value_bytes) <= scratch_budget(A, value_bytes);
}

// The view of the rows of COO data A (its row view, built on first use).
template <class T, class I>
sparse_status_t coo_rows_of(sparse_matrix& A, Rows<T, I>& out);
// The view of the rows of A: CSR directly (inline: every product starts here), COO as above.
template <class T, class I>
inline sparse_status_t rows_of(sparse_matrix& A, Rows<T, I>& R) {
  if (A.format != Format::csr) return coo_rows_of(A, R);
  R.n = A.rows;
  R.ncols = A.cols;
  R.start = A.start<I>();
  R.end = A.end<I>();
  R.pbase = A.base;
  R.idx = A.coli<I>();
  R.ibase = A.base;
  R.val = A.vals<T>();
  R.perm = nullptr;
  R.nnz = A.nnz;
  return ok;
}
// The rows of the transposed matrix; built on first use. The values are still A's.
template <class T, class I>
sparse_status_t transposed_of(sparse_matrix& A, Rows<T, I>& out);
// The rows of the transposed matrix when optimize chose them for op 11/12 products, else
// not_supported.
template <class T, class I>
sparse_status_t preferred_transposed_of(sparse_matrix& A, Rows<T, I>& out);
// Builds the transposed structure and marks it as preferred when its rows read values from a
// window of the caller's array that fits a core's cache and, for long rows, the matrix fits the
// team's caches (optimize).
template <class I>
sparse_status_t prefer_transposed(sparse_matrix& A);
// The rows of the transposed matrix with values in its own order, refreshed from the caller's
// values if they changed; `hold` keeps them from changing until released. not_supported when
// optimize made no such copy.
template <class T, class I>
sparse_status_t transposed_values_of(sparse_matrix& A, Rows<T, I>& out, std::shared_lock<std::shared_mutex>& hold,
                                     int threads);
// Makes that copy (optimize).
template <class I>
sparse_status_t make_transposed_values(sparse_matrix& A);
// The scatter plan of A, built on first use; null on allocation failure.
template <class I>
const ScatterPlan* scatter_plan_of(sparse_matrix& A);

// Splits rows [0, n) into `parts` ranges of about equal non-zeros: split[0..parts].
template <class T, class I>
void split_rows(const Rows<T, I>& R, int parts, int64_t* split);

// Tells a view's position and column apart from its base.
template <class T, class I>
inline int64_t row_begin(const Rows<T, I>& R, int64_t i) { return int64_t(R.start[i]) - R.pbase; }
template <class T, class I>
inline int64_t row_end(const Rows<T, I>& R, int64_t i) { return int64_t(R.end[i]) - R.pbase; }

}  // namespace quor::cpu

namespace quor::cpu {

// Which entries of a row a product uses: all, or a triangle (with or without the stored diagonal;
// a unit diagonal is then added by the caller of the kernel).
enum class Tri : uint8_t { none, lower, upper };

struct Filter {
  Tri tri = Tri::none;
  bool unit = false;
  // keeps entry (i, j)
  bool keep(int64_t i, int64_t j) const {
    const int64_t d = unit ? 0 : 1;
    return tri == Tri::none || (tri == Tri::lower ? j < i + d : j > i - d);
  }
  // the same filter on the transposed matrix
  Filter flipped() const {
    return {tri == Tri::lower ? Tri::upper : tri == Tri::upper ? Tri::lower : Tri::none, unit};
  }
};

inline Filter filter_of(cpu_matrix_descr d) {
  if (d.type != cpu_matrix_triangular) return {};
  return {d.mode == cpu_fill_lower ? Tri::lower : Tri::upper, d.diag == cpu_diag_unit};
}

// out[i] = beta * out[i] for i < n, or 0 when beta is 0 (NaN in out does not survive).
template <class T>
void scale(T* out, int64_t n, T beta) {
  if (beta == T(0)) {
    for (int64_t i = 0; i < n; ++i) out[i] = T(0);
  } else if (beta != T(1)) {
    for (int64_t i = 0; i < n; ++i) out[i] *= beta;
  }
}

// At most this many threads in one team (sizes stack arrays of partitions).
inline constexpr int max_team = 256;

// Bytes of matrix data the caches hold from one product to the next (about the last-level cache).
inline constexpr double cached_bytes = 32.0 * 1024 * 1024;

}  // namespace quor::cpu
