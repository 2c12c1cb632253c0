// The checks of omatcopy's entry point and dispatchers, in their order, with their exact messages;
// one handle as both arguments accepted only for transpositions.
#include "manipulation/csr_transpose_support.hpp"

#include <sycl/ext/tessal/platform.hpp>

namespace {

using namespace qs::test;
using quor::transpose;

constexpr transpose every_op[] = {transpose::nontrans, transpose::trans, transpose::conjtrans};
const std::string sparse_omatcopy = "tessal::quor::sparse::omatcopy: ";
const std::string sparse_only = "tessal::quor::sparse: ";

template <class E>
std::string omatcopy_message(sycl::queue& q, transpose op, sparse::matrix_handle* a, sparse::matrix_handle* b) {
  return message_of<E>([&] { sparse::omatcopy(q, op, a, b).wait(); });
}

TEST(OmatcopyErrors, NullHandlesBeforeAnything) {
  sycl::queue q = gpu_queue();
  handle_data<float, std::int32_t, memory_model::usm> A;
  A.set_csr(q, unsorted_csr<float, std::int32_t>(0));
  for (transpose op : every_op) {
    EXPECT_EQ(omatcopy_message<quor::uninitialized>(q, op, nullptr, A.h), sparse_omatcopy + "uninitialized object");
    EXPECT_EQ(omatcopy_message<quor::uninitialized>(q, op, A.h, nullptr), sparse_omatcopy + "uninitialized object");
  }
}

TEST(OmatcopyErrors, Fp64CheckedBeforeTypesMatch) {
  sycl::device no_fp64 = custom_gpu([](auto& d) { d.fp64 = false; });
  sycl::queue plain(no_fp64);
  sycl::queue q = gpu_queue();
  handle_data<double, std::int32_t, memory_model::usm> D;
  handle_data<float, std::int32_t, memory_model::usm> F;
  D.set_csr(q, unsorted_csr<double, std::int32_t>(0));
  F.set_csr(q, unsorted_csr<float, std::int32_t>(0));
  EXPECT_THROW(sparse::omatcopy(plain, transpose::nontrans, F.h, D.h), quor::unsupported_device);
  EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, transpose::nontrans, F.h, D.h),
            sparse_omatcopy +
                "invalid argument: integer, floating point, and USM/sycl::buffer types must match between matrix "
                "handles");
}

TEST(OmatcopyErrors, DispatcherChecks) {
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<float, std::int32_t>(0);
  handle_data<float, std::int32_t, memory_model::usm> A, B;
  handle_data<float, std::int32_t, memory_model::buffer> Buf;
  handle_data<float, std::int64_t, memory_model::usm> Wide;
  A.set_csr(q, a);
  B.set_csr(q, blank_csr<float, std::int32_t>(a.cols, a.rows, static_cast<std::size_t>(a.nnz()), 0, true));
  Buf.set_csr(q, a);
  Wide.set_csr(q, convert<std::int64_t, float>(a, 0));
  const std::string must_match =
      "invalid argument: integer, floating point, and USM/sycl::buffer types must match between matrix handles";
  for (transpose op : every_op) {
    SCOPED_TRACE(int(op));
    EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, op, A.h, Buf.h), sparse_omatcopy + must_match);
    EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, op, Wide.h, A.h), sparse_omatcopy + must_match);
    B.h->intType = sparse::int_type_unset;
    EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, op, A.h, B.h),
              sparse_omatcopy +
                  "invalid argument: integer type is unset in matrix handle, meaning set_xxx_data was not called after "
                  "initialization");
    B.h->intType = sparse::int_type_i4;
    for (auto [fp, detail] : {std::pair{sparse::fp_type_unset, "structure only is not supported, please call set_xxx_data"},
                              {7, "currently only supports double, float std::complex<double>, and std::complex<float>"}}) {
      A.h->fpType = B.h->fpType = fp;
      EXPECT_EQ(omatcopy_message<quor::unimplemented>(q, op, A.h, B.h),
                sparse_omatcopy + "unimplemented functionality: " + detail);
    }
    A.h->fpType = B.h->fpType = sparse::fp_type_float;
  }
}

TEST(OmatcopyErrors, RouteChecks) {
  sycl::queue q = gpu_queue();
  const auto a = unsorted_csr<float, std::int32_t>(0);
  handle_data<float, std::int32_t, memory_model::usm> A, B, C;
  A.set_csr(q, a);
  B.set_csr(q, blank_csr<float, std::int32_t>(a.cols, a.rows, static_cast<std::size_t>(a.nnz()), 0, true));
  C.set_coo(q, to_coo(a));
  sparse::matrix_handle* empty = nullptr;
  sparse::init_matrix_handle(&empty);
  empty->containerType = A.h->containerType;

  // No matrix: the copy route names omatcopy, the transposition route names no function.
  const std::string uninit = "invalid argument: At least one matrix is not initialized";
  EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, transpose::nontrans, A.h, empty), sparse_omatcopy + uninit);
  EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, transpose::nontrans, empty, empty), sparse_omatcopy + uninit);
  for (transpose op : {transpose::trans, transpose::conjtrans}) {
    EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, op, empty, A.h), sparse_only + uninit);
    EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, op, empty, empty), sparse_only + uninit);
    EXPECT_EQ(omatcopy_message<quor::invalid_argument>(q, op, A.h, C.h),
              sparse_only + "invalid argument: Input and output matrix formats must be same");
  }
  sparse::release_matrix_handle(&empty);

  EXPECT_EQ(omatcopy_message<quor::computation_error>(q, transpose::nontrans, A.h, C.h),
            sparse_only + "computation error: internal error");
  EXPECT_EQ(omatcopy_message<quor::unimplemented>(q, transpose::nontrans, A.h, A.h),
            sparse_only + "unimplemented functionality: In-place copy operation is not supported");

  A.main()->format = 2;
  EXPECT_EQ(omatcopy_message<quor::unimplemented>(q, transpose::nontrans, A.h, B.h),
            sparse_omatcopy + "unimplemented functionality: Only CSR and COO matrix formats are currently supported");
  EXPECT_EQ(omatcopy_message<quor::unimplemented>(q, transpose::trans, A.h, A.h),
            sparse_only + "unimplemented functionality: Only CSR and COO matrix formats are currently supported");
  A.main()->format = sparse::matrix_format_csr;

  // One handle as both arguments with a transposition builds its cached copy; A is unchanged.
  sparse::omatcopy(q, transpose::trans, A.h, A.h).wait();
  ASSERT_NE(A.h->transposedData, nullptr);
  EXPECT_EQ((read_array<std::int32_t, memory_model::usm>(q, A.main()->colArray, a.col.size())), a.col);
}

}  // namespace
