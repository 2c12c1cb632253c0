// Releases of the records that the operation modules hang on a handle.
#include "frame/records.hpp"
#include "frame/release_support.hpp"
#include "spblas_sycl_usm.hpp"

namespace tessal::quor::sparse {

namespace {

void release_device_info(deviceInfo*& info) {
  if (info == nullptr) return;
  delete info->context;
  delete info->device;
  delete_record(info);
  info = nullptr;
}

void release_containers(std::initializer_list<void**> fields, const sycl::context* context, containerType type,
                        release_errors& errors) {
  for (void** field : fields) errors.attempt([&] { release_container(*field, context, type); });
}

// A buffer object owned by a record (a sub-buffer or a workspace), freed and cleared.
void release_buffer_object(void*& buffer) {
  destroy_buffer_container(buffer);
  buffer = nullptr;
}

}  // namespace

void release_container(void*& container, const sycl::context* context, containerType type) {
  if (container == nullptr) return;
  if (type == container_usm) {
    if (context == nullptr) throw computation_error("sparse", "", "internal error");
    deallocate_container(container, *context, type);
  } else {
    destroy_buffer_container(container);
  }
  container = nullptr;
}

void release_gemv_internal_data(gemvInternalData** slot, sycl::context* context, containerType type) {
  gemvInternalData* rec = *slot;
  if (rec == nullptr) return;
  rec->ready.wait();
  release_errors errors;
  // Merge-path arrays are freed whenever present, whatever kernel kind the record names now.
  release_containers({&rec->pathRows, &rec->pathNnzPos, &rec->carryOutRows, &rec->carryOutValues}, context, type,
                     errors);
  release_device_info(rec->devInfo);
  delete_record(rec);
  *slot = nullptr;
  errors.rethrow();
}

void gemmInternalDataRelease(gemmInternalData** slot, sycl::context* context, containerType type) {
  gemmInternalData* rec = *slot;
  if (rec == nullptr) return;
  rec->ready.wait();
  release_errors errors;
  release_device_info(rec->devInfo);
  release_containers({&rec->bWorkspace, &rec->cTemp}, context, type, errors);
  delete_record(rec);
  *slot = nullptr;
  errors.rethrow();
}

void matmatInternalDataRelease(matmatInternalData** slot) {
  matmatInternalData* rec = *slot;
  if (rec == nullptr) return;
  rec->ready.wait();
  release_errors errors;
  if (rec->context == nullptr)
    errors.attempt([] { throw computation_error("sparse", "matmatInternalDataRelease", "internal error"); });
  const containerType type = rec->container_type;
  const bool buffers = type != container_usm;
  // Regions and scalar slots: sub-buffers owned by the record, or pointers into its blocks.
  for (void** region : {&rec->row_offsets, &rec->structure_tmp_col_ind, &rec->tmp_col_ind, &rec->tmp_values,
                        &rec->structure_wg_scratch, &rec->wg_scratch}) {
    if (buffers) release_buffer_object(*region);
    *region = nullptr;
  }
  for (auto [slots, count] : {std::pair{rec->host_scalar_slot, 9}, std::pair{rec->device_scalar_slot, 5},
                              std::pair{rec->index_scalar_slot, 7}}) {
    for (int k = 0; k < count; ++k) {
      if (buffers) release_buffer_object(slots[k]);
      slots[k] = nullptr;
    }
  }
  const std::pair<void**, std::uint8_t> workspaces[] = {
      {&rec->work_estimation_workspace, rec->owns_work_estimation_workspace},
      {&rec->compute_structure_workspace, rec->owns_compute_structure_workspace},
      {&rec->compute_workspace, rec->owns_compute_workspace}};
  for (auto [workspace, owned] : workspaces) {
    if (owned) errors.attempt([&] { release_container(*workspace, rec->context, type); });
    *workspace = nullptr;
  }
  release_containers({&rec->host_scalars, &rec->device_scalars, &rec->index_scalars}, rec->context, type, errors);
  for (void** geometry : {&rec->compute_dense_geometry, &rec->compute_hash_geometry, &rec->compute_heap_geometry,
                          &rec->structure_dense_geometry, &rec->structure_hash_geometry,
                          &rec->structure_heap_geometry}) {
    quor_serv_free(*geometry);
    *geometry = nullptr;
  }
  for (void*& temporary : rec->heap_temporaries)
    errors.attempt([&] { release_container(temporary, rec->context, type); });
  delete rec->context;
  delete rec->device;
  delete_record(rec);
  *slot = nullptr;
  errors.rethrow();
}

template <class I>
void release_coloring_data(void** slot, sycl::context* context, containerType type) {
  auto* rec = static_cast<coloringRecord<I>*>(*slot);
  if (rec == nullptr) return;
  rec->ready.wait();
  release_errors errors;
  // With buffer data a device table and its host twin are one object: each is freed once.
  release_distinct<void>({&rec->colorPtrHost, &rec->colorPtr, &rec->perm, &rec->iperm, &rec->chunkStartHost,
                          &rec->chunkColorHost, &rec->chunksPerColorHost, &rec->chunkStart, &rec->chunkColor,
                          &rec->chunksPerColor, &rec->colorCounters, &rec->chunkTicket, &rec->invDiagColor,
                          &rec->xColor, &rec->yColor, &rec->lRowPtr, &rec->lColInd, &rec->lValues, &rec->uRowPtr,
                          &rec->uColInd, &rec->uValues},
                         nullptr, errors, [&](void** array) { release_container(*array, context, type); });
  delete_record(rec);
  *slot = nullptr;
  errors.rethrow();
}
template void release_coloring_data<std::int32_t>(void**, sycl::context*, containerType);
template void release_coloring_data<std::int64_t>(void**, sycl::context*, containerType);

void release_diag_values(diagData** slot, sycl::context* context, containerType type) {
  diagData* rec = *slot;
  if (rec == nullptr) return;
  rec->ready.wait();
  release_errors errors;
  release_containers({&rec->diagValues, &rec->invDiagValues, &rec->hostFlags, &rec->deviceFlags}, context, type,
                     errors);
  delete_record(rec);
  *slot = nullptr;
  errors.rethrow();
}

void release_diag_positions(diagPosData** slot, sycl::context* context, containerType type) {
  diagPosData* rec = *slot;
  if (rec == nullptr) return;
  rec->ready.wait();
  release_errors errors;
  release_containers({&rec->diagPos, &rec->upperPos}, context, type, errors);
  delete_record(rec);
  *slot = nullptr;
  errors.rethrow();
}

}  // namespace tessal::quor::sparse
