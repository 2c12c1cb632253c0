#include "frame/matrix_handle.hpp"

#include "spblas_sycl_utils.hpp"

namespace tessal::quor::sparse {

namespace {

// A new data generation: counts of the earlier data, pending or not, no longer apply.
void begin_generation(sparseStructure* rec, std::int64_t nnz) {
  std::lock_guard guard(rec->nnzLock);
  ++rec->dataEpoch;
  rec->nnz.store(nnz);
  rec->nnzPending = sycl::event();
}

void fill_common(sparseStructure* rec, std::int64_t nrows, std::int64_t ncols, index_base index,
                 std::int32_t fpType, std::int32_t intType, containerType type, void* rows, void* cols,
                 void* vals, bool ownsArrays) {
  if (fpType != -1) rec->fpType = fpType;
  if (intType != -1) rec->intType = intType;
  if (type != -1) rec->containerType = type;
  rec->nrows = nrows;
  rec->ncols = ncols;
  rec->indexBase = static_cast<std::uint8_t>(index);
  rec->ownsArrays = ownsArrays ? 1 : 0;
  if (rows != nullptr) rec->rowArray = rows;
  if (cols != nullptr) rec->colArray = cols;
  if (vals != nullptr) rec->valArray = vals;
}

}  // namespace

sparseStructure* alloc_sparse_structure(void* out) {
  auto* rec = new_record<sparseStructure>();
  if (rec == nullptr) throw host_bad_alloc("sparse", "");
  *static_cast<sparseStructure**>(out) = rec;
  return rec;
}

void set_csr_structure(sparseStructure* rec, std::int64_t nrows, std::int64_t ncols, index_base index,
                       std::int32_t fpType, std::int32_t intType, containerType type, void* row_ptr,
                       void* col_ind, void* val, bool ownsArrays) {
  rec->format = matrix_format_csr;
  fill_common(rec, nrows, ncols, index, fpType, intType, type, row_ptr, col_ind, val, ownsArrays);
  begin_generation(rec, -1);
}

void set_coo_structure(sparseStructure* rec, std::int64_t nrows, std::int64_t ncols, std::int64_t nnz,
                       index_base index, std::int32_t fpType, std::int32_t intType, containerType type,
                       void* row_ind, void* col_ind, void* val, bool ownsArrays) {
  rec->format = matrix_format_coo;
  fill_common(rec, nrows, ncols, index, fpType, intType, type, row_ind, col_ind, val, ownsArrays);
  begin_generation(rec, nnz);
}

void store_counted_nnz(sparseStructure* rec, std::uint64_t epoch, std::int64_t count) {
  std::lock_guard guard(rec->nnzLock);
  if (rec->dataEpoch == epoch && rec->nnz.load() < 0) rec->nnz.store(count);
}

void store_known_nnz(sparseStructure* rec, std::int64_t count) { begin_generation(rec, count); }

void set_structure_property(matrix_handle* handle, property p) {
  if (p != property::sorted && p != property::symmetric)
    throw invalid_argument("sparse", "set_matrix_property", "property_value");
  if (handle->mainData == nullptr) throw uninitialized("sparse", "set_matrix_property", "hMatrix");
  if (p == property::sorted)
    handle->mainData->isSorted = 1;
  else
    handle->mainData->isSymmetric = 1;
}

std::int32_t get_structure_for_op(sycl::queue&, transpose op, matrix_handle* handle, sparseStructure** out) {
  switch (op) {
    case transpose::nontrans:
      *out = handle->mainData;
      return 0;
    case transpose::trans:
      if (handle->transposedData != nullptr) {
        *out = handle->transposedData;
        return 1;
      }
      *out = handle->mainData;
      return 0;
    case transpose::conjtrans:
      if (handle->conjTransposedData != nullptr) {
        *out = handle->conjTransposedData;
        return 2;
      }
      *out = handle->mainData;
      return 0;
  }
  throw computation_error("sparse", "", "internal error");
}

bool is_real_conjtrans(transpose op, std::int32_t which) {
  return op == transpose::conjtrans && static_cast<std::uint32_t>(which) < 2;
}

void track_handle_use(matrix_handle* handle, const sycl::event& e) { handle->uses.add(e); }

void check_fp64_support(sycl::queue& queue, const std::string& function) {
  const sycl::device device = queue.get_device();
  if (!device.has(sycl::aspect::fp64)) throw unsupported_device("sparse", function, device);
}

}  // namespace tessal::quor::sparse
