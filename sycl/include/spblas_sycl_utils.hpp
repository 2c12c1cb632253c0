#pragma once
// Small helpers of the operation modules: the double-precision device test and the building of
// records that are hung in a handle only once complete.
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"

#include <sycl/sycl.hpp>

#include <string>
#include <utility>

namespace tessal::quor::sparse {

// Throws unsupported_device ("sparse", function, the queue's device) when the queue's device has
// no 64-bit floating point.
void check_fp64_support(sycl::queue& queue, const std::string& function);

// An overload of value type T and memory model M called on `handle`: its data must be of that
// type and model, else the base exception ("USM API called with sycl::buffer data" or the
// reverse) or invalid_argument ("hMatrix"). A handle without data passes; the operation reports
// the missing matrix.
template <class T, memory_model M>
void check_handle_data(const matrix_handle* handle, const std::string& function) {
  if (handle->mainData == nullptr) return;
  if (M == memory_model::usm && handle->containerType == container_buffer)
    throw exception("sparse", function, "USM API called with sycl::buffer data");
  if (M == memory_model::buffer && handle->containerType == container_usm)
    throw exception("sparse", function, "sycl::buffer API called with USM data");
  if (handle->fpType != fp_type_code<T>) throw invalid_argument("sparse", function, "hMatrix");
}

// A record being built. It is installed in its slot only when complete; if the build fails (the
// object is destroyed without install), `release` frees what was built. `release` takes the
// address of a record pointer, as the records' release functions do.
template <class R, class Release>
class pending_record {
 public:
  pending_record(R* record, Release release) : record_(record), release_(std::move(release)) {}
  pending_record(const pending_record&) = delete;
  pending_record& operator=(const pending_record&) = delete;
  ~pending_record() {
    if (record_ != nullptr) release_(&record_);
  }

  explicit operator bool() const { return record_ != nullptr; }
  R* get() const { return record_; }
  R* operator->() const { return record_; }

  // Hangs the complete record in `slot`; `ready` is the event of the work that builds it.
  R* install(R** slot, const sycl::event& ready = {}) {
    record_->ready = ready;
    *slot = std::exchange(record_, nullptr);
    return *slot;
  }

 private:
  R* record_;
  Release release_;
};

}  // namespace tessal::quor::sparse
