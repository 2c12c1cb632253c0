// What the row-per-work-item CSR SpMV tests (multi-array, vectorised and default kernels) add to
// the shared SpMV helpers: their column count, a shared real matrix, the launcher's inputs with
// the check of y (sentinels past nrows untouched), and y with NaN where beta is zero.
#pragma once

#include "decls/spmv_launchers.hpp"
#include "library_test.hpp"
#include "mtx.hpp"
#include "sparse_gen.hpp"
#include "spmv_support.hpp"

#include <sycl/ext/tessal/platform.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace row_spmv {

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;
using qs::test::spmv::any_nan;
using qs::test::spmv::combo;
using qs::test::spmv::device_array;
using qs::test::spmv::dense_reference;
using qs::test::spmv::ends_with;
using qs::test::spmv::expect_matches;
using qs::test::spmv::hashed_vector;
using qs::test::spmv::letter;
using qs::test::spmv::make_matrix;
using qs::test::spmv::make_value;
using qs::test::spmv::name_suffix;
using qs::test::spmv::nan_value;
using qs::test::spmv::write_after_delay;

inline constexpr std::int64_t ncols = 37;

// One of the shared real matrices: a complex one for complex T, one with irregular rows otherwise.
template <class T, class I>
qs::test::csr_matrix<I, T> shared_matrix(int base) {
  qs::test::mtx_options o;
  o.base = base;
  const std::string file = qs::test::is_complex_v<T> ? "/young1c.mtx" : "/rajat19.mtx";
  return qs::test::read_mtx_csr<I, T>(std::string(QS_MATRICES_DIR) + file, o);
}


// The launcher's inputs in the memory model under test; y has `pad` sentinel entries past nrows.
template <class C>
struct problem {
  using T = typename C::value;
  using I = typename C::index;
  static constexpr memory_model M = C::model;
  static constexpr std::size_t pad = 5;

  problem(sycl::queue& q, const qs::test::csr_matrix<I, T>& a, std::vector<T> x0, std::vector<T> y0)
      : a(a), x(std::move(x0)), y_old(std::move(y0)), rp(q, a.row_ptr), ci(q, a.col), va(q, a.val), xa(q, x),
        ya(q, y_old) {}

  // Runs `launcher` (a CSR launcher instance) with the record's parameters (p1, p2).
  template <class Launcher>
  sycl::event run(sycl::queue& q, Launcher launcher, int p1, int p2, T alpha, T beta, bool conj,
                  const std::vector<sycl::event>& deps = {}) {
    rec.kernelParam1 = p1;
    rec.kernelParam2 = p2;
    I base = static_cast<I>(a.base), rows = a.rows;
    return launcher(q, &rec, rp.get(), ci.get(), va.get(), xa.get(), ya.get(), base, rows, alpha, beta,
                    sparse::container_type_of<M>, conj, deps);
  }

  // y after the launch against the dense reference; entries past nrows must keep their sentinels.
  void check(T alpha, T beta, bool conj, const std::string& what) {
    const std::vector<T> got = ya.read();
    const std::vector<T> want = dense_reference(a, x, alpha, beta, y_old, conj);
    std::int64_t longest = 0;
    for (std::int64_t r = 0; r < a.rows; ++r)
      longest = std::max<std::int64_t>(longest, a.row_ptr[r + 1] - a.row_ptr[r]);
    const double scale = std::max({1.0, double(std::abs(alpha)), double(std::abs(beta))});
    expect_matches(got, want, 4 * scale * qs::test::tolerance<T>(static_cast<std::size_t>(longest) + 4), what);
    for (std::size_t r = static_cast<std::size_t>(a.rows); r < got.size(); ++r)
      EXPECT_EQ(got[r], y_old[r]) << what << ": past nrows, element " << r;
  }

  const qs::test::csr_matrix<I, T>& a;
  std::vector<T> x, y_old;
  device_array<I, M> rp, ci;
  device_array<T, M> va, xa, ya;
  sparse::gemvInternalData rec;
};

// y for `rows` rows plus the sentinels, NaN in the rows when beta is zero (it must not survive).
template <class T>
std::vector<T> initial_y(std::size_t rows, T beta, std::uint64_t seed = 5) {
  std::vector<T> y = hashed_vector<T>(rows + 5, seed);
  if (beta == T(0)) std::fill(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(rows), nan_value<T>());
  return y;
}

}  // namespace row_spmv
