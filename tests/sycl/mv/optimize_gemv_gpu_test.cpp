// optimize_gemv on emulated GPUs: the kind and parameters stored from the row statistics per
// architecture code and precision, the merge-path partitions, which data each operation
// analyses, one analysis per record, COO and empty matrices, and the entry point's checks in
// order.
#include "mv/gemv_gpu_support.hpp"

namespace {

using namespace qs::test;
using tessal::quor::transpose;

template <class V, class I>
sparse::gemvInternalData* optimized_record(sycl::queue& q, const handle_data<V, I>& d, transpose op) {
  sparse::optimize_gemv(q, op, d.get()).wait();
  const sparse::matrix_handle* h = d.get();
  const sparse::sparseStructure* s = op == transpose::nontrans ? h->mainData
                                     : op == transpose::trans  ? h->transposedData
                                                               : h->conjTransposedData;
  return s == nullptr ? nullptr : s->gemvData;
}

struct analysis_case {
  int arch;
  std::vector<std::int64_t> lengths;
  record_choice single, dbl;
};

// Uniform rows unless stated; 300 x 320 matrices, so no choice comes from size alone.
const analysis_case analysis_cases[] = {
    {1, {3}, {1, 256, 8}, {1, 256, 4}},
    {2, {30}, {1, 256, 16}, {1, 256, 16}},
    {3, {12}, {1, 64, 4}, {1, 64, 4}},
    {3, {13}, {3, 8, 16}, {3, 8, 16}},
    {4, {12, 14}, {3, 8, 16}, {3, 8, 16}},  // mean 13 rounds up to 13
    {5, {7}, {1, 4, 16}, {1, 4, 4}},
    {6, {4}, {1, 256, 4}, {1, 256, 4}},
    {6, {5}, {1, 256, 8}, {1, 256, 8}},
    {6, {9}, {1, 256, 16}, {1, 256, 16}},
    {6, {17}, {3, 8, 32}, {3, 8, 32}},  // not big enough for the explicit-SIMD kernels
    {6, {0}, {1, 256, 4}, {1, 256, 4}},  // no entries
    {6, {1, 1, 1, 1, 1, 1, 1, 1, 1, 120}, {5, 8, 32}, {5, 4, 32}},
    {7, {20}, {1, 256, 16}, {1, 256, 16}},
};

template <class V, class I>
void check_analysis(memory_model m) {
  constexpr bool dp = std::is_same_v<real_t<V>, double>;
  for (const auto& c : analysis_cases) {
    SCOPED_TRACE("architecture " + std::to_string(c.arch) + " first length " + std::to_string(c.lengths[0]) + " " +
                 name_of(m));
    sycl::queue q(gpu_of_architecture(c.arch));
    const auto a = rows_of_lengths<I, V>(300, 320, c.lengths, 1);
    handle_data<V, I> d(q, a, format::csr, m);
    const sparse::gemvInternalData* rec = optimized_record(q, d, transpose::nontrans);
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->isInitialized && rec->isOptimized);
    EXPECT_EQ(choice_of(rec), dp ? c.dbl : c.single);
    const auto [lo, hi] = std::minmax_element(c.lengths.begin(), c.lengths.end());
    EXPECT_EQ(rec->maxRowLength, *hi);
    EXPECT_EQ(rec->minRowLength, *lo);
    EXPECT_NEAR(rec->meanRowLength, static_cast<double>(a.col.size()) / 300.0, 1e-5);
    EXPECT_NEAR(rec->rowLengthSpread, static_cast<double>(*hi - *lo) / 320.0, 1e-12);
    EXPECT_NEAR(rec->density, static_cast<double>(a.col.size()) / (300.0 * 320.0), 1e-12);
    if (c.lengths.size() == 1) {
      EXPECT_EQ(rec->stddevRowLength, 0.0);
    }
    if (rec->gemvKernelKind == 5) {
      ASSERT_GT(rec->numPartitions, 0);
      const auto p = static_cast<std::size_t>(rec->numPartitions);
      std::vector<I> rows(p + 1), starts(p + 1);
      if (m == memory_model::usm) {
        q.memcpy(rows.data(), rec->pathRows, (p + 1) * sizeof(I)).wait();
        q.memcpy(starts.data(), rec->pathNnzPos, (p + 1) * sizeof(I)).wait();
      } else {
        sycl::host_accessor<I, 1> r(*static_cast<sycl::buffer<I, 1>*>(rec->pathRows));
        sycl::host_accessor<I, 1> n(*static_cast<sycl::buffer<I, 1>*>(rec->pathNnzPos));
        std::copy(&r[0], &r[0] + p + 1, rows.begin());
        std::copy(&n[0], &n[0] + p + 1, starts.begin());
      }
      EXPECT_EQ(rows.front(), 0);
      EXPECT_EQ(rows.back(), 300);
      EXPECT_EQ(starts.back(), static_cast<I>(a.col.size()));
      EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    } else {
      EXPECT_EQ(rec->numPartitions, 0);
    }
  }
}

template <class P>
class GpuOptimizeGemv : public ::testing::Test {};
TYPED_TEST_SUITE(GpuOptimizeGemv, value_index_types);

TYPED_TEST(GpuOptimizeGemv, ChoiceFromRowStatistics) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  check_analysis<V, I>(memory_model::usm);
  check_analysis<V, I>(memory_model::buffer);
}

// Each operation analyses the data it will run on; a second call for the same data submits no
// kernel and changes nothing.
TEST(GpuOptimizeGemvRecords, EachDataAnalysedOnce) {
  sycl::queue q(gpu_of_architecture(3));
  const auto a = rows_of_lengths<std::int32_t, float>(60, 40, {2, 20});
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    SCOPED_TRACE(name_of(m));
    handle_data<float, std::int32_t> d(q, a, format::csr, m);
    sparse::gemvInternalData* t = optimized_record(q, d, transpose::trans);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(d.get()->transposedData, nullptr);
    EXPECT_EQ(d.get()->mainData->gemvData, nullptr);  // the handle's own data untouched
    std::vector<std::int64_t> per_col(40, 0);
    for (std::int32_t c : a.col) ++per_col[static_cast<std::size_t>(c)];
    EXPECT_EQ(t->maxRowLength, *std::max_element(per_col.begin(), per_col.end()));  // A's columns analysed
    EXPECT_EQ(choice_of(t), (record_choice{3, 8, 16}));                              // 660 entries in 40 rows
    sparse::gemvInternalData* c = optimized_record(q, d, transpose::conjtrans);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, t);
    sparse::gemvInternalData* n = optimized_record(q, d, transpose::nontrans);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(choice_of(n), (record_choice{1, 64, 4}));  // avg 11
    const record_choice before = choice_of(n);
    n->kernelParam1 = 4;  // a changed record shows whether the analysis ran again
    sycl::ext::tessal::launch_log log;
    for (transpose op : {transpose::nontrans, transpose::trans, transpose::conjtrans})
      sparse::optimize_gemv(q, op, d.get()).wait();
    EXPECT_TRUE(log.kernels().empty());
    EXPECT_EQ(n->kernelParam1, 4);
    n->kernelParam1 = before.p1;
  }
}

// COO data are not analysed; a matrix without rows is not analysed either.
TEST(GpuOptimizeGemvRecords, CooAndEmptyMatrices) {
  sycl::queue q(gpu_of_architecture(6));
  const auto a = rows_of_lengths<std::int64_t, double>(50, 50, {30});
  for (memory_model m : {memory_model::usm, memory_model::buffer}) {
    SCOPED_TRACE(name_of(m));
    handle_data<double, std::int64_t> coo(q, a, format::coo, m);
    sycl::ext::tessal::launch_log log;
    const sparse::gemvInternalData* rec = optimized_record(q, coo, transpose::nontrans);
    EXPECT_TRUE(log.kernels().empty());
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->isInitialized && rec->isOptimized);
    EXPECT_EQ(choice_of(rec), (record_choice{1, 256, 16}));
    EXPECT_EQ(rec->devInfo->architecture, 6);

    const auto none = rows_of_lengths<std::int64_t, double>(0, 8, {1});
    handle_data<double, std::int64_t> empty(q, none, format::csr, m);
    EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, empty.get()).wait(); }),
              "no exception");
    ASSERT_NE(empty.get()->mainData->gemvData, nullptr);
    EXPECT_FALSE(empty.get()->mainData->gemvData->isOptimized);
  }
}

TEST(GpuOptimizeGemvChecks, EntryPointInOrder) {
  sycl::queue q = gpu_queue();
  const std::string pre = "tessal::quor::sparse::optimize_gemv: ";
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, nullptr); }),
            pre + "uninitialized object: hMatrix");
  const auto a = rows_of_lengths<std::int32_t, float>(6, 6, {2});
  handle_data<float, std::int32_t> d(q, a, format::csr, memory_model::usm);
  sparse::matrix_handle* h = d.get();
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, static_cast<transpose>(2), h); }),
            pre + "invalid argument: opA");
  // USM arrays of the handle's context cannot be reached through a queue of another one.
  sycl::queue other(sycl::context(q.get_device()), q.get_device());
  ASSERT_NE(other.get_context(), q.get_context());
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(other, transpose::nontrans, h); }), pre + "invalid argument: queue");
  h->intType = -1;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, h); }),
            pre + "invalid argument: integer type is unset in matrix handle, meaning set_xxx_data was not called "
                  "after initialization");
  h->intType = 0;
  h->mainData->format = 3;
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, h); }),
            pre + "unimplemented functionality: currently only supports the CSR and COO matrix formats on GPU "
                  "devices");
  h->mainData->format = sparse::matrix_format_csr;
  sparse::matrix_handle* fresh = nullptr;
  sparse::init_matrix_handle(&fresh);
  EXPECT_EQ(message_of([&] { sparse::optimize_gemv(q, transpose::nontrans, fresh); }),
            pre + "uninitialized object: Matrix is not initialized");
  sparse::release_matrix_handle(&fresh);
}

}  // namespace
