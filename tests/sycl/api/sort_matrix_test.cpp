// sort_matrix: its checks in order with their exact messages, on GPU and CPU devices and for both
// memory models; the context it caches; the dependencies of buffer handles; the launchers' own
// refusals.
#include "decls/manipulation/sort.hpp"
#include "manipulation/manip_support.hpp"

#include <sycl/ext/tessal/platform.hpp>

#include <chrono>
#include <thread>

namespace {

using namespace qs::test;

template <class E>
std::string sort_message(sycl::queue& q, sparse::matrix_handle* h) {
  return message_of<E>([&] { sparse::sort_matrix(q, h, {}).wait(); });
}

TEST(SortMatrixEntry, NullHandle) {
  sycl::queue q = gpu_queue();
  EXPECT_EQ(sort_message<quor::uninitialized>(q, nullptr),
            "tessal::quor::sparse::sort_matrix: uninitialized object: hMatrix");
}

// Double precision on a device without it: refused before the context is cached.
TEST(SortMatrixEntry, DoubleNeedsFp64) {
  sycl::queue q(custom_gpu([](auto& d) { d.fp64 = false; }));
  for (bool complex_values : {false, true}) {
    sparse::matrix_handle* h = nullptr;
    sparse::init_matrix_handle(&h);
    h->fpType = complex_values ? sparse::fp_type_complex_double : sparse::fp_type_double;
    EXPECT_THROW(sparse::sort_matrix(q, h, {}), quor::unsupported_device);
    EXPECT_EQ(h->cachedContext, nullptr);
    // Single precision and structure-only handles pass the test.
    h->fpType = sparse::fp_type_unset;
    h->containerType = sparse::container_usm;
    EXPECT_EQ(sort_message<quor::unimplemented>(q, h),
              "tessal::quor::sparse::sort_matrix: unimplemented functionality: structure only is not supported, "
              "please call set_xxx_data");
    EXPECT_NE(h->cachedContext, nullptr);
    sparse::release_matrix_handle(&h);
  }
}

// The checks of a handle without usable data, on both kinds of device and both memory models.
TEST(SortMatrixEntry, HandleStates) {
  for (sycl::queue q : {gpu_queue(), cpu_queue()}) {
    sparse::matrix_handle* h = nullptr;
    sparse::init_matrix_handle(&h);
    EXPECT_EQ(sort_message<quor::unimplemented>(q, h),
              "tessal::quor::sparse::sort_matrix: unimplemented functionality: set_csr_data must be called before "
              "calling sort_matrix");
    EXPECT_NE(h->cachedContext, nullptr);
    for (auto type : {sparse::container_usm, sparse::container_buffer}) {
      h->containerType = type;
      h->intType = sparse::int_type_unset;
      EXPECT_EQ(sort_message<quor::invalid_argument>(q, h),
                "tessal::quor::sparse::sort_matrix: invalid argument: integer type is unset in matrix handle, "
                "meaning set_xxx_data was not called after initialization");
      h->intType = sparse::int_type_i8;
      h->fpType = 7;
      EXPECT_EQ(sort_message<quor::unimplemented>(q, h),
                "tessal::quor::sparse::sort_matrix: unimplemented functionality: currently only supports double, "
                "float std::complex<double>, and std::complex<float>");
      h->fpType = sparse::fp_type_float;
      EXPECT_EQ(sort_message<quor::uninitialized>(q, h),
                "tessal::quor::sparse::sort_matrix: uninitialized object: Matrix is not initialized");
    }
    sparse::release_matrix_handle(&h);
  }
}

// A COO matrix: refused by the device sort on GPUs and by the CPU path on the CPU device, before
// any twin is made.
template <class P>
class SortMatrixCoo : public ::testing::Test {};
TYPED_TEST_SUITE(SortMatrixCoo, vim_types);

TYPED_TEST(SortMatrixCoo, Refused) {
  using V = typename TypeParam::value;
  using I = typename TypeParam::index;
  for (sycl::queue q : {gpu_queue(), cpu_queue()}) {
    handle_data<V, I, TypeParam::model> d;
    d.set_coo(q, to_coo(unsorted_csr<V, I>(0)));
    d.main()->isSorted = 1;  // the format is tested first
    if (q.get_device().is_cpu()) {
      EXPECT_EQ(sort_message<quor::unimplemented>(q, d.h),
                "tessal::quor::sparse::sort_matrix: unimplemented functionality: Sorting COO matrix format is "
                "currently not supported with this API");
      EXPECT_EQ(d.h->cpuHandle, nullptr);
    } else {
      EXPECT_EQ(sort_message<quor::unimplemented>(q, d.h),
                "tessal::quor::sparse: unimplemented functionality: currently only supports the CSR matrix format");
    }
    d.main()->format = 9;
    if (q.get_device().is_cpu()) {
      EXPECT_EQ(sort_message<quor::unimplemented>(q, d.h),
                "tessal::quor::sparse::sort_matrix: unimplemented functionality: currently only supports the CSR "
                "matrix format on CPU devices");
    }
    d.main()->format = sparse::matrix_format_coo;
  }
}

// A buffer handle's dependencies are waited for before any sort is submitted; USM ones are passed
// to the sort kernel.
TEST(SortMatrixEntry, DependenciesOfBothMemoryModels) {
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<float, std::int32_t>(0);
  std::atomic<bool> done{false};
  const auto slow = [&] {
    return q.submit([&](sycl::handler& cgh) {
      cgh.host_task([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done = true;
      });
    });
  };
  {
    handle_data<float, std::int32_t, memory_model::buffer> d;
    d.set_csr(q, a);
    sycl::event dep = slow();
    sparse::sort_matrix(q, d.h, {dep});
    EXPECT_TRUE(done.load());
    expect_rows_sorted(a, d.rows->to_host(), d.cols->to_host(), d.vals->to_host());
  }
  done = false;
  {
    handle_data<float, std::int32_t, memory_model::usm> d;
    d.set_csr(q, a);
    sycl::event dep = slow();
    // The kernel reads the columns only after `dep`, which rewrites them first.
    sycl::event write = q.submit([&](sycl::handler& cgh) {
      cgh.depends_on(dep);
      std::int32_t* cols = d.cols->get();
      const std::int32_t n = static_cast<std::int32_t>(a.col.size());
      cgh.host_task([=] { std::reverse(cols, cols + n); });
    });
    sparse::sort_matrix(q, d.h, {write}).wait();
    EXPECT_TRUE(done.load());
    auto reversed = a;
    std::reverse(reversed.col.begin(), reversed.col.end());
    reversed.val.clear();
    expect_rows_sorted(reversed, d.rows->to_host(), d.cols->to_host(), {});
  }
}

// The launchers, reached by other modules directly: null arrays before the variant.
TEST(SortLaunchers, RefuseNullArraysAndOtherVariants) {
  sycl::queue q = gpu_queue();
  std::vector<std::int64_t> rp{0, 2}, ci{1, 0};
  std::vector<double> v{1, 2};
  namespace k = sparse::gpu::kernels;
  constexpr memory_model usm = memory_model::usm;
  const auto values = [&](double* vals, std::int64_t variant) {
    k::sort_indices_values<double, std::int64_t, usm>(q, 1, 0, variant, sparse::container_usm, rp.data(), ci.data(),
                                                      vals, {});
  };
  EXPECT_EQ(message_of<quor::unimplemented>([&] { values(v.data(), 2); }),
            "tessal::quor::sparse: unimplemented functionality: internal error");
  EXPECT_EQ(message_of<quor::uninitialized>([&] { values(nullptr, 2); }),
            "tessal::quor::sparse: uninitialized object: internal error");
  EXPECT_EQ(message_of<quor::uninitialized>(
                [&] { k::sort_indices<std::int64_t, usm>(q, 1, 0, sparse::container_usm, nullptr, ci.data(), {}); }),
            "tessal::quor::sparse: uninitialized object: internal error");
  values(v.data(), 1);
  q.wait();
  EXPECT_EQ(ci, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(v, (std::vector<double>{2, 1}));
}

}  // namespace
