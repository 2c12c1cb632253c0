#pragma once
// Kernel names: a launch names its kernel by a type; unnamed lambdas use their own type.
#include <string>
#include <type_traits>
#include <typeinfo>

#include <sycl/detail/launch_contract.hpp>

namespace sycl {
inline namespace _V1 {
namespace detail {

// Default name type of launches that give none.
struct auto_name;

// The demangled kernel name of a launch with name type Name and kernel object type F.
template <typename Name, typename F>
std::string kernel_name() {
  if constexpr (std::is_same_v<Name, auto_name>) return demangle(typeid(std::decay_t<F>).name());
  else {
    // Through a pointer: name types are often incomplete (declared inside the command group).
    std::string s = demangle(typeid(Name*).name());
    if (!s.empty() && s.back() == '*') s.pop_back();
    return s;
  }
}

}  // namespace detail
}  // namespace _V1
}  // namespace sycl
