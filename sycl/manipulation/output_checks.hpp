#pragma once
// What a copy or a transpose writing op(A) into the record of another handle B checks before any
// work is submitted, and what it then does to B. Shared by omatcopy's copy, the COO transpose and
// the CSR transpose.
//
// The checks raise invalid_argument ("sparse", no function name): B's dimensions must be those of
// op(A); for buffer data every array read or written must hold the elements the work touches
// (USM arrays carry no length: their capacity is the caller's contract). The COO count check is
// the drivers' own, in their order of checks.
#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"
#include "manipulation/arrays.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <cstdint>

namespace tessal::quor::sparse::manip {

// B's rows and columns must be op(A)'s: A's, or A's exchanged when `transposed`.
void check_output_shape(const sparseStructure& in, const sparseStructure& out, bool transposed);

// COO: B must have room for A's entries.
void check_output_nnz(const sparseStructure& in, const sparseStructure& out);

// Buffer data: the first arrays hold in_first and out_first elements (CSR: rows + 1 of A and of
// op(A); COO: nnz), the column index arrays nnz, the value arrays nnz when values are copied.
template <class T, class I, memory_model M>
void check_lengths(const sparseStructure& in, std::int64_t in_first, const sparseStructure& out, std::int64_t out_first,
                   std::int64_t nnz, bool values) {
  if constexpr (M == memory_model::buffer) {
    if (!holds<I, M>(in.rowArray, in_first) || !holds<I, M>(in.colArray, nnz) ||
        (values && !holds<T, M>(in.valArray, nnz)))
      throw invalid_argument("sparse", "", "Input matrix arrays are shorter than its rows and non-zeros");
    if (!holds<I, M>(out.rowArray, out_first) || !holds<I, M>(out.colArray, nnz) ||
        (values && !holds<T, M>(out.valArray, nnz)))
      throw invalid_argument("sparse", "", "Output matrix arrays are too short to hold op(A)");
  }
}

// Writing into B's main record is setting B's data: what B derived from its old data goes (after
// the work that uses it), and B takes the flags of what it receives, `source` (a transposed copy
// of it when `transposed`, which keeps the input's order of entries and so is not sorted). A COO
// record also takes the source's count. Called once every check has passed.
void apply_output_state(matrix_handle* B, const sparseStructure& source, bool transposed);

// Joins the events of submitted steps; if a later step fails, what was submitted is waited for
// before the error leaves (callers may free what the steps use).
class submitted_steps {
 public:
  submitted_steps() = default;
  submitted_steps(const submitted_steps&) = delete;
  submitted_steps& operator=(const submitted_steps&) = delete;
  ~submitted_steps() {
    if (!done_)
      for (auto& e : events_) e.wait();
  }

  void add(const sycl::event& e) { events_.push_back(e); }
  // The steps joined into one event (USM), or a complete event (buffer data, ordered by accessors).
  sycl::event finish(sycl::queue& queue, containerType type);

 private:
  std::vector<sycl::event> events_;
  bool done_ = false;
};

}  // namespace tessal::quor::sparse::manip
