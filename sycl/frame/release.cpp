// Release of a handle and of everything derived from its data.
#include "frame/records.hpp"
#include "frame/release_support.hpp"

namespace tessal::quor::sparse {

namespace {

template <class F>
void for_each_structure(matrix_handle* h, F f) {
  sparseStructure* seen[12] = {};
  int count = 0;
  for (sparseStructure* s : {h->mainData, h->sortedData, h->transposedData, h->conjTransposedData, h->symLowerData,
                             h->symUpperData, h->reservedData1, h->reservedData2, h->trmv_lower_triangle,
                             h->trmv_upper_triangle, h->reservedData3, h->reservedData4}) {
    if (s == nullptr || std::find(seen, seen + count, s) != seen + count) continue;
    seen[count++] = s;
    f(s);
  }
}

template <class I>
void add_coloring_work(void* coloring, std::vector<sycl::event>& events) {
  if (coloring != nullptr) events.push_back(static_cast<coloringRecord<I>*>(coloring)->ready);
}

// Every derived record of the handle, and mainData too unless `keep_main`. The CPU-library twin is
// destroyed with the routine of the index width I.
template <class I>
void release_derived_records(matrix_handle* h, bool keep_main, release_errors& errors) {
  sycl::context* context = h->cachedContext;
  const containerType type = h->containerType;
  sparseStructure* main = h->mainData;
  const auto free_structure = [&](sparseStructure** slot) { release_sparse_structure(slot, context); };
  if (keep_main) {
    if (main != nullptr) {
      errors.attempt([&] { release_gemv_internal_data(&main->gemvData, context, main->containerType); });
      errors.attempt([&] { gemmInternalDataRelease(&main->gemmData, context, main->containerType); });
    }
    release_distinct<sparseStructure>(
        {&h->sortedData, &h->transposedData, &h->conjTransposedData, &h->symLowerData, &h->symUpperData,
         &h->reservedData1, &h->reservedData2, &h->trmv_lower_triangle, &h->trmv_upper_triangle, &h->reservedData3,
         &h->reservedData4},
        main, errors, free_structure);
  } else {
    release_distinct<sparseStructure>(
        {&h->mainData, &h->sortedData, &h->transposedData, &h->conjTransposedData, &h->symLowerData,
         &h->symUpperData, &h->reservedData1, &h->reservedData2, &h->trmv_lower_triangle, &h->trmv_upper_triangle,
         &h->reservedData3, &h->reservedData4},
        nullptr, errors, free_structure);
  }
  if (h->cpuHandle != nullptr) {
    if constexpr (sizeof(I) == 8)
      quor_sparse_destroy_i8(h->cpuHandle);
    else
      quor_sparse_destroy_i4(h->cpuHandle);
    h->cpuHandle = nullptr;
  }
  release_distinct<void>({&h->lowerColoring, &h->upperColoring}, nullptr, errors,
                         [&](void** slot) { release_coloring_data<I>(slot, context, type); });
  errors.attempt([&] { release_diag_values(&h->diagonalData, context, type); });
  release_distinct<diagPosData>(
      {&h->diagPositions, &h->transposedDiagPositions, &h->symLowerDiagPositions, &h->symUpperDiagPositions},
      nullptr, errors, [&](diagPosData** slot) { release_diag_positions(slot, context, type); });
}

void wait_for_handle_work(matrix_handle* h) {
  for (auto& e : pending_handle_work(h)) e.wait();
  h->uses.wait();
}

}  // namespace

std::vector<sycl::event> pending_handle_work(matrix_handle* h) {
  std::vector<sycl::event> events = h->uses.pending();
  for_each_structure(h, [&](sparseStructure* s) {
    events.push_back(s->ready);
    {
      std::lock_guard guard(s->nnzLock);
      events.push_back(s->nnzPending);
    }
    if (s->gemvData != nullptr) events.push_back(s->gemvData->ready);
    if (s->gemmData != nullptr) events.push_back(s->gemmData->ready);
    if (s->matmatData != nullptr) events.push_back(s->matmatData->ready);
  });
  for (void* coloring : {h->lowerColoring, h->upperColoring}) {
    if (h->intType == int_type_i8)
      add_coloring_work<std::int64_t>(coloring, events);
    else
      add_coloring_work<std::int32_t>(coloring, events);
  }
  for (diagPosData* p : {h->diagPositions, h->transposedDiagPositions, h->symLowerDiagPositions,
                         h->symUpperDiagPositions})
    if (p != nullptr) events.push_back(p->ready);
  if (h->diagonalData != nullptr) events.push_back(h->diagonalData->ready);
  events.erase(std::remove_if(events.begin(), events.end(), event_list::is_complete), events.end());
  return events;
}

void release_sparse_structure(sparseStructure** slot, sycl::context* context) {
  sparseStructure* rec = *slot;
  if (rec == nullptr) return;
  rec->ready.wait();
  sycl::event count;
  {
    std::lock_guard guard(rec->nnzLock);
    count = rec->nnzPending;
  }
  count.wait();  // the pending count writes into the record
  release_errors errors;
  if (rec->ownsArrays) {
    for (void** array : {&rec->rowArray, &rec->colArray, &rec->valArray}) {
      errors.attempt([&] {
        try {
          release_container(*array, context, rec->containerType);
        } catch (const computation_error&) {
          throw computation_error("sparse", "release_matrix_handle", "internal error");
        }
      });
    }
  }
  errors.attempt([&] { release_gemv_internal_data(&rec->gemvData, context, rec->containerType); });
  errors.attempt([&] { gemmInternalDataRelease(&rec->gemmData, context, rec->containerType); });
  errors.attempt([&] { matmatInternalDataRelease(&rec->matmatData); });
  delete_record(rec);
  *slot = nullptr;
  errors.rethrow();
}

void release_derived_data(matrix_handle* handle) {
  wait_for_handle_work(handle);
  release_errors errors;
  if (handle->intType == int_type_i8)
    release_derived_records<std::int64_t>(handle, true, errors);
  else
    release_derived_records<std::int32_t>(handle, true, errors);
  if (handle->mainData != nullptr) {
    handle->mainData->isSorted = 0;
    handle->mainData->isSymmetric = 0;
    store_known_nnz(handle->mainData, -1);
  }
  errors.rethrow();
}

template <class I>
void release_matrix_handle_data_impl(matrix_handle* handle) {
  if (handle == nullptr) return;
  wait_for_handle_work(handle);
  release_errors errors;
  release_derived_records<I>(handle, false, errors);
  if (handle->cachedContext != nullptr) {
    if (!handle->contextBorrowed) delete handle->cachedContext;
    handle->cachedContext = nullptr;
  }
  for (hint_node* node = handle->hintList; node != nullptr;) {
    hint_node* next = node->next;
    delete node;
    node = next;
  }
  handle->hintList = nullptr;
  delete_record(handle);
  errors.rethrow();
}
template void release_matrix_handle_data_impl<std::int32_t>(matrix_handle*);
template void release_matrix_handle_data_impl<std::int64_t>(matrix_handle*);

void release_matrix_handle_data(matrix_handle* handle) {
  if (handle == nullptr) return;
  if (handle->intType == int_type_unset) return release_matrix_handle_data_impl<std::int32_t>(handle);
  const bool known_container = handle->containerType == container_buffer || handle->containerType == container_usm;
  if (known_container && (handle->fpType < fp_type_unset || handle->fpType > fp_type_complex_float))
    throw computation_error("sparse", "matrix", "internal error");
  if (handle->intType == int_type_i4)
    release_matrix_handle_data_impl<std::int32_t>(handle);
  else
    release_matrix_handle_data_impl<std::int64_t>(handle);
}

}  // namespace tessal::quor::sparse
