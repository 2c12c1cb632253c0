// The gemvInternalData record's creation, first-use initialisation and device description.
#include "decls/merge_path_analysis.hpp"
#include "frame/sibling_library.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

namespace tessal::quor::sparse {

namespace {

deviceInfo* new_device_info() {
  auto* info = new_record<deviceInfo>();
  if (info == nullptr) throw host_bad_alloc("sparse", "");
  info->threads_per_eu = info->eu_count = info->tile_count = info->total_threads = -1;
  return info;
}

}  // namespace

void create_gemv_internal_data(gemvInternalData** slot) {
  auto* rec = new_record<gemvInternalData>();
  if (rec == nullptr) throw host_bad_alloc("sparse", "");
  try {
    rec->devInfo = new_device_info();
  } catch (...) {
    delete_record(rec);
    throw;
  }
  rec->gemvKernelKind = static_cast<std::int32_t>(gpu::gemv_algorithm::syclvec);
  *slot = rec;
}

void fill_device_info(sycl::queue& queue, deviceInfo* info) {
  if (info == nullptr) throw computation_error("sparse", "", "internal error");
  if (info->isFilled) {
    if (info->device == nullptr) throw computation_error("sparse", "", "internal error");
    return;
  }
  if (info->device == nullptr) info->device = new sycl::device(queue.get_device());
  const sycl::device& dev = *info->device;
  std::int32_t arch = 0;
  std::int32_t per_eu = 1;
  std::int64_t limit = -1;
  if (dev.is_gpu()) {
    int status = 0;
    arch = sibling::get_architecture(&status, &queue);
    per_eu = arch < 4 ? 7 : 8;
    limit = arch < 6 ? std::int64_t{8589934592} : -1;
  }
  info->tile_count = sibling::get_tile_count(&queue);
  info->eu_count = sibling::get_eu_count(&queue);
  const auto line = static_cast<std::int32_t>(dev.get_info<sycl::info::device::global_mem_cache_line_size>());
  const auto cache = dev.get_info<sycl::info::device::global_mem_cache_size>();
  const auto align = static_cast<std::uint32_t>(dev.get_info<sycl::info::device::mem_base_addr_align>());
  info->threads_per_eu = per_eu;
  info->total_threads = static_cast<std::int32_t>(static_cast<std::uint32_t>(per_eu) *
                                                  static_cast<std::uint32_t>(info->eu_count));
  info->cache_line_bytes = static_cast<std::uint32_t>(line > 64 ? line : 64);
  info->cache_bytes = static_cast<std::uint32_t>(cache);
  info->alignment = align > info->cache_line_bytes ? align : info->cache_line_bytes;
  info->max_alloc_bytes = dev.get_info<sycl::info::device::max_mem_alloc_size>();
  info->temp_alloc_limit = static_cast<std::uint64_t>(limit);
  info->architecture = arch;
  info->isFilled = 1;
}

void init_gemv_internal_data(sycl::queue& queue, gemvInternalData* data) {
  if (data == nullptr) throw computation_error("sparse", "gemv", "internal error");
  if (data->isInitialized) return;
  if (data->isOptimized) throw computation_error("sparse", "gemv", "internal error");
  if (data->devInfo == nullptr) data->devInfo = new_device_info();
  if (!data->devInfo->isFilled) fill_device_info(queue, data->devInfo);
  data->gemvKernelKind = static_cast<std::int32_t>(gpu::gemv_algorithm::syclvec);
  data->kernelParam1 = 256;
  data->kernelParam2 = 16;
  data->isInitialized = 1;
}

}  // namespace tessal::quor::sparse
