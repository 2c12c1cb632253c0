// Row sorting of a handle's CSR data: sort_matrix on emulated GPUs (the device kernels) and on the
// CPU device (the CPU library), for every type pair, both memory models and both bases; and the
// sorted copy that leaves the caller's arrays alone.
#include "cpu/wrappers/twin_protocol.hpp"
#include "decls/manipulation/sort.hpp"
#include "manip_support.hpp"

#include <quor/cpu_sparse_test.h>
#include <sycl/ext/tessal/platform.hpp>

namespace {

using namespace qs::test;
namespace tessal_ext = sycl::ext::tessal;

std::size_t kernels_named(const tessal_ext::launch_log& log, const std::string& part) {
  std::size_t n = 0;
  for (const auto& k : log.kernels()) n += k.kernel_name.find(part) != std::string::npos;
  return n;
}

template <class P>
class SortMatrix : public ::testing::Test {
 protected:
  using V = typename P::value;
  using I = typename P::index;
  static constexpr memory_model M = P::model;

  // sort_matrix on `q` for a matrix of the given base, with or without values: the caller's
  // arrays come back sorted row by row; returns the handle's sorted flag.
  std::int32_t sort_and_check(sycl::queue q, int base, bool values) {
    const auto a = unsorted_csr<V, I>(base, values);
    handle_data<V, I, M> d;
    d.set_csr(q, a);
    sparse::sort_matrix(q, d.h, {}).wait();
    expect_rows_sorted(a, d.rows->to_host(), d.cols->to_host(), values ? d.vals->to_host() : std::vector<V>{});
    return d.main()->isSorted;
  }

  static sparse::sparseStructure* sorted_data(sycl::queue& q, sparse::matrix_handle* h) {
    return sparse::sorted_csr_data<V, I, M>(q, h, {});
  }
};
TYPED_TEST_SUITE(SortMatrix, vim_types);

TYPED_TEST(SortMatrix, OnGpusBothBasesWithAndWithoutValues) {
  auto narrow = custom_gpu([](auto& d) {
    d.architecture = 0x030e0000;
    d.sub_group_sizes = {8};
    d.default_sub_group_size = 8;
  });
  for (sycl::queue q : {gpu_queue(), sycl::queue(narrow)}) {
    for (int base : {0, 1}) {
      for (bool values : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "base " << base << " values " << values);
        EXPECT_EQ(this->sort_and_check(q, base, values), 1);
      }
    }
  }
}

// The CPU library orders the caller's arrays; the sorted flag is left as it was.
TYPED_TEST(SortMatrix, OnTheCpuDevice) {
  for (int base : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "base " << base);
    EXPECT_EQ(this->sort_and_check(cpu_queue(), base, true), 0);
  }
}

// A sorted matrix costs no device work: the flag set by the first sort stops the second.
TYPED_TEST(SortMatrix, SecondSortSubmitsNothing) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = gpu_queue();
  handle_data<V, I, TestFixture::M> d;
  d.set_csr(q, unsorted_csr<V, I>(0));
  tessal_ext::launch_log log;
  sparse::sort_matrix(q, d.h, {}).wait();
  EXPECT_EQ(kernels_named(log, "sortIndicesValuesKernel"), 1u);
  log.clear();
  sycl::event again = sparse::sort_matrix(q, d.h, {});
  again.wait();
  EXPECT_EQ(log.size(), 0u);
}

// On the CPU device the twin is made once; each later sort only orders.
TYPED_TEST(SortMatrix, CpuTwinMadeOnce) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  sycl::queue q = cpu_queue();
  handle_data<V, I, TestFixture::M> d;
  d.set_csr(q, unsorted_csr<V, I>(1));
  quor_test_reset();
  sparse::sort_matrix(q, d.h, {}).wait();
  ASSERT_NE(d.h->cpuHandle, nullptr);
  sparse_matrix* twin = d.h->cpuHandle;
  sparse::sort_matrix(q, d.h, {}).wait();
  EXPECT_EQ(d.h->cpuHandle, twin);
  const std::string t = std::is_same_v<V, float>                 ? "s"
                        : std::is_same_v<V, double>              ? "d"
                        : std::is_same_v<V, std::complex<float>> ? "c"
                                                                 : "z";
  const std::string i = sizeof(I) == 8 ? "i8" : "i4";
  EXPECT_EQ(quor_test_call_count(("quor_sparse_" + t + "_create_csr_" + i).c_str()), 1);
  EXPECT_EQ(quor_test_call_count(("quor_sparse_" + t + "_do_order_" + i).c_str()), 2);
}

// The sorted copy: the caller's arrays stay as they were, the copy holds the sorted rows, and the
// handle keeps it for later users.
TYPED_TEST(SortMatrix, SortedCopyLeavesCallerArrays) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  for (int base : {0, 1}) {
    for (bool values : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "base " << base << " values " << values);
      const auto a = unsorted_csr<V, I>(base, values);
      handle_data<V, I, M> d;
      d.set_csr(q, a, 3);  // caller's arrays longer than the matrix
      d.main()->isSymmetric = 1;
      sparse::sparseStructure* s = this->sorted_data(q, d.h);
      ASSERT_EQ(s, d.h->sortedData);
      ASSERT_NE(s, d.main());
      s->ready.wait();
      const std::size_t nnz = a.col.size();
      EXPECT_EQ(s->format, sparse::matrix_format_csr);
      EXPECT_EQ(s->fpType, sparse::fp_type_code<V>);
      EXPECT_EQ(s->intType, sparse::int_type_code<I>);
      EXPECT_EQ(s->containerType, sparse::container_type_of<M>);
      EXPECT_EQ(s->nrows, a.rows);
      EXPECT_EQ(s->ncols, a.cols);
      EXPECT_EQ(s->indexBase, base);
      EXPECT_EQ(s->isSorted, 1);
      EXPECT_EQ(s->isSymmetric, 1);
      EXPECT_EQ(s->ownsArrays, 1);
      EXPECT_EQ(s->nnz.load(), -1);
      EXPECT_EQ(s->valArray == nullptr, !values);
      expect_rows_sorted(a, read_array<I, M>(q, s->rowArray, a.row_ptr.size()), read_array<I, M>(q, s->colArray, nnz),
                         read_array<V, M>(q, s->valArray, values ? nnz : 0));
      // The caller's arrays, their extra elements included, are untouched.
      auto rows = d.rows->to_host(), cols = d.cols->to_host();
      EXPECT_TRUE(std::equal(a.row_ptr.begin(), a.row_ptr.end(), rows.begin()));
      EXPECT_TRUE(std::equal(a.col.begin(), a.col.end(), cols.begin()));
      if (values) {
        auto vals = d.vals->to_host();
        EXPECT_TRUE(std::equal(a.val.begin(), a.val.end(), vals.begin()));
      }
      EXPECT_EQ(this->sorted_data(q, d.h), s);
      d.main()->isSorted = 1;
      EXPECT_EQ(this->sorted_data(q, d.h), d.main());
    }
  }
}

// Zero rows, or rows without entries: sorted (and copied) without error, on both kinds of device.
TYPED_TEST(SortMatrix, EmptyMatrices) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  for (I rows : {I(0), I(3)}) {
    csr_matrix<I, V> a;
    a.rows = rows;
    a.cols = 2;
    a.base = 1;
    a.row_ptr.assign(static_cast<std::size_t>(rows) + 1, I(1));
    for (sycl::queue q : {gpu_queue(), cpu_queue()}) {
      SCOPED_TRACE(::testing::Message() << "rows " << rows << (q.get_device().is_cpu() ? " cpu" : " gpu"));
      handle_data<V, I, TestFixture::M> d;
      d.set_csr(q, a);
      sparse::sort_matrix(q, d.h, {}).wait();
      EXPECT_EQ(d.rows->to_host(), a.row_ptr);
      if (q.get_device().is_cpu()) continue;
      EXPECT_EQ(d.main()->isSorted, 1);
      d.main()->isSorted = 0;
      sparse::sparseStructure* s = this->sorted_data(q, d.h);
      s->ready.wait();
      const auto copied = read_array<I, TestFixture::M>(q, s->rowArray, a.row_ptr.size());
      EXPECT_EQ(copied, a.row_ptr);
    }
  }
}

// A copy that cannot be made leaves the handle without one and gives back what it took.
TYPED_TEST(SortMatrix, FailedSortedCopyLeavesNoRecord) {
  using V = typename TestFixture::V;
  using I = typename TestFixture::I;
  constexpr memory_model M = TestFixture::M;
  sycl::queue q = gpu_queue();
  handle_data<V, I, M> d;
  d.set_csr(q, unsorted_csr<V, I>(0));
  const std::uint64_t in_use = tessal_ext::device_memory_in_use(q.get_device());
  if constexpr (M == memory_model::buffer) {
    tessal_ext::fail_next_buffer_allocations(q.get_device(), 1);
    EXPECT_THROW(this->sorted_data(q, d.h), sycl::exception);
  } else {
    // A count whose byte size overflows: the column index array cannot be had. (USM allocations
    // fall back to host memory, so only an impossible size fails.)
    if (sizeof(I) == 4) GTEST_SKIP() << "no impossible count with 32-bit indices";
    d.main()->nnz.store(std::int64_t(1) << 62);
    EXPECT_THROW(this->sorted_data(q, d.h), quor::device_bad_alloc);
  }
  EXPECT_EQ(d.h->sortedData, nullptr);
  EXPECT_EQ(tessal_ext::device_memory_in_use(q.get_device()), in_use);
}

// Arrays the destination holds already are used and kept when the rest cannot be allocated.
TEST(SortedCopy, KeepsArraysItDidNotAllocate) {
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<double, std::int64_t>(0);
  handle_data<double, std::int64_t, memory_model::usm> d;
  d.set_csr(q, a);
  d.main()->nnz.store(std::int64_t(1) << 62);
  usm_array<std::int64_t> rows(q, a.row_ptr.size()), cols(q, 4);
  sparse::sparseStructure* dst = nullptr;
  sparse::alloc_sparse_structure(&dst);
  dst->rowArray = rows.get();
  dst->colArray = cols.get();
  EXPECT_THROW((sparse::gpu::kernels::copy_and_sort_csr<double, std::int64_t, memory_model::usm>(q, d.main(), dst, {})),
               quor::device_bad_alloc);
  EXPECT_EQ(dst->rowArray, rows.get());
  EXPECT_EQ(dst->colArray, cols.get());
  EXPECT_EQ(dst->valArray, nullptr);
  EXPECT_EQ(dst->isSorted, 0);
  sparse::release_sparse_structure(&dst, nullptr);
}

// A device sort moves entries under a CPU-library twin built earlier: the twin goes and is built
// again, over the sorted arrays, by the next CPU path.
TEST(SortMatrixTwin, DeviceSortDropsTheTwin) {
  sycl::queue gpu = gpu_queue(), cpu = cpu_queue();
  const auto a = unsorted_csr<double, std::int32_t>(0);
  handle_data<double, std::int32_t, memory_model::usm> d;
  d.set_csr(gpu, a);
  sparse::cpu::ensure_cpu_twin<double, std::int32_t, memory_model::usm>(cpu, d.h, "sort_matrix", {});
  ASSERT_NE(d.h->cpuHandle, nullptr);
  sparse::sort_matrix(gpu, d.h, {}).wait();
  EXPECT_EQ(d.h->cpuHandle, nullptr);
  sparse::sort_matrix(cpu, d.h, {}).wait();
  EXPECT_NE(d.h->cpuHandle, nullptr);
  expect_rows_sorted(a, d.rows->to_host(), d.cols->to_host(), d.vals->to_host());
}

TEST(SortedCopy, RefusesCooAndItself) {
  sycl::queue q = gpu_queue();
  handle_data<float, std::int32_t, memory_model::usm> d;
  d.set_csr(q, unsorted_csr<float, std::int32_t>(0));
  const auto copy = [&](void* dst) {
    return sparse::gpu::kernels::copy_and_sort_csr<float, std::int32_t, memory_model::usm>(q, d.main(), dst, {});
  };
  EXPECT_EQ(message_of<quor::computation_error>([&] { copy(d.main()); }),
            "tessal::quor::sparse: computation error: internal error");
  d.main()->format = sparse::matrix_format_coo;
  EXPECT_EQ(message_of<quor::unimplemented>([&] { copy(d.main()); }),
            "tessal::quor::sparse: unimplemented functionality: currently only supports CSR matrix format");
  d.main()->format = sparse::matrix_format_csr;
}

}  // namespace
