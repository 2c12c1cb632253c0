// Messages of the exception family and how its objects are caught and copied.
#include "library_test.hpp"

#include <tessal/quor/sparse.hpp>

#include <functional>
#include <memory>
#include <string>

namespace quor = tessal::quor;

namespace {

struct message_case {
  const char* label;
  std::function<void()> raise;
  std::string message;
};

sycl::device named_gpu(const std::string& name) {
  return qs::test::custom_gpu([&](auto& d) { d.name = name; });
}

std::vector<message_case> message_cases() {
  const sycl::device gpu = named_gpu("Emulated GPU 7");
  const sycl::device unnamed = named_gpu("");
  return {
      {"uninitialized", [] { throw quor::uninitialized("sparse", "set_csr_data", "hMatrix"); },
       "tessal::quor::sparse::set_csr_data: uninitialized object: hMatrix"},
      {"invalid_argument", [] { throw quor::invalid_argument("sparse", "set_matrix_property", "property_value"); },
       "tessal::quor::sparse::set_matrix_property: invalid argument: property_value"},
      {"computation_error", [] { throw quor::computation_error("sparse", "", "internal error"); },
       "tessal::quor::sparse: computation error: internal error"},
      {"unimplemented_no_detail", [] { throw quor::unimplemented("sparse", "gemv", ""); },
       "tessal::quor::sparse::gemv: unimplemented functionality"},
      {"host_bad_alloc", [] { throw quor::host_bad_alloc("sparse", ""); },
       "tessal::quor::sparse: cannot allocate memory on host"},
      {"unsupported_device", [gpu] { throw quor::unsupported_device("sparse", "trsv", gpu); },
       "tessal::quor::sparse::trsv: unsupported device: Emulated GPU 7"},
      {"device_bad_alloc", [gpu] { throw quor::device_bad_alloc("sparse", "gemm", gpu); },
       "tessal::quor::sparse::gemm: cannot allocate memory on Emulated GPU 7"},
      {"unnamed_device", [unnamed] { throw quor::unsupported_device("sparse", "trsv", unnamed); },
       "tessal::quor::sparse::trsv: unsupported device: "},
      {"base", [] { throw quor::exception("sparse", "update_diagonal_values", "USM API called with sycl::buffer data"); },
       "tessal::quor::sparse::update_diagonal_values: USM API called with sycl::buffer data"},
      {"base_empty_info", [] { throw quor::exception("sparse", "gemv", ""); }, "tessal::quor::sparse::gemv"},
      {"empty_domain", [] { throw quor::invalid_argument("", "gemv", "x"); },
       "tessal::quor::gemv: invalid argument: x"},
      {"empty_domain_and_function", [] { throw quor::computation_error("", "", "internal error"); },
       "tessal::quor: computation error: internal error"},
      {"detail_kept_verbatim", [] { throw quor::uninitialized("sparse", "f", " two  words: "); },
       "tessal::quor::sparse::f: uninitialized object:  two  words: "},
  };
}

TEST(Exceptions, ComposedMessagesCaughtAsEveryBase) {
  for (const auto& c : message_cases()) {
    SCOPED_TRACE(c.label);
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const quor::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    try {
      c.raise();
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Exceptions, CopyKeepsItsOwnText) {
  std::unique_ptr<quor::exception> copy;
  {
    const quor::invalid_argument original("sparse", "gemv", "x");
    copy = std::make_unique<quor::exception>(original);
  }
  EXPECT_STREQ(copy->what(), "tessal::quor::sparse::gemv: invalid argument: x");
  std::exception_ptr captured;
  try {
    throw quor::unimplemented("sparse", "trsm", "layout");
  } catch (...) {
    captured = std::current_exception();
  }
  EXPECT_THROW(std::rethrow_exception(captured), quor::unimplemented);
}

}  // namespace
