// Reads of one handle from several threads at once: mv, dotmv and mm, including the first calls
// that build the derived structures. Run under TSan (one OpenMP thread per caller).
#include <thread>

#include "core_support.hpp"

namespace qs::test {
namespace {

template <class P>
class CoreConcurrency : public ::testing::Test {};
using Some = ::testing::Types<TI<double, int32_t>, TI<std::complex<float>, int64_t>>;
TYPED_TEST_SUITE(CoreConcurrency, Some);

TYPED_TEST(CoreConcurrency, ReadsOfOneHandle) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  for (const auto& m : {banded<I, T>(2000, 15, 15, {.seed = 1}), random_csr<I, T>(1000, 1000, 0.06, 2)})
    for (Form f : {Form::csr3, Form::coo_shuffled}) {
      Stored<T, I> s;
      store(m, 1, f, s);
      const std::vector<T> x = values<T>(size_t(m.rows), 3);
      const int ops[] = {cpu_op_non_transpose, cpu_op_transpose, cpu_op_conjugate_transpose};
      std::vector<std::vector<T>> want;
      for (int op : ops) want.push_back(reference_mv(m, op, general(), T(1), x, T(0), x));
      constexpr int threads = 6, rounds = 4;
      std::vector<int> failures(threads, 0);
      std::vector<std::thread> ts;
      for (int t = 0; t < threads; ++t)
        ts.emplace_back([&, t] {
          for (int r = 0; r < rounds; ++r) {
            const int o = (t + r) % 3;
            std::vector<T> y(x.size());
            T d{};
            sparse_status_t st;
            if (t % 3 == 0)
              st = (Api<T, I>::mv)(ops[o], T(1), s.h, general(), x.data(), T(0), y.data());
            else if (t % 3 == 1)
              st = (Api<T, I>::dotmv)(ops[o], T(1), s.h, general(), x.data(), T(0), y.data(), &d);
            else
              st = (Api<T, I>::mm)(ops[o], T(1), s.h, general(), cpu_layout_column_major, x.data(), 1, I(x.size()),
                                   T(0), y.data(), I(y.size()));
            if (st != SPARSE_STATUS_SUCCESS)
              ++failures[size_t(t)];
            for (size_t i = 0; i < y.size(); ++i)
              if (std::abs(y[i] - want[size_t(o)][i]) > tolerance<T>(m.rows, 8.0)) {
                ++failures[size_t(t)];
                break;
              }
          }
        });
      for (auto& t : ts) t.join();
      for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
    }
}

// Transposed products from two callers at once on a matrix large enough for a team each: the
// scatter buffers kept with the handle serve one call while the other takes a block of its own,
// and grow from one column (mv) to several (mm).
TYPED_TEST(CoreConcurrency, TransposedProductsOfOneLargeHandle) {
  using T = typename TypeParam::T;
  using I = typename TypeParam::I;
  const auto m = banded<I, T>(20000, 12, 12, {.seed = 5});
  Stored<T, I> s;
  store(m, 1, Form::csr3, s);
  constexpr int ncol = 3;
  const size_t n = size_t(m.rows);
  const std::vector<T> x = values<T>(n * ncol, 7);  // column-major, n x ncol
  const int ops[] = {cpu_op_transpose, cpu_op_conjugate_transpose};
  std::vector<std::vector<T>> want[2];  // per op, per column
  for (int o = 0; o < 2; ++o)
    for (int c = 0; c < ncol; ++c) {
      const std::vector<T> xc(x.begin() + ptrdiff_t(n * c), x.begin() + ptrdiff_t(n * (c + 1)));
      want[o].push_back(reference_mv(m, ops[o], general(), T(1), xc, T(0), xc));
    }
  constexpr int threads = 2, rounds = 6;
  std::vector<int> failures(threads, 0);
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; ++t)
    ts.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        const int o = (t + r) % 2, cols = r % 2 == 0 ? 1 : ncol;
        std::vector<T> y(n * size_t(cols));
        const sparse_status_t st =
            cols == 1 ? (Api<T, I>::mv)(ops[o], T(1), s.h, general(), x.data(), T(0), y.data())
                      : (Api<T, I>::mm)(ops[o], T(1), s.h, general(), cpu_layout_column_major, x.data(), I(cols),
                                        I(n), T(0), y.data(), I(n));
        if (st != SPARSE_STATUS_SUCCESS) ++failures[size_t(t)];
        for (size_t i = 0; i < y.size(); ++i)
          if (std::abs(y[i] - want[o][i / n][i % n]) > tolerance<T>(30, 8.0)) {
            ++failures[size_t(t)];
            break;
          }
      }
    });
  for (auto& t : ts) t.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
}

}  // namespace
}  // namespace qs::test
