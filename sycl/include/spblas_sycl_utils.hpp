#pragma once
// Small helpers of the operation modules: the double-precision device test and the building of
// records that are hung in a handle only once complete.
#include "frame/matrix_handle.hpp"

#include <sycl/sycl.hpp>

#include <string>
#include <utility>

namespace tessal::quor::sparse {

// Throws unsupported_device ("sparse", function, the queue's device) when the queue's device has
// no 64-bit floating point.
void check_fp64_support(sycl::queue& queue, const std::string& function);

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
