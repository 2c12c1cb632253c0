#pragma once
// The maker's device-description library (libquor_sycl_blas.so), bound on first use: loaded from
// the directory of this library's own file and, when it is not there, by bare name from the
// default search path. A library or function found on neither path raises computation_error
// ("internal error").
#include <sycl/sycl.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessal::quor::sparse {

namespace sibling {
// Architecture code of the queue's device (0 for a device that is not a GPU).
std::int32_t get_architecture(int* status, sycl::queue* queue);
int get_eu_count(sycl::queue* queue);
int get_tile_count(sycl::queue* queue);
}  // namespace sibling

// Fills the directory of this library's file (with its final '/') once; the caller holds the
// directory lock. 1 once the directory is known, 0 when it could not be found.
int cache_module_directory();
// The sibling library `name` from this library's directory: its dlopen handle, or null (name
// without the maker's prefix, directory unknown, path too long, no such file).
void* preload_sibling_library(const char* name);
// The path tried for `name` in `directory`; none when the name (after a leading "lib") does not
// begin with "quor_" or the path would not fit the platform's path limit.
std::optional<std::string> sibling_library_path(std::string_view directory, std::string_view name);

}  // namespace tessal::quor::sparse
