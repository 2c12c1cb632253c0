// Operands of the CSC SpMV launchers, the three launchers behind one call,
// and the dense reference of y = alpha * op(A) x + beta * y with op the transpose (or the
// conjugate transpose) of a CSR matrix A.
#pragma once

#include "decls/spmv_launchers.hpp"
#include "library_test.hpp"
#include "sparse_gen.hpp"
#include "spmv_support.hpp"

#include <sycl/ext/tessal/platform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qs::test::csc {

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;
using spmv::combo;
using spmv::device_array;

enum class family { default_kernel, syclvec, subgroup };

// A launcher with its tuning parameters (kernelParam1, kernelParam2).
struct launch_choice {
  family kind;
  int p1 = 0, p2 = 0;
};

inline std::string to_string(const launch_choice& c) {
  const char* names[] = {"default", "syclvec", "subgroup"};
  return std::string(names[static_cast<int>(c.kind)]) + "<" + std::to_string(c.p1) + "," + std::to_string(c.p2) + ">";
}

// The choices a value type can run: the default kernel, the nine vectorised pairs (real types)
// and the four sub-group pairs.
template <class V>
std::vector<launch_choice> all_choices() {
  std::vector<launch_choice> out{{family::default_kernel, 0, 0}};
  if constexpr (!is_complex_v<V>)
    for (int wg : {256, 64, 4})
      for (int vec : {16, 8, 4}) out.push_back({family::syclvec, wg, vec});
  for (int b : {8, 4})
    for (int sg : {32, 16}) out.push_back({family::subgroup, b, sg});
  return out;
}

// The matrix and operands of one product, host side.
template <class V, class I>
struct problem {
  csr_matrix<I, V> a;  // nrows x ncols, base 0 or 1
  std::vector<V> x;    // nrows
  std::vector<V> y;    // ncols, then a few sentinels the launch must not touch
};

constexpr std::size_t sentinels = 3;

// CSR with the given row lengths; columns and values hashed (values in [-1, 1)), so a row may
// hold a column more than once.
template <class V, class I>
problem<V, I> make_problem(const std::vector<std::int64_t>& lengths, std::int64_t ncols, int base, std::uint64_t seed) {
  problem<V, I> p;
  p.a.rows = static_cast<I>(lengths.size());
  p.a.cols = static_cast<I>(ncols);
  p.a.base = base;
  p.a.row_ptr.push_back(static_cast<I>(base));
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    for (std::int64_t k = 0; k < lengths[r]; ++k) {
      const std::uint64_t h = hash3(seed, r, static_cast<std::uint64_t>(k));
      p.a.col.push_back(static_cast<I>(static_cast<std::int64_t>(h % static_cast<std::uint64_t>(ncols)) + base));
      p.a.val.push_back(hashed_value<V>(seed + 1, static_cast<std::int64_t>(r), k));
    }
    p.a.row_ptr.push_back(static_cast<I>(p.a.col.size() + static_cast<std::size_t>(base)));
  }
  for (std::size_t r = 0; r < lengths.size(); ++r) p.x.push_back(hashed_value<V>(seed + 2, static_cast<std::int64_t>(r), 7));
  for (std::int64_t c = 0; c < ncols; ++c) p.y.push_back(hashed_value<V>(seed + 3, c, 11));
  for (std::size_t s = 0; s < sentinels; ++s) p.y.push_back(V(-7));
  return p;
}

// y = alpha * op(A) x + beta * y over the first ncols entries; beta == 0 overwrites y.
template <class V, class I>
std::vector<V> reference(const problem<V, I>& p, V alpha, V beta, bool conj) {
  std::vector<V> out = p.y;
  for (I c = 0; c < p.a.cols; ++c) out[c] = beta == V(0) ? V(0) : beta * p.y[c];
  for (I r = 0; r < p.a.rows; ++r)
    for (I k = p.a.row_ptr[r] - p.a.base; k < p.a.row_ptr[r + 1] - p.a.base; ++k) {
      const V v = conj ? conj_if_complex(p.a.val[k]) : p.a.val[k];
      out[p.a.col[k] - p.a.base] += alpha * (p.x[r] * v);
    }
  return out;
}

// got against the reference of p, each element within `terms` roundings of the sum of the
// magnitudes that make it up (so cancellation in a column does not call for a looser test).
template <class V, class I>
void expect_matches_reference(const std::vector<V>& got, const problem<V, I>& p, V alpha, V beta, bool conj,
                              const std::string& what, std::size_t terms = 64) {
  const std::vector<V> want = reference(p, alpha, beta, conj);
  std::vector<double> mag(p.y.size(), 0.0);
  for (I c = 0; c < p.a.cols; ++c) mag[c] = beta == V(0) ? 0.0 : std::abs(beta) * std::abs(p.y[c]);
  for (I r = 0; r < p.a.rows; ++r)
    for (I k = p.a.row_ptr[r] - p.a.base; k < p.a.row_ptr[r + 1] - p.a.base; ++k)
      mag[p.a.col[k] - p.a.base] += std::abs(alpha) * std::abs(p.x[r]) * std::abs(p.a.val[k]);
  ASSERT_EQ(got.size(), want.size()) << what;
  int reported = 0;
  for (std::size_t i = 0; i < got.size() && reported < 10; ++i) {
    const bool sentinel = i >= static_cast<std::size_t>(p.a.cols);
    const bool ok = sentinel ? got[i] == want[i] : std::abs(got[i] - want[i]) <= tolerance<V>(terms) * std::max(1.0, mag[i]);
    if (!ok) {
      ADD_FAILURE() << what << " element " << i << ": got " << got[i] << ", want " << want[i];
      ++reported;
    }
  }
}

// Runs one launcher on operands already on the device; returns its event.
template <class V, class I, memory_model M>
sycl::event run(sycl::queue& q, const launch_choice& c, sparse::gemvInternalData& rec, device_array<I, M>& rp,
                device_array<I, M>& ci, device_array<V, M>& val, device_array<V, M>& x, device_array<V, M>& y, I base,
                I ncols, I nrows, V alpha, V beta, bool conj, const std::vector<sycl::event>& deps = {}) {
  rec.kernelParam1 = c.p1;
  rec.kernelParam2 = c.p2;
  const sparse::containerType ct = sparse::container_type_of<M>;
  namespace k = sparse::gpu::csc::kernels;
  switch (c.kind) {
    case family::syclvec:
      if constexpr (!is_complex_v<V>)
        return k::sparse_gemv_syclvec<V, I, M>(q, &rec, rp.get(), ci.get(), val.get(), x.get(), y.get(), base, ncols,
                                               nrows, alpha, beta, ct, conj, deps);
      else
        break;
    case family::subgroup:
      return k::sparse_gemv_subgroup_singleRow<V, I, M>(q, &rec, rp.get(), ci.get(), val.get(), x.get(), y.get(), base,
                                                        ncols, nrows, alpha, beta, ct, conj, deps);
    case family::default_kernel:
      break;
  }
  return k::sparse_gemv_default<V, I, M>(q, &rec, rp.get(), ci.get(), val.get(), x.get(), y.get(), base, ncols, nrows,
                                         alpha, beta, ct, conj, deps);
}

// The operands of a problem on the device, and the product run with one choice.
template <class V, class I, memory_model M>
struct device_problem {
  device_problem(sycl::queue& q, const problem<V, I>& p, sycl::usm::alloc y_kind = sycl::usm::alloc::shared)
      : q(q), p(p), rp(q, p.a.row_ptr), ci(q, p.a.col), val(q, p.a.val), x(q, p.x), y(q, p.y, y_kind) {}

  sycl::event run(const launch_choice& c, V alpha, V beta, bool conj) {
    return csc::run<V, I, M>(q, c, rec, rp, ci, val, x, y, static_cast<I>(p.a.base), p.a.cols, p.a.rows, alpha, beta,
                             conj);
  }

  sycl::queue& q;
  const problem<V, I>& p;
  sparse::gemvInternalData rec;
  device_array<I, M> rp, ci;
  device_array<V, M> val, x, y;
};

// The scatter names of a choice, as the launch log shows them (prefix, tuning suffix).
inline std::string scatter_prefix(const launch_choice& c) {
  switch (c.kind) {
    case family::syclvec: return "gemv_syclvec_csc_kernel<";
    case family::subgroup: return "gemv_subgroup_singleRow_csc_kernel<";
    default: return "gemv_default_csc_kernel<";
  }
}

}  // namespace qs::test::csc
