#pragma once
// The matrix handle and the internal record of one matrix (sparseStructure), with the functions
// that create, fill and pick them. Every record lives in memory of the service allocator
// (quor_serv_malloc, 64-byte aligned) and is made by new_record / freed by delete_record.
#include "frame/codes.hpp"
#include "frame/event_list.hpp"

#include <tessal/quor/sparse.hpp>

#include <quor/cpu_sparse.h>
#include <sycl/sycl.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace tessal::quor::sparse {

struct gemvInternalData;
struct gemmInternalData;
struct matmatInternalData;
struct diagData;
struct diagPosData;

// The internal record of one matrix: the caller's arrays (or, for derived copies, arrays the
// library owns) and what the operations cache about them.
struct sparseStructure {
  std::int32_t format = matrix_format_unset;
  std::int32_t intType = int_type_unset;
  std::int32_t fpType = fp_type_unset;
  std::int32_t containerType = container_unset;
  std::int32_t isSorted = 0;
  std::int32_t isSymmetric = 0;
  std::int64_t nrows = 0;
  std::int64_t ncols = 0;
  // Number of stored entries; negative while not known. Written only through the nnz functions
  // below, so that a count always belongs to the data it was taken from.
  std::atomic<std::int64_t> nnz{-1};
  std::uint8_t indexBase = 0;
  std::uint8_t ownsArrays = 0;
  // CSR: row_ptr (nrows + 1 entries); COO: row_ind. containerType 1: USM pointers; 0: addresses
  // of sycl::buffer<T, 1> objects.
  void* rowArray = nullptr;
  void* colArray = nullptr;
  void* valArray = nullptr;
  gemvInternalData* gemvData = nullptr;
  gemmInternalData* gemmData = nullptr;
  matmatInternalData* matmatData = nullptr;

  // The work that builds this record's arrays (complete for the caller's own data).
  sycl::event ready;
  // Bookkeeping of the non-zero count: the data generation and the pending count of it.
  std::mutex nnzLock;
  std::uint64_t dataEpoch = 0;
  std::uint64_t nnzPendingEpoch = 0;
  sycl::event nnzPending;
};

// A hint of the OpenMP offload entry points; the handle owns every node of `hintList`.
struct hint_node {
  hint_node* next = nullptr;      // all nodes of the handle
  hint_node* kindNext = nullptr;  // nodes of one hint kind (hintHeads)
};

inline constexpr int hint_kind_count = 7;

struct matrix_handle {
  std::int32_t intType = int_type_i4;
  std::int32_t fpType = fp_type_float;
  std::int32_t containerType = container_unset;
  sycl::context* cachedContext = nullptr;  // heap copy; owned unless contextBorrowed
  std::uint8_t contextBorrowed = 0;
  sparseStructure* mainData = nullptr;
  // Derived records, each built once on demand and dropped when data is set again. When mainData
  // is flagged symmetric, transposedData, symLowerData and symUpperData may alias mainData or
  // sortedData; the release frees every distinct record once.
  sparseStructure* sortedData = nullptr;
  sparseStructure* transposedData = nullptr;
  sparseStructure* conjTransposedData = nullptr;
  sparseStructure* symLowerData = nullptr;
  sparseStructure* symUpperData = nullptr;
  sparseStructure* reservedData1 = nullptr;
  sparseStructure* reservedData2 = nullptr;
  sparseStructure* trmv_lower_triangle = nullptr;
  sparseStructure* trmv_upper_triangle = nullptr;
  sparseStructure* reservedData3 = nullptr;
  sparseStructure* reservedData4 = nullptr;
  sparse_matrix* cpuHandle = nullptr;
  // The row, column and value addresses cpuHandle was built over. With buffer data a CPU task
  // that finds its accessors giving other addresses rebuilds the twin (cpu/wrappers/twin.hpp).
  const void* cpuHandleArrays[3] = {};
  void* lowerColoring = nullptr;  // coloringData<T, I> (records.hpp)
  void* upperColoring = nullptr;  // may be the same record as lowerColoring
  diagData* diagonalData = nullptr;
  diagPosData* diagPositions = nullptr;
  diagPosData* transposedDiagPositions = nullptr;
  diagPosData* symLowerDiagPositions = nullptr;
  diagPosData* symUpperDiagPositions = nullptr;
  void* offloadRecord = nullptr;  // owned by the OpenMP offload entry points
  int hintLock = 0;
  hint_node* hintList = nullptr;
  hint_node* hintHeads[hint_kind_count] = {};

  // Pending work that uses the records of this handle (see track_handle_use).
  event_list uses;
};

// Records in service-allocator memory. new_record gives null when the allocation fails.
template <class R>
R* new_record() {
  static_assert(alignof(R) <= 64);
  void* p = quor_serv_malloc(sizeof(R), 64);
  return p ? new (p) R{} : nullptr;
}
template <class R>
void delete_record(R* r) noexcept {
  if (r != nullptr) {
    r->~R();
    quor_serv_free(r);
  }
}

// Creates a fresh record in the slot `out` (a sparseStructure**) and returns it; host_bad_alloc
// when the service allocator fails (the slot is then left as it was).
sparseStructure* alloc_sparse_structure(void* out);

// Fill a record as CSR or COO. A type code of -1 keeps the record's code; a null array pointer
// keeps the record's pointer. Filling starts a new data generation: a CSR record's count becomes
// unknown, a COO record's count is the given nnz, and counts still pending for the earlier data
// are discarded.
void set_csr_structure(sparseStructure* rec, std::int64_t nrows, std::int64_t ncols, index_base index,
                       std::int32_t fpType, std::int32_t intType, containerType type, void* row_ptr,
                       void* col_ind, void* val, bool ownsArrays);
void set_coo_structure(sparseStructure* rec, std::int64_t nrows, std::int64_t ncols, std::int64_t nnz,
                       index_base index, std::int32_t fpType, std::int32_t intType, containerType type,
                       void* row_ind, void* col_ind, void* val, bool ownsArrays);

// Non-zero count of a record. store_counted_nnz keeps a count taken from data generation
// `epoch` only if the record still holds that generation and no count yet; store_known_nnz sets
// the count of data just written (a copy's own count) and starts a new generation.
void store_counted_nnz(sparseStructure* rec, std::uint64_t epoch, std::int64_t count);
void store_known_nnz(sparseStructure* rec, std::int64_t count);

// Body of set_matrix_property after the handle test.
void set_structure_property(matrix_handle* handle, property p);

// The record that serves `op`: 0 mainData, 1 transposedData, 2 conjTransposedData.
std::int32_t get_structure_for_op(sycl::queue& queue, transpose op, matrix_handle* handle,
                                  sparseStructure** out);
// Whether values still need conjugating when `op` is served by the record `which` names.
bool is_real_conjtrans(transpose op, std::int32_t which);

// Records that `e` (pending work) uses the records of `handle`: releasing or rebuilding them
// waits for it.
void track_handle_use(matrix_handle* handle, const sycl::event& e);
// Every event the handle's records still wait for: tracked uses, builds and pending counts.
std::vector<sycl::event> pending_handle_work(matrix_handle* handle);

// Drops everything derived from the handle's data, after the work that uses it: the derived
// records, the CPU-library twin, the analysis records and mainData's tuning records; the count
// becomes unknown and the sorted and symmetric flags are cleared. mainData, its staged-product
// state, the context and the hints stay. The one place where derived state is invalidated.
void release_derived_data(matrix_handle* handle);

// Frees the handle and everything hung in it (the caller's arrays excepted).
void release_matrix_handle_data(matrix_handle* handle);
template <class I>
void release_matrix_handle_data_impl(matrix_handle* handle);

// Release of one record; each accepts an empty slot and leaves the slot null.
void release_sparse_structure(sparseStructure** slot, sycl::context* context);

}  // namespace tessal::quor::sparse
