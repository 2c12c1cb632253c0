// The two forms of the CPU-library status mapping: which statuses raise, as what, with which
// message; and that a raised status is one of the library's exceptions.
#include "cpu/wrappers/status.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace quor = tessal::quor;
namespace sparse = tessal::quor::sparse;

namespace {

struct raised {
  std::type_index type;
  std::string message;
};

std::optional<raised> outcome(void (*mapping)(sparse_status_t), sparse_status_t status) {
  try {
    mapping(status);
  } catch (const quor::exception& e) {
    return raised{typeid(e), e.what()};
  }
  return std::nullopt;
}

struct mapping_case {
  sparse_status_t status;
  std::optional<std::type_index> type;  // nothing: the status passes
  const char* message;
  bool optimize_passes;  // the form for hints and optimize lets it pass
};

const mapping_case cases[] = {
    {0, std::nullopt, "", true},
    {1, typeid(quor::uninitialized), "tessal::quor::sparse: uninitialized object: SPARSE_STATUS_NOT_INITIALIZED",
     false},
    {2, typeid(quor::host_bad_alloc), "tessal::quor::sparse: cannot allocate memory on host", false},
    {3, typeid(quor::invalid_argument), "tessal::quor::sparse: invalid argument: SPARSE_STATUS_INVALID_VALUE", false},
    {4, typeid(quor::computation_error), "tessal::quor::sparse: computation error: SPARSE_STATUS_EXECUTION_FAILED",
     false},
    {5, typeid(quor::computation_error), "tessal::quor::sparse: computation error: SPARSE_STATUS_INTERNAL_ERROR",
     false},
    {6, typeid(quor::unimplemented),
     "tessal::quor::sparse: unimplemented functionality: SPARSE_STATUS_NOT_SUPPORTED", true},
    {7, std::nullopt, "", true},
    {-1, std::nullopt, "", true},
    {INT32_MIN, std::nullopt, "", true},
    {INT32_MAX, std::nullopt, "", true},
};

TEST(CpuStatusMapping, EveryStatusInBothForms) {
  for (const auto& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    const auto six = outcome(sparse::sparse_status_to_exception, c.status);
    ASSERT_EQ(six.has_value(), c.type.has_value());
    if (six) {
      EXPECT_EQ(six->type, *c.type);
      EXPECT_EQ(six->message, c.message);
    }
    const auto five = outcome(sparse::sparse_optimize_status_to_exception, c.status);
    if (c.optimize_passes) {
      EXPECT_FALSE(five.has_value());
    } else {
      ASSERT_TRUE(five.has_value());
      EXPECT_EQ(five->type, six->type);
      EXPECT_EQ(five->message, six->message);
    }
  }
}

}  // namespace
