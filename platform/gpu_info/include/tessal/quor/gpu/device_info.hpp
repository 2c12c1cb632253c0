#pragma once
// Device-description library (libquor_sycl_blas.so): what the GPU behind a queue is made of.
// The sparse library does not link it; it loads it at run time and binds the three functions by
// their mangled names, given below next to the declarations they must match.
#include <cstdint>

namespace sycl {
inline namespace _V1 {
class queue;
}  // namespace _V1
}  // namespace sycl

namespace tessal::quor::gpu {

// Architecture code of a device: 0 for a device that is not a GPU, 1 and up for GPU generations.
using quor_gpu_arch_t = std::int32_t;

// Architecture code of the queue's device. `status` (may be null) is left untouched on success;
// a null queue stores -1 in it and gives 0.
quor_gpu_arch_t get_architecture(int* status, sycl::queue* q);
// Execution units of the queue's device (the number of cores for a CPU device); 0 for a null queue.
int get_eu_count(sycl::queue* q);
// Tiles of the queue's device (1 for a CPU device); 0 for a null queue.
int get_tile_count(sycl::queue* q);

// What a run-time loader needs: the file name and the exported names of the three functions.
namespace device_info_abi {
using get_architecture_fn = quor_gpu_arch_t (*)(int*, sycl::queue*);
using get_eu_count_fn = int (*)(sycl::queue*);
using get_tile_count_fn = int (*)(sycl::queue*);

inline constexpr const char* library_name = "libquor_sycl_blas.so";
inline constexpr const char* get_architecture_symbol =
    "_ZN6tessal4quor3gpu16get_architectureEPiPN4sycl3_V15queueE";
inline constexpr const char* get_eu_count_symbol = "_ZN6tessal4quor3gpu12get_eu_countEPN4sycl3_V15queueE";
inline constexpr const char* get_tile_count_symbol =
    "_ZN6tessal4quor3gpu14get_tile_countEPN4sycl3_V15queueE";
}  // namespace device_info_abi

}  // namespace tessal::quor::gpu
