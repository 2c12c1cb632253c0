#pragma once
// The CPU-library twin of a matrix handle: the CPU sparse library's own handle over the handle's
// arrays (it keeps the addresses, not copies). It is created in a host task the first time a CPU
// path needs it, kept in the handle's cpuHandle slot and destroyed with the handle or with its
// data (release_derived_data).
//
// With buffer data the addresses are those of the buffers' storage as a host task sees it through
// its accessors. Every task that uses the twin holds accessors on the matrix's buffers too, and
// rebuilds the twin over the addresses it sees when they are not the ones the twin was built over
// (a caller may put a new buffer into the object the handle refers to).
#include "cpu/wrappers/host_access.hpp"
#include "cpu/wrappers/routines.hpp"
#include "cpu/wrappers/status.hpp"
#include "frame/matrix_handle.hpp"

#include <algorithm>
#include <vector>

namespace tessal::quor::sparse::cpu {

// Where a twin lives: the slot the CPU library writes the new handle into, and the addresses it
// was built over.
struct twin_slot {
  sparse_matrix** handle;
  const void** arrays;
};
inline twin_slot twin_slot_of(matrix_handle* h) { return {&h->cpuHandle, h->cpuHandleArrays}; }

// What the CPU library's create routine receives for a record, taken when a command group is
// built: format, counts and index base at that time, and the arrays as its host task reaches
// them (buffers through read-write accessors: the task runs after every earlier user of them).
template <class T, class I, memory_model M>
class twin_source {
  static constexpr auto rw = sycl::access_mode::read_write;

 public:
  twin_source(sycl::handler& cgh, const sparseStructure* rec)
      : format_(rec->format),
        base_(index_base_code(rec->indexBase)),
        nrows_(rec->nrows),
        ncols_(rec->ncols),
        nnz_(rec->nnz.load()),
        rows_(device_access<rw>(cgh, as_container<I, M>(rec->rowArray))),
        cols_(device_access<rw>(cgh, as_container<I, M>(rec->colArray))),
        vals_(device_access<rw>(cgh, as_container<T, M>(rec->valArray))) {}

  // In the host task: a new twin in `slot`. Counts pass as I (their low 32 bits for 32-bit I);
  // CSR rows end where the next row starts.
  sparse_status_t create(twin_slot slot) const {
    I* rows = host_address(rows_);
    I* cols = host_address(cols_);
    T* vals = host_address(vals_);
    const sparse_status_t status =
        format_ == matrix_format_coo
            ? routines<T, I>::create_coo(slot.handle, base_, static_cast<I>(nrows_), static_cast<I>(ncols_),
                                         static_cast<I>(nnz_), rows, cols, vals)
            : routines<T, I>::create_csr(slot.handle, base_, static_cast<I>(nrows_), static_cast<I>(ncols_), rows,
                                         rows + 1, cols, vals);
    if (status == SPARSE_STATUS_SUCCESS) {
      slot.arrays[0] = rows;
      slot.arrays[1] = cols;
      slot.arrays[2] = vals;
    }
    return status;
  }

  // In a later host task: the twin, rebuilt first when the buffers' storage has moved since it
  // was built; `status` is the create routine's when a rebuild fails.
  sparse_matrix* current(twin_slot slot, sparse_status_t& status) const {
    status = SPARSE_STATUS_SUCCESS;
    if constexpr (M == memory_model::buffer) {
      const void* now[3] = {host_address(rows_), host_address(cols_), host_address(vals_)};
      if (*slot.handle == nullptr || !std::equal(now, now + 3, slot.arrays)) {
        index_routines<I>::destroy(*slot.handle);
        *slot.handle = nullptr;
        status = create(slot);
      }
    }
    return *slot.handle;
  }

 private:
  std::int32_t format_;
  int base_;
  std::int64_t nrows_, ncols_, nnz_;
  task_access<I, M, rw> rows_, cols_;
  task_access<T, M, rw> vals_;
};

// Creates the twin of `rec` in `slot` in one host task (after `deps` and the record's own build
// for USM data; after the earlier users of its buffers for buffer data), waits for it and raises
// a failing status. `ev` is left a default-constructed (complete) event.
template <class T, class I, memory_model M>
void create_twin(sycl::queue& queue, sparseStructure* rec, twin_slot slot, const std::vector<sycl::event>& deps,
                 sycl::event& ev) {
  status_cell<M> status;
  ev = queue.submit([&](sycl::handler& cgh) {
    depend_on<M>(cgh, deps);
    if constexpr (M == memory_model::usm) cgh.depends_on(rec->ready);
    auto out = status.bind(cgh);
    const twin_source<T, I, M> source(cgh, rec);
    cgh.host_task([=] { host_address(out)[0] = source.create(slot); });
  });
  const sparse_status_t result = status.read(ev);
  ev = sycl::event();
  sparse_status_to_exception(result);
}

}  // namespace tessal::quor::sparse::cpu
