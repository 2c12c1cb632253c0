#pragma once
// Source position of a submission, recorded with every command.
#include <cstdint>
#include <source_location>

namespace sycl {
inline namespace _V1 {
namespace detail {

struct code_location {
  const char* file = "";
  const char* function = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  // Used as a defaulted trailing parameter, captures the caller's position.
  static code_location current(std::source_location s = std::source_location::current()) noexcept {
    return {s.file_name(), s.function_name(), s.line(), s.column()};
  }
};

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
