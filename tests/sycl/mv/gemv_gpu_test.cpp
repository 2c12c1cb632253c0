// gemv on emulated GPUs of every architecture code and on the CPU device, against a dense
// reference: every format, operation, value type, index type and memory model, with the kind
// and parameters that the first product stores in the record.
#include "mv/gemv_gpu_support.hpp"

#include <span>

namespace {

using namespace qs::test;
using tessal::quor::transpose;

constexpr transpose all_ops[] = {transpose::nontrans, transpose::trans, transpose::conjtrans};

template <class V>
std::vector<V> vector_values(std::size_t n, double shift) {
  std::vector<V> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = scalar<V>(std::sin(shift + 0.7 * static_cast<double>(i)), std::cos(shift + 0.3 * static_cast<double>(i)));
  return v;
}

// (alpha, beta) pairs; beta == 0 runs over a y full of NaN.
template <class V>
std::pair<V, V> scalars_of(std::size_t k) {
  const std::pair<V, V> table[] = {{scalar<V>(1), scalar<V>(0)},
                                   {scalar<V>(-1), scalar<V>(1)},
                                   {scalar<V>(2.5), scalar<V>(-1)},
                                   {scalar<V>(0), scalar<V>(2.5)},
                                   {scalar<V>(1.5, -0.5), scalar<V>(-1, 0.25)}};
  return table[k % 5];
}

// One product against the reference; y is a USM allocation of `y_kind` for USM data.
template <class V, class I>
void check_product(sycl::queue& q, const csr_matrix<I, V>& a, handle_data<V, I>& d, transpose op, std::size_t k,
                   sycl::usm::alloc y_kind = sycl::usm::alloc::shared) {
  const auto [alpha, beta] = scalars_of<V>(k);
  const bool t = op != transpose::nontrans;
  const auto xs = vector_values<V>(static_cast<std::size_t>(t ? a.rows : a.cols), 1.0);
  auto ys = vector_values<V>(static_cast<std::size_t>(t ? a.cols : a.rows), 2.0);
  if (beta == V(0)) std::fill(ys.begin(), ys.end(), scalar<V>(std::nan(""), std::nan("")));
  double largest = 1.0;
  for (const V& v : a.val) largest = std::max(largest, static_cast<double>(std::abs(v)));
  const double tol = 4.0 * largest * tolerance<V>(product_terms(a));
  const auto want = gemv_reference(a, op, alpha, xs, beta, ys);
  SCOPED_TRACE(std::string(name_of(d.model())) + " " + name_of(op) + " scalars " + std::to_string(k % 5));
  if (d.model() == memory_model::usm) {
    usm_array<V> x(q, xs), y(q, ys, y_kind);
    sparse::gemv(q, op, alpha, d.get(), x.get(), beta, y.get()).wait();
    expect_near_vector(y.to_host(), want, tol);
  } else {
    dense_vector<V> x(q, xs, memory_model::buffer), y(q, ys, memory_model::buffer);
    sparse::gemv(q, op, alpha, d.get(), x.buffer(), beta, y.buffer());
    expect_near_vector(y.values(), want, tol);
  }
}

// The choice the first product stores for a CSR matrix (complex types run syclvec as marray
// with half the width).
template <class V>
record_choice first_use(int arch) {
  constexpr bool dp = std::is_same_v<real_t<V>, double>;
  record_choice c{1, 256, 16};
  if (arch == 1) c = {1, 256, dp ? 4 : 8};
  if (arch == 3 || arch == 4) c = {3, 8, 16};
  if (arch == 5) c = {1, 4, dp ? 16 : 4};
  if (arch == 6) c = {3, 8, 32};
  if (is_complex_v<V> && c.kind == 1) c = {2, c.p1, c.p2 / 2};
  return c;
}

template <class P>
class GpuGemv : public ::testing::Test {};
TYPED_TEST_SUITE(GpuGemv, value_index_types);

TYPED_TEST(GpuGemv, EveryArchitectureFormatAndOperation) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  std::size_t k = 0;
  for (int arch = 0; arch <= 7; ++arch) {
    SCOPED_TRACE("architecture " + std::to_string(arch));
    sycl::queue q = arch == 0 ? cpu_queue() : sycl::queue(gpu_of_architecture(arch));
    const auto a = random_sparse<I, V>(70, 45, 6, {.seed = std::uint64_t(arch + 1), .base = arch % 2});
    for (memory_model m : {memory_model::usm, memory_model::buffer})
      for (format f : {format::csr, format::coo}) {
        SCOPED_TRACE(name_of(f));
        handle_data<V, I> d(q, a, f, m);
        for (transpose op : all_ops) check_product(q, a, d, op, k++);
        const sparse::gemvInternalData* rec = d.get()->mainData->gemvData;
        if (arch == 0) {
          EXPECT_EQ(rec, nullptr);  // the CPU library serves the CPU device
          continue;
        }
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->devInfo->architecture, arch);
        if (f == format::coo) {
          EXPECT_EQ(rec->gemvKernelKind, -1);
        } else {
          EXPECT_EQ(choice_of(rec), first_use<V>(arch));
          // The transposed products ran column-wise on the same arrays without changing the kind.
          const int csc = first_use<V>(arch).kind == 3 ? 3 : (is_complex_v<V> ? -1 : 1);
          EXPECT_EQ(rec->cscKernelKind, csc);
        }
      }
  }
}

// No rows, no columns, no entries: y is scaled by beta (overwritten when beta is 0).
TYPED_TEST(GpuGemv, EmptyMatricesScaleY) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  sycl::queue q = gpu_queue();
  for (auto [rows, cols] : {std::pair{0, 7}, std::pair{6, 0}, std::pair{5, 4}}) {
    const auto a = random_sparse<I, V>(rows, cols, 0, {.base = 1});
    for (memory_model m : {memory_model::usm, memory_model::buffer})
      for (format f : {format::csr, format::coo}) {
        SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols) + " " + name_of(f));
        handle_data<V, I> d(q, a, f, m);
        for (transpose op : all_ops) {
          check_product(q, a, d, op, 0);
          check_product(q, a, d, op, 2);
        }
      }
  }
}

}  // namespace
