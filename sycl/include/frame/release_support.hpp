#pragma once
// What the release functions share: a release goes on past a failing step and raises the first
// failure at its end, so that one bad record never leaks the others.
#include "frame/codes.hpp"

#include <sycl/sycl.hpp>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <vector>

namespace tessal::quor::sparse {

class release_errors {
 public:
  template <class F>
  void attempt(F&& step) noexcept {
    try {
      step();
    } catch (...) {
      if (!first_) first_ = std::current_exception();
    }
  }
  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

// Frees one owned container against the handle's context and clears it. USM memory without a
// context cannot be given back: computation_error ("internal error").
void release_container(void*& container, const sycl::context* context, containerType type);

// Frees every distinct record held in `slots` once (a record may sit in several slots) and clears
// every slot; a record equal to `keep` is only unhooked from the slots.
template <class R, class Free>
void release_distinct(std::initializer_list<R**> slots, const R* keep, release_errors& errors, Free free) {
  std::vector<R*> done;
  for (R** slot : slots) {
    R* record = *slot;
    *slot = nullptr;
    if (record == nullptr || record == keep || std::find(done.begin(), done.end(), record) != done.end())
      continue;
    done.push_back(record);
    errors.attempt([&] { free(&record); });
  }
}

}  // namespace tessal::quor::sparse
