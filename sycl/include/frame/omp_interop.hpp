#pragma once
// The two interop queries of the OpenMP offload runtime, which the library does not link: the
// runtime (libomptarget.so) is loaded on first use, once, and both functions are resolved
// together. A query whose function is missing prints its quoted name and ends the process with
// status 2.
#include <cstdint>

namespace tessal::quor::sparse {

// __tgt_get_interop_property: 0 on success, the value in *value.
std::int32_t load_tgt_get_interop_property(void* interop, std::int32_t property, void** value);
// omp_get_interop_int: the property's value, 0 in *ret_code on success.
std::intptr_t load_omp_get_interop_int(void* interop, std::int32_t property, int* ret_code);
// The one-time load alone: 0 when both functions are there, -1 otherwise.
std::int32_t ensure_omptarget_loaded();

}  // namespace tessal::quor::sparse
