// Merge-path CSR SpMV and its carry-out fix-up, for every value and index type and both memory
// models, against a dense reference.
#include "decls/merge_path_analysis.hpp"
#include "decls/spmv_launchers.hpp"
#include "library_test.hpp"
#include "spmv_support.hpp"

#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse/exceptions.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace sparse = tessal::quor::sparse;
using sparse::memory_model;
namespace ext = sycl::ext::tessal;
using qs::test::spmv::device_array;

namespace {

// Partition starts of the merge of row ends with entries (a row end first when both are due),
// cut into P partitions of q or q + 1 steps as the analysis cuts them.
template <class I>
void host_partitions(const std::vector<I>& rp, I base, std::int64_t p, std::vector<I>& path_row,
                     std::vector<I>& path_nnz) {
  const std::int64_t nrows = static_cast<std::int64_t>(rp.size()) - 1, nnz = rp.back() - base;
  const std::int64_t steps = nrows + nnz, q = steps / p, rem = steps % p;
  path_row.assign(p + 1, 0);
  path_nnz.assign(p + 1, 0);
  std::int64_t row = 0, k = 0, d = 0;
  for (std::int64_t j = 1; j <= p; ++j) {
    for (const std::int64_t dj = q * j + std::min(j, rem); d < dj; ++d) {
      if (row < nrows && rp[row + 1] - base <= k)
        ++row;
      else
        ++k;
    }
    path_row[j] = static_cast<I>(row);
    path_nnz[j] = static_cast<I>(k);
  }
}

template <class T>
T value_of(std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  if constexpr (qs::test::is_complex_v<T>) {
    const double re = u(gen);
    return T(static_cast<qs::test::real_t<T>>(re), static_cast<qs::test::real_t<T>>(u(gen)));
  } else {
    return static_cast<T>(u(gen));
  }
}

// A CSR matrix with the given row lengths, its vectors and a merge-path record over it.
template <class T, class I, memory_model M>
struct merge_product {
  merge_product(sycl::queue& queue, const std::vector<int>& lengths, I index_base, std::int64_t partitions,
                std::int32_t subgroups, std::uint32_t seed = 7, sycl::usm::alloc y_kind = sycl::usm::alloc::shared)
      : q(queue), base(index_base), nrows(static_cast<I>(lengths.size())), ncols(23) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> col(0, static_cast<int>(ncols) - 1);
    rp.push_back(base);
    for (int len : lengths) {
      rp.push_back(static_cast<I>(rp.back() + len));
      for (int e = 0; e < len; ++e) {
        ci.push_back(static_cast<I>(col(gen) + base));
        va.push_back(value_of<T>(gen));
      }
    }
    for (I c = 0; c < ncols; ++c) xv.push_back(value_of<T>(gen));
    for (I r = 0; r < nrows; ++r) y0.push_back(value_of<T>(gen));
    std::vector<I> pr, pn;
    host_partitions(rp, base, partitions, pr, pn);
    d_rp = std::make_unique<device_array<I, M>>(q, rp);
    d_ci = std::make_unique<device_array<I, M>>(q, ci);
    d_va = std::make_unique<device_array<T, M>>(q, va);
    d_x = std::make_unique<device_array<T, M>>(q, xv);
    d_y = std::make_unique<device_array<T, M>>(q, y0, y_kind);
    d_pr = std::make_unique<device_array<I, M>>(q, pr, sycl::usm::alloc::device);
    d_pn = std::make_unique<device_array<I, M>>(q, pn, sycl::usm::alloc::device);
    d_cr = std::make_unique<device_array<I, M>>(q, std::vector<I>(partitions, -7), sycl::usm::alloc::device);
    d_cv = std::make_unique<device_array<T, M>>(q, std::vector<T>(partitions, T(5)), sycl::usm::alloc::device);
    rec.kernelParam1 = subgroups;
    rec.kernelParam2 = 32;
    rec.numPartitions = static_cast<std::int32_t>(partitions);
    rec.pathRows = d_pr->container();
    rec.pathNnzPos = d_pn->container();
    rec.carryOutRows = d_cr->container();
    rec.carryOutValues = d_cv->container();
    rec.gemvKernelKind = 5;
  }

  // New y contents (and the start values the reference uses).
  void set_y(const std::vector<T>& v) {
    y0 = v;
    d_y = std::make_unique<device_array<T, M>>(q, y0);
  }

  sycl::event run(T alpha, T beta, bool conj, const std::vector<sycl::event>& deps = {}) {
    return run_on(*d_x, *d_y, alpha, beta, conj, deps);
  }
  sycl::event run_on(device_array<T, M>& x, device_array<T, M>& y, T alpha, T beta, bool conj,
                     const std::vector<sycl::event>& deps = {}) {
    I b = base, n = nrows;
    return sparse::gpu::csr::kernels::sparse_gemv_merge_based_subgroup<T, I, M>(
        q, record, d_rp->get(), d_ci->get(), d_va->get(), x.get(), y.get(), b, n, alpha, beta,
        sparse::container_type_of<M>, conj, deps);
  }

  // alpha * op(A) * x + beta * y0, with y0 not read when beta is zero.
  std::vector<T> reference(const std::vector<T>& x, T alpha, T beta, bool conj) const {
    qs::test::csr_matrix<I, T> a;
    a.rows = nrows;
    a.cols = ncols;
    a.base = base;
    a.row_ptr = rp;
    a.col = ci;
    a.val = va;
    return qs::test::spmv::dense_reference(a, x, alpha, beta, y0, conj);
  }
  double tol() const {
    int longest = 0;
    for (I r = 0; r < nrows; ++r) longest = std::max<int>(longest, static_cast<int>(rp[r + 1] - rp[r]));
    return qs::test::tolerance<T>(static_cast<std::size_t>(longest) + 4);
  }

  sycl::queue q;
  I base, nrows, ncols;
  std::vector<I> rp, ci;
  std::vector<T> va, xv, y0;
  std::unique_ptr<device_array<I, M>> d_rp, d_ci, d_pr, d_pn, d_cr;
  std::unique_ptr<device_array<T, M>> d_va, d_x, d_y, d_cv;
  sparse::gemvInternalData rec;
  sparse::gemvInternalData* record = &rec;  // the record the products use
};

template <class P>
class MergePathSpmv : public ::testing::Test {};
TYPED_TEST_SUITE(MergePathSpmv, qs::test::value_index_types);

struct product_case {
  const char* what;
  std::vector<int> lengths;
  std::int64_t partitions;
  int base;
  double alpha_re, alpha_im, beta_re, beta_im;
  bool conj;
  bool nan_in_y;
};

std::vector<int> random_lengths(int rows, int max_len, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> len(0, max_len);
  std::vector<int> out;
  for (int r = 0; r < rows; ++r) out.push_back(len(gen) % 4 == 0 ? 0 : len(gen));
  return out;
}

template <class T, class I, memory_model M>
void check_case(const product_case& c, std::int32_t subgroups) {
  SCOPED_TRACE(::testing::Message() << c.what << ", B " << subgroups
                                    << (M == memory_model::usm ? ", USM" : ", buffer"));
  sycl::queue q = qs::test::gpu_queue();
  merge_product<T, I, M> m(q, c.lengths, static_cast<I>(c.base), c.partitions, subgroups);
  if (c.nan_in_y) m.set_y(std::vector<T>(m.nrows, T(std::numeric_limits<qs::test::real_t<T>>::quiet_NaN())));
  T alpha, beta;
  if constexpr (qs::test::is_complex_v<T>) {
    using R = qs::test::real_t<T>;
    alpha = T(static_cast<R>(c.alpha_re), static_cast<R>(c.alpha_im));
    beta = T(static_cast<R>(c.beta_re), static_cast<R>(c.beta_im));
  } else {
    alpha = static_cast<T>(c.alpha_re);
    beta = static_cast<T>(c.beta_re);
  }
  m.run(alpha, beta, c.conj).wait_and_throw();
  qs::test::expect_near_vector(m.d_y->read(), m.reference(m.xv, alpha, beta, c.conj), m.tol());
}

TYPED_TEST(MergePathSpmv, MatchesDenseReference) {
  using T = typename TypeParam::value;
  using I = typename TypeParam::index;
  const std::vector<product_case> cases = {
      {"row spanning many partitions", {3, 200, 1, 0, 5}, 16, 0, 1.5, -0.5, 0.75, 0.25, true, false},
      {"partitions ending at row ends", {3, 3, 3, 3, 3, 3, 3, 3}, 8, 1, -2.0, 1.0, 0.5, 0.0, false, false},
      {"many more partitions than entries", {1, 0, 2}, 32, 0, 1.0, 0.0, -1.0, 2.0, true, false},
      {"empty rows", {0, 0, 4, 0, 33, 0, 0}, 8, 1, 0.5, 0.5, 2.0, 0.0, false, false},
      {"beta zero over NaN", random_lengths(40, 50, 3), 16, 0, 1.0, 1.0, 0.0, 0.0, true, true},
      {"beta minus zero over NaN", {0, 40, 2, 0, 65}, 8, 1, -1.0, 0.0, -0.0, -0.0, false, true},
      {"random rows", random_lengths(150, 70, 5), 48, 1, 0.75, -1.25, -0.5, 1.5, true, false},
  };
  for (const auto& c : cases) {
    for (std::int32_t b : {4, 8}) {
      check_case<T, I, memory_model::usm>(c, b);
      check_case<T, I, memory_model::buffer>(c, b);
    }
  }
}

template <class T, class I, memory_model M>
void check_fixup_choice(sycl::usm::alloc y_kind, std::int32_t b, const std::string& main_name,
                        const std::string& fixup_name) {
  SCOPED_TRACE(main_name);
  sycl::queue q = qs::test::gpu_queue();
  merge_product<T, I, M> m(q, {5, 90, 0, 3, 61, 2}, 0, 8, b, 11, y_kind);
  const T alpha(2), beta(-1);
  ext::launch_log log;
  m.run(alpha, beta, false).wait_and_throw();
  const auto kernels = log.kernels();
  ASSERT_EQ(kernels.size(), 2u);
  EXPECT_NE(kernels[0].kernel_name.find(main_name), std::string::npos) << kernels[0].kernel_name;
  EXPECT_EQ(kernels[0].local[0], static_cast<std::size_t>(b));
  EXPECT_EQ(kernels[0].local[1], 32u);
  EXPECT_EQ(kernels[0].sub_group_size, 32u);
  EXPECT_NE(kernels[1].kernel_name.find(fixup_name), std::string::npos) << kernels[1].kernel_name;
  qs::test::expect_near_vector(m.d_y->read(), m.reference(m.xv, alpha, beta, false), m.tol());
}

// The merge-path kernel's name and shape, and the fix-up chosen by the kind of y: one work-item
// for y in host memory, one work-item per carry with atomics otherwise.
TEST(MergePathSpmvLaunch, KernelAndFixupByKindOfY) {
  using sycl::usm::alloc;
  const std::string single = "xmv_single_task_sum_carry_out_csr_kernel_ix";
  const std::string parallel = "xmv_parallel_for_sum_carry_out_csr_kernel_ix";
  using C = std::complex<double>;
  check_fixup_choice<float, std::int64_t, memory_model::usm>(alloc::host, 8,
                                                             "sgemv_merge_subgroup_csr_kernel_i8_usm<8, 32>", single);
  check_fixup_choice<float, std::int32_t, memory_model::usm>(alloc::device, 4,
                                                             "sgemv_merge_subgroup_csr_kernel_i4_usm<4, 32>", parallel);
  check_fixup_choice<C, std::int64_t, memory_model::usm>(alloc::shared, 4,
                                                         "zgemv_merge_subgroup_csr_kernel_i8_usm<4, 32>", parallel);
  check_fixup_choice<C, std::int32_t, memory_model::usm>(alloc::host, 8,
                                                         "zgemv_merge_subgroup_csr_kernel_i4_usm<8, 32>", single);
  check_fixup_choice<double, std::int32_t, memory_model::buffer>(
      alloc::shared, 4, "dgemv_merge_subgroup_csr_kernel_i4_buf<4, 32>", parallel);
  check_fixup_choice<std::complex<float>, std::int64_t, memory_model::buffer>(
      alloc::shared, 8, "cgemv_merge_subgroup_csr_kernel_i8_buf<8, 32>", parallel);
}

// Two products on one matrix share its carries: without events between them, each must still
// add its own carries (the second waits for the first's fix-up).
template <class T, class I, memory_model M>
void check_back_to_back() {
  sycl::queue q = qs::test::gpu_queue();
  merge_product<T, I, M> m(q, {300, 2, 0, 150, 7, 1}, 1, 32, 8, 19);
  std::mt19937 gen(23);
  std::vector<T> x2;
  for (I c = 0; c < m.ncols; ++c) x2.push_back(value_of<T>(gen));
  device_array<T, M> d_x2(q, x2), d_y2(q, m.y0);
  const T alpha(1), beta(1);
  sycl::event e1 = m.run(alpha, beta, false);
  sycl::event e2 = m.run_on(d_x2, d_y2, alpha, beta, false);
  e1.wait_and_throw();
  e2.wait_and_throw();
  qs::test::expect_near_vector(m.d_y->read(), m.reference(m.xv, alpha, beta, false), m.tol(), "first");
  qs::test::expect_near_vector(d_y2.read(), m.reference(x2, alpha, beta, false), m.tol(), "second");
}

TEST(MergePathSpmvOrdering, ProductsInARowOnOneMatrix) {
  for (int round = 0; round < 3; ++round) {
    check_back_to_back<float, std::int32_t, memory_model::usm>();
    check_back_to_back<std::complex<double>, std::int64_t, memory_model::usm>();
    check_back_to_back<double, std::int64_t, memory_model::buffer>();
  }
}

// Parameters the launcher has no sound launch for: refused before anything is submitted.
TEST(MergePathSpmvLaunch, RefusesRecordsWithoutInstance) {
  struct bad_case {
    std::int32_t b, sg, partitions;
  };
  sycl::queue q = qs::test::gpu_queue();
  for (const bad_case c : {bad_case{8, 16, 8}, bad_case{16, 32, 16}, bad_case{-1, 32, 8}, bad_case{8, 32, 12},
                           bad_case{4, 32, -4}, bad_case{8, 32, 0}}) {
    SCOPED_TRACE(::testing::Message() << "B " << c.b << ", sub-group " << c.sg << ", P " << c.partitions);
    merge_product<float, std::int32_t, memory_model::usm> m(q, {2, 0, 3}, 0, 8, 8);
    m.rec.kernelParam1 = c.b;
    m.rec.kernelParam2 = c.sg;
    m.rec.numPartitions = c.partitions;
    ext::launch_log log;
    try {
      m.run(1.0f, 1.0f, false);
      ADD_FAILURE() << "no exception";
    } catch (const tessal::quor::computation_error& e) {
      EXPECT_STREQ(e.what(), "tessal::quor::sparse::merge-based-gemv csr: computation error: internal error");
    }
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(m.d_y->read(), m.y0);
  }
  // More partitions than 32-lane sub-groups with ids below 2^31: the runtime's range error.
  {
    merge_product<float, std::int64_t, memory_model::usm> m(q, {2, 0, 3}, 0, 8, 8);
    m.rec.numPartitions = 67108872;
    ext::launch_log log;
    try {
      m.run(1.0f, 1.0f, false);
      ADD_FAILURE() << "no exception";
    } catch (const sycl::exception& e) {
      EXPECT_EQ(e.code(), sycl::make_error_code(sycl::errc::nd_range));
    }
    EXPECT_EQ(log.size(), 0u);
  }
  // No record at all.
  merge_product<double, std::int64_t, memory_model::buffer> m(q, {1}, 0, 8, 8);
  std::int64_t b = 0, n = 1;
  double alpha = 1, beta = 0;
  EXPECT_THROW((sparse::gpu::csr::kernels::sparse_gemv_merge_based_subgroup<double, std::int64_t, memory_model::buffer>(
                   q, nullptr, m.d_rp->get(), m.d_ci->get(), m.d_va->get(), m.d_x->get(), m.d_y->get(), b, n, alpha,
                   beta, sparse::container_buffer, false, {})),
               tessal::quor::exception);
}

// Partitions from the library's analysis, used by products submitted straight after it
// without events: the products wait for the partition search through the record.
template <class T, class I, memory_model M>
void check_with_analysis(std::int32_t hw_threads) {
  SCOPED_TRACE(::testing::Message() << "H " << hw_threads << (M == memory_model::usm ? ", USM" : ", buffer"));
  sycl::queue q = qs::test::gpu_queue();
  merge_product<T, I, M> m(q, random_lengths(400, 90, 17), 1, 8, 8);
  sparse::gemvInternalData* rec = nullptr;
  sparse::create_gemv_internal_data(&rec);
  rec->devInfo->total_threads = hw_threads;
  rec->devInfo->architecture = 6;
  rec->devInfo->isFilled = 1;
  std::vector<sycl::event> events;
  const I nnz = m.rp.back() - m.base;
  ASSERT_EQ((sparse::prepare_merge_path_mv_opt<T, I, M, sparse::analysis_routine::optimize_gemv>(
                q, m.nrows, m.ncols, nnz, m.d_rp->get(), m.base, rec, events)),
            sparse::gpu::gemv_algorithm::merge_path);
  rec->gemvKernelKind = 5;
  rec->kernelParam1 = sparse::merge_path_subgroups<T>;
  rec->kernelParam2 = 32;
  m.record = rec;
  const T alpha(-1.5), beta(0.5);
  sycl::event e = m.run(alpha, beta, true);
  e.wait_and_throw();
  qs::test::expect_near_vector(m.d_y->read(), m.reference(m.xv, alpha, beta, true), m.tol());
  sycl::context ctx = q.get_context();
  sparse::release_gemv_internal_data(&rec, &ctx, sparse::container_type_of<M>);
}

TEST(MergePathSpmvLaunch, PartitionsOfTheAnalysis) {
  check_with_analysis<double, std::int32_t, memory_model::usm>(16);
  check_with_analysis<float, std::int64_t, memory_model::usm>(64);
  check_with_analysis<std::complex<float>, std::int64_t, memory_model::buffer>(8);
  check_with_analysis<std::complex<double>, std::int32_t, memory_model::buffer>(40);
}

// A matrix without rows and partitions: both steps still run and the product completes.
TEST(MergePathSpmvLaunch, EmptyMatrixCompletes) {
  sycl::queue q = qs::test::gpu_queue();
  merge_product<std::complex<float>, std::int32_t, memory_model::usm> m(q, {}, 0, 1, 8);
  m.rec.numPartitions = 0;
  ext::launch_log log;
  m.run({1, 0}, {0, 0}, true).wait_and_throw();
  EXPECT_EQ(log.kernels().size(), 2u);
}

}  // namespace
