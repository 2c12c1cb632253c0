#pragma once
// The non-zero count of a CSR record, row_ptr[nrows] less the index base, worked out once and
// kept in the record. After the returned event has completed the record's nnz holds the count
// (buffer data: already when the call returns). A count still pending for the same data is
// joined rather than taken again; a count that finishes after the record's data were set again
// is dropped.
#include <sycl/sycl.hpp>

#include <vector>

namespace tessal::quor::sparse {

sycl::event set_nnz_value_i8(sycl::queue& queue, void* structure, const std::vector<sycl::event>& dependencies);
sycl::event set_nnz_value_i4(sycl::queue& queue, void* structure, const std::vector<sycl::event>& dependencies);
// By the record's index type.
sycl::event set_nnz_value_dispatch(sycl::queue& queue, void* structure,
                                   const std::vector<sycl::event>& dependencies);

}  // namespace tessal::quor::sparse
