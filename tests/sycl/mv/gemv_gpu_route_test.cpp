// Routes of the GPU gemv: the kernel family each record choice launches (launch log), the copies
// that serve transposed products with y in host memory, optimize_gemv followed by transposed and
// normal products, a device change behind one handle, the entry point's checks, and the shared
// matrices.
#include "mv/gemv_gpu_support.hpp"

#include "mtx.hpp"

#include <filesystem>

namespace {

using namespace qs::test;
using tessal::quor::transpose;

bool ran(const sycl::ext::tessal::launch_log& log, const std::string& token) {
  for (const auto& r : log.kernels())
    if (r.kernel_name.find(token) != std::string::npos) return true;
  return false;
}
std::string kernels_of(const sycl::ext::tessal::launch_log& log) {
  std::string all;
  for (const auto& r : log.kernels()) all += r.kernel_name + "; ";
  return all;
}

template <class V>
std::vector<V> values_for(std::size_t n, double shift) {
  std::vector<V> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = scalar<V>(std::cos(shift + 0.4 * double(i)), std::sin(0.9 * double(i)));
  return v;
}

// gemv with y of `y_kind` (USM data) against the reference; returns y.
template <class V, class I>
std::vector<V> product(sycl::queue& q, const csr_matrix<I, V>& a, handle_data<V, I>& d, transpose op,
                       sycl::usm::alloc y_kind = sycl::usm::alloc::device) {
  const bool t = op != transpose::nontrans;
  const auto xs = values_for<V>(static_cast<std::size_t>(t ? a.rows : a.cols), 0.3);
  const auto ys = values_for<V>(static_cast<std::size_t>(t ? a.cols : a.rows), 1.1);
  const V alpha = scalar<V>(1.5, 0.5), beta = scalar<V>(-0.5, 0.25);
  std::vector<V> got;
  if (d.model() == memory_model::usm) {
    usm_array<V> x(q, xs, sycl::usm::alloc::device), y(q, ys, y_kind);
    sparse::gemv(q, op, alpha, d.get(), x.get(), beta, y.get()).wait();
    got = y.to_host();
  } else {
    dense_vector<V> x(q, xs, memory_model::buffer), y(q, ys, memory_model::buffer);
    sparse::gemv(q, op, alpha, d.get(), x.buffer(), beta, y.buffer());
    got = y.values();
  }
  double largest = 1.0;
  for (const V& v : a.val) largest = std::max(largest, static_cast<double>(std::abs(v)));
  expect_near_vector(got, gemv_reference(a, op, alpha, xs, beta, ys), 4.0 * largest * tolerance<V>(product_terms(a)),
                     name_of(op));
  return got;
}

// The family each first-use choice launches, row-wise and column-wise.
TEST(GpuGemvRoutes, FirstUseFamiliesPerArchitecture) {
  struct row {
    int arch;
    const char *real_rows, *complex_rows, *real_cols, *complex_cols;
  };
  const row table[] = {
      {1, "syclvec_csr", "marray_csr", "syclvec_csc", "default_csc"},
      {2, "syclvec_csr", "marray_csr", "syclvec_csc", "default_csc"},
      {3, "subgroup_", "subgroup_", "singleRow_csc", "singleRow_csc"},
      {5, "syclvec_csr", "marray_csr", "syclvec_csc", "default_csc"},
      {6, "subgroup_", "subgroup_", "singleRow_csc", "singleRow_csc"},
      {7, "syclvec_csr", "marray_csr", "syclvec_csc", "default_csc"},
  };
  const auto real = random_sparse<std::int32_t, double>(90, 70, 5, {.seed = 4});
  const auto cplx = random_sparse<std::int64_t, std::complex<float>>(90, 70, 5, {.seed = 4, .base = 1});
  for (const row& r : table)
    for (memory_model m : {memory_model::usm, memory_model::buffer}) {
      SCOPED_TRACE("architecture " + std::to_string(r.arch) + " " + name_of(m));
      sycl::queue q(gpu_of_architecture(r.arch));
      handle_data<double, std::int32_t> dr(q, real, format::csr, m);
      handle_data<std::complex<float>, std::int64_t> dc(q, cplx, format::csr, m);
      sycl::ext::tessal::launch_log log;
      product(q, real, dr, transpose::nontrans);
      EXPECT_TRUE(ran(log, r.real_rows)) << kernels_of(log);
      log.clear();
      product(q, cplx, dc, transpose::nontrans);
      EXPECT_TRUE(ran(log, r.complex_rows)) << kernels_of(log);
      log.clear();
      product(q, real, dr, transpose::trans);
      EXPECT_TRUE(ran(log, r.real_cols)) << kernels_of(log);
      log.clear();
      product(q, cplx, dc, transpose::conjtrans);
      EXPECT_TRUE(ran(log, r.complex_cols)) << kernels_of(log);
    }
}

// Irregular rows on architecture 6: the merge path is chosen; a transposed product then runs the
// default column-wise kernel without replacing that choice, and the next normal product still
// takes the merge path.
template <class V>
void optimize_then_products(memory_model m) {
  SCOPED_TRACE(name_of(m));
  sycl::queue q(gpu_of_architecture(6));
  const auto a = rows_of_lengths<std::int32_t, V>(400, 380, {1, 1, 1, 1, 1, 1, 1, 1, 1, 100}, 1);
  handle_data<V, std::int32_t> d(q, a, format::csr, m);
  handle_data<V, std::int32_t> plain(q, a, format::csr, m);
  sparse::optimize_gemv(q, transpose::nontrans, d.get()).wait();
  const sparse::gemvInternalData* rec = d.get()->mainData->gemvData;
  ASSERT_EQ(rec->gemvKernelKind, 5);
  sycl::ext::tessal::launch_log log;
  product(q, a, d, transpose::trans);
  EXPECT_TRUE(ran(log, "default_csc")) << kernels_of(log);
  EXPECT_EQ(rec->gemvKernelKind, 5);
  EXPECT_EQ(rec->cscKernelKind, -1);
  log.clear();
  const auto tuned = product(q, a, d, transpose::nontrans);
  EXPECT_TRUE(ran(log, "merge_subgroup")) << kernels_of(log);
  // The same products without the analysis give the same y.
  expect_near_vector(product(q, a, plain, transpose::nontrans), tuned, 1e-4);
}

TEST(GpuGemvRoutes, MergePathThenTransposedThenNormal) {
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    optimize_then_products<float>(m);
    optimize_then_products<std::complex<double>>(m);
  }
}

// optimize_gemv for an operation, then gemv with it, agrees with gemv alone on every architecture.
TEST(GpuGemvRoutes, OptimizedProductsAgree) {
  const auto a = rows_of_lengths<std::int64_t, std::complex<double>>(200, 150, {2, 3, 40, 1, 1, 1, 1, 1});
  for (int arch = 1; arch <= 7; ++arch)
    for (transpose op : {transpose::nontrans, transpose::trans, transpose::conjtrans}) {
      SCOPED_TRACE("architecture " + std::to_string(arch));
      sycl::queue q(gpu_of_architecture(arch));
      handle_data<std::complex<double>, std::int64_t> d(q, a, format::csr, memory_model::usm);
      sparse::optimize_gemv(q, op, d.get()).wait();
      product(q, a, d, op);
      product(q, a, d, op);
    }
}

// USM data with y in host memory: a transposed product builds the copy once and runs row-wise on
// it; later products, whatever y, use it. COO data never get a copy.
TEST(GpuGemvRoutes, HostOutputBuildsTheTransposedCopy) {
  sycl::queue q = gpu_queue();
  const auto a = random_sparse<std::int32_t, float>(60, 80, 6, {.seed = 9});
  handle_data<float, std::int32_t> d(q, a, format::csr, memory_model::usm);
  sycl::ext::tessal::launch_log log;
  product(q, a, d, transpose::trans, sycl::usm::alloc::host);
  const sparse::sparseStructure* copy = d.get()->transposedData;
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(ran(log, "_csc")) << kernels_of(log);
  ASSERT_NE(copy->gemvData, nullptr);
  EXPECT_EQ(d.get()->mainData->gemvData, nullptr);
  product(q, a, d, transpose::trans, sycl::usm::alloc::host);
  product(q, a, d, transpose::trans, sycl::usm::alloc::shared);
  EXPECT_EQ(d.get()->transposedData, copy);
  EXPECT_EQ(d.get()->conjTransposedData, nullptr);
  log.clear();
  product(q, a, d, transpose::conjtrans, sycl::usm::alloc::shared);  // no copy for conjtrans: column-wise
  EXPECT_TRUE(ran(log, "_csc")) << kernels_of(log);

  handle_data<float, std::int32_t> coo(q, a, format::coo, memory_model::usm);
  log.clear();
  product(q, a, coo, transpose::trans, sycl::usm::alloc::host);
  EXPECT_EQ(coo.get()->transposedData, nullptr);
  EXPECT_TRUE(ran(log, "non_atomics")) << kernels_of(log);
}

// A symmetric matrix is its own transpose: conjtrans with y in host memory runs row-wise on the
// main data with conjugated values.
TEST(GpuGemvRoutes, SymmetricConjugateTransposeWithHostOutput) {
  sycl::queue q = gpu_queue();
  const auto half = random_sparse<std::int64_t, std::complex<float>>(40, 40, 4, {.seed = 5});
  const auto t = qs::test::transpose(half);
  coo_matrix<std::int64_t, std::complex<float>> both = to_coo(half);
  const auto tc = to_coo(t);
  both.row.insert(both.row.end(), tc.row.begin(), tc.row.end());
  both.col.insert(both.col.end(), tc.col.begin(), tc.col.end());
  both.val.insert(both.val.end(), tc.val.begin(), tc.val.end());
  const auto a = to_csr(both);
  handle_data<std::complex<float>, std::int64_t> d(q, a, format::csr, memory_model::usm);
  sparse::set_matrix_property(d.get(), tessal::quor::sparse::property::symmetric);
  sycl::ext::tessal::launch_log log;
  product(q, a, d, transpose::conjtrans, sycl::usm::alloc::host);
  EXPECT_EQ(d.get()->transposedData, d.get()->mainData);
  EXPECT_EQ(d.get()->conjTransposedData, nullptr);
  EXPECT_FALSE(ran(log, "_csc")) << kernels_of(log);
}

// One handle used through the GPUs of one context: the record follows the device of the queue.
TEST(GpuGemvRoutes, AnotherDeviceInitialisesTheRecordAgain) {
  const sycl::device d3 = gpu_of_architecture(3), d6 = gpu_of_architecture(6);
  const sycl::context ctx({d3, d6});
  sycl::queue q3(ctx, d3), q6(ctx, d6);
  const auto a = random_sparse<std::int32_t, float>(50, 50, 5, {.seed = 2});
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    SCOPED_TRACE(name_of(m));
    handle_data<float, std::int32_t> d(q3, a, format::csr, m);
    product(q3, a, d, transpose::nontrans);
    EXPECT_EQ(choice_of(d.get()->mainData->gemvData), (record_choice{3, 8, 16}));
    product(q6, a, d, transpose::nontrans);
    EXPECT_EQ(choice_of(d.get()->mainData->gemvData), (record_choice{3, 8, 32}));
    EXPECT_EQ(d.get()->mainData->gemvData->devInfo->architecture, 6);
  }
}

// Checks in order: handle, data, operation, x, y, device, memory of x and y, context.
TEST(GpuGemvChecks, EntryPointInOrder) {
  sycl::queue q = gpu_queue();
  const auto a = random_sparse<std::int32_t, double>(8, 5, 2, {});
  handle_data<double, std::int32_t> d(q, a, format::csr, memory_model::usm);
  usm_array<double> x(q, 5), y(q, 8);
  std::vector<double> hx(5), hy(8);  // memory SYCL did not allocate
  const auto nt = transpose::nontrans;
  const std::string pre = "tessal::quor::sparse::gemv: ";
  EXPECT_EQ(message_of([&] { sparse::gemv(q, static_cast<transpose>(5), 1.0, d.get(), hx.data(), 0.0, y.get()); }),
            pre + "invalid argument: opA");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, d.get(), hx.data(), 0.0, y.get()); }), pre + "invalid argument: x");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, d.get(), x.get(), 0.0, hy.data()); }), pre + "invalid argument: y");
  sycl::queue other(sycl::context(q.get_device()), q.get_device());
  usm_array<double> ox(other, 5), oy(other, 8);
  EXPECT_EQ(message_of([&] { sparse::gemv(other, nt, 1.0, d.get(), ox.get(), 0.0, oy.get()); }),
            pre + "invalid argument: queue");
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, d.get(), x.get(), 0.0, y.get()).wait(); }), "no exception");
  d.get()->mainData->format = 3;
  EXPECT_EQ(message_of([&] { sparse::gemv(q, nt, 1.0, d.get(), x.get(), 0.0, y.get()); }),
            pre + "unimplemented functionality: currently only supports the CSR and COO matrix formats on GPU devices");
  d.get()->mainData->format = sparse::matrix_format_csr;
}

// One real matrix per format, after optimize_gemv on the default GPU.
TEST(GpuGemvRoutes, SharedMatrices) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(QS_MATRICES_DIR)) GTEST_SKIP() << "no matrices at " << QS_MATRICES_DIR;
  sycl::queue q = gpu_queue();
  const std::pair<const char*, format> runs[] = {{"dwt_992.mtx", format::csr}, {"west0067.mtx", format::coo}};
  for (auto [file, f] : runs) {
    SCOPED_TRACE(file);
    const auto a = read_mtx_csr<std::int64_t, double>(std::string(QS_MATRICES_DIR) + "/" + file, {.base = 1});
    for (memory_model m : {memory_model::usm, memory_model::buffer}) {
      handle_data<double, std::int64_t> d(q, a, f, m);
      for (transpose op : {transpose::nontrans, transpose::trans}) {
        sparse::optimize_gemv(q, op, d.get()).wait();
        product(q, a, d, op);
      }
    }
  }
}

}  // namespace
