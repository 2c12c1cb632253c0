#pragma once
// Enumerations and the opaque matrix handle of the sparse interface.
#include <cstdint>

namespace tessal::quor {

enum class index_base : std::uint8_t { zero = 0, one = 1 };
enum class transpose : std::uint8_t { nontrans = 0, trans = 1, conjtrans = 3 };

namespace sparse {

// Properties a caller may declare about the data of a handle.
enum class property : std::uint8_t { symmetric = 0, sorted = 1 };

struct matrix_handle;
using matrix_handle_t = matrix_handle*;

}  // namespace sparse
}  // namespace tessal::quor
