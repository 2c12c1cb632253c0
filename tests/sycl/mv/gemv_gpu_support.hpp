// What the GPU gemv tests share: emulated GPUs by architecture code, matrices with chosen row
// lengths, and the record of the data a product or an analysis ran on.
#pragma once

#include "cpu/handle_data.hpp"
#include "frame/records.hpp"

#include <sycl/ext/tessal/platform.hpp>
#include <tessal/quor/sparse/exceptions.hpp>

#include <stdexcept>

namespace qs::test {

// The catalogue's emulated GPU of an architecture code (the full-size one with fp64).
inline sycl::device gpu_of_architecture(int arch) {
  for (const sycl::device& d : sycl::device::get_devices(sycl::info::device_type::gpu)) {
    const auto& desc = sycl::ext::tessal::get_description(d);
    if (desc.architecture == arch && desc.fp64 && desc.global_mem_size >= (1ull << 30)) return d;
  }
  throw std::runtime_error("no emulated GPU of architecture " + std::to_string(arch));
}

// Rows of the given lengths (row r has lengths[r % lengths.size()] entries, spread over the
// columns), values from the generators' hash.
template <class I, class V>
csr_matrix<I, V> rows_of_lengths(std::int64_t rows, std::int64_t cols, const std::vector<std::int64_t>& lengths,
                                 int base = 0) {
  csr_matrix<I, V> a;
  a.rows = static_cast<I>(rows);
  a.cols = static_cast<I>(cols);
  a.base = base;
  a.row_ptr.push_back(static_cast<I>(base));
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::int64_t len = lengths[static_cast<std::size_t>(r) % lengths.size()];
    const std::int64_t step = len > 0 ? std::max<std::int64_t>(1, cols / len) : 1;
    std::vector<std::int64_t> c;
    for (std::int64_t j = 0; j < len; ++j) c.push_back((r + j * step) % cols);
    std::sort(c.begin(), c.end());
    for (std::int64_t col : c) {
      a.col.push_back(static_cast<I>(col + base));
      a.val.push_back(hashed_value<V>(3, r, col));
    }
    a.row_ptr.push_back(static_cast<I>(a.col.size() + static_cast<std::size_t>(base)));
  }
  return a;
}

inline const char* kind_name(std::int32_t k) {
  switch (k) {
    case 1: return "syclvec";
    case 2: return "marray";
    case 3: return "subgroup";
    case 4: return "vexa";
    case 5: return "merge_path";
    case -1: return "default";
    default: return "?";
  }
}

// (kind, parameter 1, parameter 2) of a record, comparable in one expectation.
struct record_choice {
  std::int32_t kind, p1, p2;
  bool operator==(const record_choice&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const record_choice& c) {
  return os << kind_name(c.kind) << " (" << c.p1 << ", " << c.p2 << ")";
}
inline record_choice choice_of(const sparse::gemvInternalData* rec) {
  if (rec == nullptr) return {0, 0, 0};
  return {rec->gemvKernelKind, rec->kernelParam1, rec->kernelParam2};
}

}  // namespace qs::test
