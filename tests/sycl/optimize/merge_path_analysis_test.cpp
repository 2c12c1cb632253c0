// Row-length statistics and merge-path partitions of CSR matrices, for both memory models.
#include "decls/merge_path_analysis.hpp"
#include "library_test.hpp"

#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse/exceptions.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace sparse = tessal::quor::sparse;
using sparse::analysis_routine;
using sparse::memory_model;

namespace {

constexpr auto gemv_r = analysis_routine::optimize_gemv;

// Row pointers (and output arrays) in the memory model under test.
template <class I, memory_model M>
struct index_array {
  index_array(sycl::queue& q, const std::vector<I>& v) : q_(q), n_(v.size()) {
    if constexpr (M == memory_model::usm) {
      p_ = sycl::malloc_shared<I>(std::max<std::size_t>(n_, 1), q);
      std::copy(v.begin(), v.end(), p_);
    } else {
      b_ = std::make_unique<sycl::buffer<I, 1>>(sycl::range<1>(std::max<std::size_t>(n_, 1)));
      sycl::host_accessor<I, 1> a(*b_);
      std::copy(v.begin(), v.end(), &a[0]);
    }
  }
  ~index_array() {
    if constexpr (M == memory_model::usm) sycl::free(p_, q_);
  }
  sparse::container_ptr<I, M> get() {
    if constexpr (M == memory_model::usm)
      return p_;
    else
      return b_.get();
  }
  sycl::queue q_;
  std::size_t n_;
  I* p_ = nullptr;
  std::unique_ptr<sycl::buffer<I, 1>> b_;
};

// Elements of a container held by a record, read back on the host.
template <class I, memory_model M>
std::vector<I> read(sycl::queue& q, void* c, std::size_t n) {
  std::vector<I> out(n);
  if constexpr (M == memory_model::usm) {
    q.memcpy(out.data(), c, n * sizeof(I)).wait();
  } else {
    sycl::host_accessor<I, 1> a(*static_cast<sycl::buffer<I, 1>*>(c));
    std::copy(&a[0], &a[0] + n, out.begin());
  }
  return out;
}

// A record whose device description claims `hw` hardware threads of architecture `arch`.
struct record {
  explicit record(std::int32_t hw, std::int32_t arch = 6) {
    sparse::create_gemv_internal_data(&rec);
    rec->devInfo->total_threads = hw;
    rec->devInfo->architecture = arch;
    rec->devInfo->isFilled = 1;
  }
  ~record() {
    sycl::context ctx = q.get_context();
    sparse::release_gemv_internal_data(&rec, &ctx, type);
  }
  sycl::queue q = qs::test::gpu_queue();
  sparse::containerType type = sparse::container_usm;
  sparse::gemvInternalData* rec = nullptr;
};

template <class I, memory_model M>
struct model {
  using index = I;
  static constexpr memory_model mm = M;
};
using models = ::testing::Types<model<std::int32_t, memory_model::usm>, model<std::int64_t, memory_model::usm>,
                                model<std::int32_t, memory_model::buffer>, model<std::int64_t, memory_model::buffer>>;

template <class P>
class MergePathAnalysis : public ::testing::Test {};
TYPED_TEST_SUITE(MergePathAnalysis, models);

struct stats_case {
  std::vector<std::int64_t> row_ptr;
  std::int64_t ncols;
  std::int64_t max, min;
  double mean, stddev, spread, density;  // NaN: expected NaN
};

TYPED_TEST(MergePathAnalysis, RowLengthStatistics) {
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::mm;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<stats_case> cases = {
      {{0, 1, 3, 6, 10}, 5, 4, 1, 2.5, 1.118033988749895, 0.6, 0.5},
      {{1, 2, 4, 7, 11}, 5, 4, 1, 2.5, 1.118033988749895, 0.6, 0.5},  // one-based, same pattern
      {{0, 3, 6, 10}, 10, 4, 3, 3.3333332538604736, std::sqrt((2 * std::pow(3 - 10.0f / 3, 2) + std::pow(4 - 10.0f / 3, 2)) / 3.0), 0.1, 1.0 / 3},
      {{0, 0, 0}, 4, 0, 0, 0, 0, 0, 0},
      {{0, 7}, 9, 7, 7, 7, 0, 0, 7.0 / 9},
      {{0, 0, 0}, 0, 0, 0, 0, 0, nan, nan},  // rows but no columns
  };
  record r(512);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rows " << c.row_ptr.size() - 1 << " ncols " << c.ncols);
    std::vector<I> rp(c.row_ptr.begin(), c.row_ptr.end());
    index_array<I, M> a(r.q, rp);
    const std::int64_t nrows = static_cast<std::int64_t>(rp.size()) - 1;
    std::vector<sycl::event> events;
    sparse::compute_matrix_property_data<float, I, M, gemv_r>(r.q, nrows, c.ncols, rp.back() - rp.front(), a.get(),
                                                              r.rec, sycl::event{}, events);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(r.rec->maxRowLength, c.max);
    EXPECT_EQ(r.rec->minRowLength, c.min);
    EXPECT_EQ(r.rec->meanRowLength, c.mean);
    EXPECT_NEAR(r.rec->stddevRowLength, c.stddev, 1e-6);
    if (std::isnan(c.spread)) {
      EXPECT_TRUE(std::isnan(r.rec->rowLengthSpread));
      EXPECT_TRUE(std::isnan(r.rec->density));
    } else {
      EXPECT_DOUBLE_EQ(r.rec->rowLengthSpread, c.spread);
      EXPECT_DOUBLE_EQ(r.rec->density, c.density);
    }
  }
  // No rows: nothing measured, nothing submitted.
  r.rec->maxRowLength = 42;
  index_array<I, M> none(r.q, std::vector<I>{0});
  std::vector<sycl::event> events;
  sparse::compute_matrix_property_data<float, I, M, gemv_r>(r.q, 0, 3, 0, none.get(), r.rec, sycl::event{}, events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(r.rec->maxRowLength, 42);
}

// Scratch memory that the device cannot give comes from the host: the statistics still hold.
TEST(MergePathAnalysisFaults, ScratchFallsBackToHostMemory) {
  record r(512);
  index_array<std::int32_t, memory_model::usm> a(r.q, {0, 1, 3});
  std::vector<sycl::event> events;
  sycl::ext::tessal::fail_next_usm_allocations(r.q.get_device(), 3);
  sparse::compute_matrix_property_data<double, std::int32_t, memory_model::usm, analysis_routine::optimize_trmv>(
      r.q, 2, 2, 3, a.get(), r.rec, sycl::event{}, events);
  sycl::ext::tessal::fail_next_usm_allocations(r.q.get_device(), 0);
  EXPECT_EQ(r.rec->maxRowLength, 2);
  EXPECT_EQ(r.rec->minRowLength, 1);
  EXPECT_DOUBLE_EQ(r.rec->density, 0.75);
}

TEST(MergePathPlan, PartitionCounts) {
  struct plan_case {
    std::int64_t nrows, nnz, hw;
    std::int32_t sg, b;
    std::int64_t p, items, rem;
  };
  const std::vector<plan_case> cases = {
      {4, 8, 8, 32, 8, 8, 1, 4},
      {100000, 1000000, 512, 32, 8, 16384, 1100000 / 16384, 1100000 % 16384},
      {1000, 5000, 512, 32, 8, 512, 6000 / 512, 6000 % 512},
      {3000, 1000000, 512, 32, 4, 2560, 1003000 / 2560, 1003000 % 2560},
      {100000, 1000000, 512, 16, 8, 8192, 1100000 / 8192, 1100000 % 8192},
      {100, 50, 4096, 32, 8, 4096, 0, 150},
      {100000, 5000000, 512, 32, 8, 16384, 311, 4576},
      {50000, 40000, 448, 32, 8, 1248, 72, 144},
      {10000, 2000000, 448, 32, 4, 9856, 203, 9232},
      {10, 0, 64, 32, 8, 64, 0, 10},   // no entries
      {10, 100, 21, 32, 8, 24, 4, 14},  // hardware threads not a multiple of B: rounded up
      {10, 100, 21, 32, 4, 24, 4, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nrows << " rows, " << c.nnz << " entries, H " << c.hw);
    const auto plan = sparse::plan_merge_path(c.nrows, c.nnz, c.hw, c.sg, c.b, INT64_MAX);
    ASSERT_TRUE(plan.prepared);
    EXPECT_EQ(plan.partitions, c.p);
    EXPECT_EQ(plan.partitions % c.b, 0);
    EXPECT_EQ(plan.items, c.items);
    EXPECT_EQ(plan.rem, c.rem);
  }
  // No sound plan: no rows, no hardware threads, counts beyond a 32-bit index.
  EXPECT_FALSE(sparse::plan_merge_path(0, 0, 512, 32, 8, INT64_MAX).prepared);
  EXPECT_FALSE(sparse::plan_merge_path(10, 10, 0, 32, 8, INT64_MAX).prepared);
  EXPECT_FALSE(sparse::plan_merge_path(10, 10, -3, 32, 8, INT64_MAX).prepared);
  EXPECT_FALSE(sparse::plan_merge_path(1500000000, 1500000000, 512, 32, 8, INT32_MAX).prepared);
  EXPECT_TRUE(sparse::plan_merge_path(1500000000, 1500000000, 512, 32, 8, INT64_MAX).prepared);
}

TYPED_TEST(MergePathAnalysis, SearchWorkedExamples) {
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::mm;
  struct search_case {
    std::vector<I> row_ptr;
    I base, p;
    std::vector<I> path_row, path_nnz;
  };
  const std::vector<search_case> cases = {
      {{0, 2, 2, 7, 8}, 0, 3, {0, 2, 2, 4}, {0, 2, 6, 8}},
      {{1, 3, 3, 8, 9}, 1, 3, {0, 2, 2, 4}, {0, 2, 6, 8}},
      {{0, 2, 2, 7, 8}, 0, 8, {0, 0, 2, 2, 2, 2, 3, 3, 4}, {0, 2, 2, 4, 6, 7, 7, 8, 8}},
      {{0, 3, 3, 5}, 0, 3, {0, 0, 2, 3}, {0, 3, 4, 5}},
      {{1, 4, 4, 6}, 1, 3, {0, 0, 2, 3}, {0, 3, 4, 5}},
  };
  sycl::queue q = qs::test::gpu_queue();
  for (const auto& c : cases) {
    const I nrows = static_cast<I>(c.row_ptr.size() - 1);
    const I nnz = c.row_ptr.back() - c.base;
    const std::int64_t steps = nrows + nnz;
    sparse::merge_path_plan plan{true, c.p, steps / c.p, steps % c.p};
    index_array<I, M> rp(q, c.row_ptr);
    index_array<I, M> pr(q, std::vector<I>(c.p + 1, -1));
    index_array<I, M> pn(q, std::vector<I>(c.p + 1, -1));
    sparse::find_merge_path<float, I, M, gemv_r>(q, plan, nrows, nnz, rp.get(), c.base, pr.get(), pn.get()).wait();
    void* prc = M == memory_model::usm ? static_cast<void*>(pr.p_) : static_cast<void*>(pr.b_.get());
    void* pnc = M == memory_model::usm ? static_cast<void*>(pn.p_) : static_cast<void*>(pn.b_.get());
    EXPECT_EQ((read<I, M>(q, prc, c.p + 1)), c.path_row);
    EXPECT_EQ((read<I, M>(q, pnc, c.p + 1)), c.path_nnz);
  }
}

// After d steps of the merge of row ends with entry indices (a row end first when equal), how
// many row ends were taken.
template <class I>
std::vector<std::int64_t> host_merge_rows(const std::vector<I>& rp, I base) {
  const std::int64_t nrows = static_cast<std::int64_t>(rp.size()) - 1, nnz = rp.back() - base;
  std::vector<std::int64_t> rows_after(nrows + nnz + 1, 0);
  std::int64_t row = 0, k = 0;
  for (std::int64_t d = 1; d <= nrows + nnz; ++d) {
    if (row < nrows && rp[row + 1] - base <= k)
      ++row;
    else
      ++k;
    rows_after[d] = row;
  }
  return rows_after;
}

TYPED_TEST(MergePathAnalysis, PartitionsFollowTheHostMerge) {
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::mm;
  std::mt19937 gen(13);
  struct shape {
    std::int64_t nrows;
    int max_len;
    std::int32_t hw, arch;
  };
  // Long and empty rows, a few rows under many partitions, and both sub-group sizes.
  for (const shape s : {shape{300, 200, 8, 6}, shape{2000, 9, 16, 6}, shape{5, 3, 64, 6}, shape{700, 40, 7, 3}}) {
    for (const I base : {I{0}, I{1}}) {
      std::vector<I> rp{base};
      std::uniform_int_distribution<int> len(0, s.max_len);
      for (std::int64_t i = 0; i < s.nrows; ++i) rp.push_back(rp.back() + static_cast<I>(len(gen) % 3 == 0 ? 0 : len(gen)));
      const I nrows = static_cast<I>(s.nrows), nnz = rp.back() - base;
      for (bool dbl : {false, true}) {
        SCOPED_TRACE(::testing::Message() << nrows << " rows, " << nnz << " entries, base " << base << ", double " << dbl);
        record r(s.hw, s.arch);
        r.type = sparse::container_type_of<M>;
        index_array<I, M> a(r.q, rp);
        std::vector<sycl::event> events;
        const auto got = dbl ? sparse::prepare_merge_path_mv_opt<double, I, M, gemv_r>(r.q, nrows, nrows, nnz, a.get(),
                                                                                    base, r.rec, events)
                             : sparse::prepare_merge_path_mv_opt<std::complex<float>, I, M, gemv_r>(
                                   r.q, nrows, nrows, nnz, a.get(), base, r.rec, events);
        ASSERT_EQ(got, sparse::gpu::gemv_algorithm::merge_path);
        ASSERT_EQ(events.size(), 1u);
        r.rec->ready.wait();  // the record's event covers the search
        const std::int64_t p = r.rec->numPartitions;
        EXPECT_EQ(p % (dbl ? 4 : 8), 0);
        EXPECT_GE(p, s.hw);
        const auto pr = read<I, M>(r.q, r.rec->pathRows, p + 1);
        const auto pn = read<I, M>(r.q, r.rec->pathNnzPos, p + 1);
        const auto rows_after = host_merge_rows(rp, base);
        const std::int64_t steps = nrows + nnz, q = steps / p, rem = steps % p;
        for (std::int64_t i = 0; i <= p; ++i) {
          const std::int64_t d = q * i + std::min(i, rem);
          ASSERT_EQ(pr[i], rows_after[d]) << "partition " << i;
          ASSERT_EQ(pr[i] + pn[i], d) << "partition " << i;
        }
      }
    }
  }
}

TYPED_TEST(MergePathAnalysis, NotPreparedLeavesTheRecord) {
  using I = typename TypeParam::index;
  constexpr memory_model M = TypeParam::mm;
  record r(0);  // a device reporting no hardware threads
  r.type = sparse::container_type_of<M>;
  index_array<I, M> a(r.q, {0, 1, 3});
  std::vector<sycl::event> events;
  EXPECT_NE((sparse::prepare_merge_path_mv_opt<float, I, M, gemv_r>(r.q, 2, 3, 3, a.get(), 0, r.rec, events)),
            sparse::gpu::gemv_algorithm::merge_path);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(r.rec->numPartitions, 0);
  EXPECT_EQ(r.rec->pathRows, nullptr);
  EXPECT_EQ(r.rec->carryOutValues, nullptr);
}

// Partition arrays that the device cannot give come from the host; the partitions still hold.
TEST(MergePathAnalysisFaults, PartitionsFallBackToHostMemory) {
  record r(8);
  index_array<std::int64_t, memory_model::usm> a(r.q, {0, 2, 2, 7, 8});
  std::vector<sycl::event> events;
  sycl::ext::tessal::fail_next_usm_allocations(r.q.get_device(), 4);
  const auto got = sparse::prepare_merge_path_mv_opt<float, std::int64_t, memory_model::usm, gemv_r>(
      r.q, 4, 8, 8, a.get(), 0, r.rec, events);
  sycl::ext::tessal::fail_next_usm_allocations(r.q.get_device(), 0);
  ASSERT_EQ(got, sparse::gpu::gemv_algorithm::merge_path);
  r.rec->ready.wait();
  EXPECT_EQ((read<std::int64_t, memory_model::usm>(r.q, r.rec->pathRows, 9)),
            (std::vector<std::int64_t>{0, 0, 2, 2, 2, 2, 3, 3, 4}));
}

TEST(GemvInternalData, DeviceDescription) {
  struct arch_case {
    std::int32_t arch, threads;
    std::uint64_t limit;
  };
  for (const arch_case c : {arch_case{3, 7, 8589934592ull}, arch_case{4, 8, 8589934592ull}, arch_case{6, 8, ~0ull}}) {
    sycl::queue q(qs::test::custom_gpu([&](auto& d) {
      d.architecture = c.arch;
      d.eu_count = 64;
      d.global_mem_cache_line_size = 32;
    }));
    sparse::gemvInternalData* rec = nullptr;
    sparse::create_gemv_internal_data(&rec);
    EXPECT_EQ(rec->gemvKernelKind, 1);
    sparse::init_gemv_internal_data(q, rec);
    const auto* info = rec->devInfo;
    EXPECT_EQ(info->isFilled, 1);
    EXPECT_EQ(info->architecture, c.arch);
    EXPECT_EQ(info->threads_per_eu, c.threads);
    EXPECT_EQ(info->total_threads, c.threads * 64);
    EXPECT_EQ(info->cache_line_bytes, 64u);
    EXPECT_EQ(info->temp_alloc_limit, c.limit);
    EXPECT_EQ(rec->kernelParam1, 256);
    EXPECT_EQ(rec->kernelParam2, 16);
    EXPECT_EQ(rec->isInitialized, 1);
    sycl::context ctx = q.get_context();
    sparse::release_gemv_internal_data(&rec, &ctx, sparse::container_usm);
    EXPECT_EQ(rec, nullptr);
  }
  sycl::queue cpu = qs::test::cpu_queue();
  sparse::deviceInfo* info = sparse::new_record<sparse::deviceInfo>();
  sparse::fill_device_info(cpu, info);
  EXPECT_EQ(info->architecture, 0);
  EXPECT_EQ(info->threads_per_eu, 1);
  delete info->device;
  sparse::delete_record(info);
}

}  // namespace
