// Non-zero count of a CSR record: row_ptr[nrows] less the index base.
#include "decls/set_nnz_value.hpp"

#include "frame/matrix_handle.hpp"
#include "spblas_sycl_usm.hpp"

#include <memory>

namespace tessal::quor::sparse {

namespace {

struct count_job {
  std::uint64_t epoch = 0;
  std::int64_t base = 0;
};

// The pending count of the record's current data, if there is one.
bool pending_count(sparseStructure* rec, sycl::event& pending, std::uint64_t& epoch) {
  std::lock_guard guard(rec->nnzLock);
  epoch = rec->dataEpoch;
  if (rec->nnzPendingEpoch != epoch || event_list::is_complete(rec->nnzPending)) return false;
  pending = rec->nnzPending;
  return true;
}

void remember_pending(sparseStructure* rec, std::uint64_t epoch, const sycl::event& e) {
  std::lock_guard guard(rec->nnzLock);
  if (rec->dataEpoch != epoch) return;
  rec->nnzPending = e;
  rec->nnzPendingEpoch = epoch;
}

// USM row pointers. The last row pointer is read into a private temporary and the count is stored
// once, by a host task, only if the record still holds the data it was taken from.
template <class I>
sycl::event count_usm(sycl::queue& queue, sparseStructure* rec, const count_job& job,
                      const std::vector<sycl::event>& dependencies) {
  const I* last = static_cast<const I*>(rec->rowArray) + rec->nrows;
  const auto kind = sycl::get_pointer_type(last, queue.get_context());
  if (kind == sycl::usm::alloc::host || kind == sycl::usm::alloc::shared) {
    return queue.submit([&](sycl::handler& cgh) {
      cgh.depends_on(dependencies);
      cgh.host_task([rec, last, job] { store_counted_nnz(rec, job.epoch, static_cast<std::int64_t>(*last) - job.base); });
    });
  }
  // Device memory, or memory the runtime does not know: a copy to the host first.
  auto value = std::make_unique<I>();
  I* raw = value.get();
  sycl::event copied = queue.submit([&](sycl::handler& cgh) {
    cgh.depends_on(dependencies);
    cgh.memcpy(raw, last, sizeof(I));
  });
  try {
    sycl::event counted = queue.submit([&](sycl::handler& cgh) {
      cgh.depends_on(copied);
      cgh.host_task([rec, raw, job] {
        std::unique_ptr<I> owned(raw);
        store_counted_nnz(rec, job.epoch, static_cast<std::int64_t>(*owned) - job.base);
      });
    });
    value.release();  // the host task owns it now
    return counted;
  } catch (...) {
    copied.wait();  // the copy writes into the temporary
    throw;
  }
}

template <class I>
sycl::event set_nnz_value_impl(sycl::queue& queue, void* structure, const std::vector<sycl::event>& dependencies) {
  if (structure == nullptr) throw computation_error("sparse", "", "internal error");
  auto* rec = static_cast<sparseStructure*>(structure);
  if (rec->nnz.load() >= 0) return coalesce_events(queue, rec->containerType, dependencies, false);
  if (rec->rowArray == nullptr || rec->nrows < 0 ||
      (rec->containerType != container_usm && rec->containerType != container_buffer))
    throw computation_error("sparse", "", "internal error");

  count_job job;
  job.base = rec->indexBase != 0 ? 1 : 0;
  if (rec->containerType == container_buffer) {
    auto* rows = static_cast<sycl::buffer<I, 1>*>(rec->rowArray);
    if (rows->size() <= static_cast<std::size_t>(rec->nrows)) throw computation_error("sparse", "", "internal error");
    {
      std::lock_guard guard(rec->nnzLock);
      job.epoch = rec->dataEpoch;
    }
    auto last = rows->get_host_access(sycl::read_only);
    store_counted_nnz(rec, job.epoch, static_cast<std::int64_t>(last[rec->nrows]) - job.base);
    return {};
  }

  sycl::event pending;
  if (pending_count(rec, pending, job.epoch)) {
    // The same data is being counted already: join that count instead of taking another.
    std::vector<sycl::event> after = dependencies;
    after.push_back(pending);
    return coalesce_events(queue, container_usm, after, false);
  }
  sycl::event counted = count_usm<I>(queue, rec, job, dependencies);
  remember_pending(rec, job.epoch, counted);
  return counted;
}

}  // namespace

sycl::event set_nnz_value_i8(sycl::queue& queue, void* structure, const std::vector<sycl::event>& dependencies) {
  return set_nnz_value_impl<std::int64_t>(queue, structure, dependencies);
}

sycl::event set_nnz_value_i4(sycl::queue& queue, void* structure, const std::vector<sycl::event>& dependencies) {
  return set_nnz_value_impl<std::int32_t>(queue, structure, dependencies);
}

sycl::event set_nnz_value_dispatch(sycl::queue& queue, void* structure,
                                   const std::vector<sycl::event>& dependencies) {
  if (structure == nullptr) throw computation_error("sparse", "", "internal error");
  switch (static_cast<sparseStructure*>(structure)->intType) {
    case int_type_i4:
      return set_nnz_value_i4(queue, structure, dependencies);
    case int_type_i8:
      return set_nnz_value_i8(queue, structure, dependencies);
    case int_type_unset:
      throw invalid_argument("sparse", "",
                             "integer type is unset in matrix handle, meaning set_xxx_data was not called after "
                             "initialization");
    default:
      throw computation_error("sparse", "", "internal error");
  }
}

}  // namespace tessal::quor::sparse
