// Matrix Market reader for tests and benchmarks (header-only).
//
//   auto info = qs::test::read_mtx_info(path);             // banner and sizes only
//   auto a = qs::test::read_mtx<int32_t, double>(path);    // COO, symmetric files expanded
//   auto c = qs::test::read_mtx_csr<int64_t, std::complex<float>>(path, {.base = 1});
//
// Reads the coordinate and array formats with fields real, double, integer, complex and pattern
// and symmetries general, symmetric, skew-symmetric and hermitian. Pattern entries read as 1 (or
// as no values at all with pattern_values = false). A complex file read into a real type throws
// unless real_part is set. Symmetric files store one triangle; with expand_symmetry the mirrored
// entries are added (negated for skew-symmetric, conjugated for hermitian). Errors (missing file,
// bad banner, entry out of range, sizes too large for I) throw std::runtime_error.
#pragma once

#include "sparse_csr.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace qs::test {

struct mtx_info {
  std::string format;    // coordinate | array
  std::string field;     // real | double | integer | complex | pattern
  std::string symmetry;  // general | symmetric | skew-symmetric | hermitian
  std::int64_t rows = 0, cols = 0;
  std::int64_t entries = 0;  // stored entries (before any symmetric expansion)
  bool is_complex() const { return field == "complex"; }
  bool is_pattern() const { return field == "pattern"; }
  bool is_symmetric() const { return symmetry != "general"; }
};

struct mtx_options {
  int base = 0;
  bool expand_symmetry = true;
  bool real_part = false;       // complex file into a real type: keep the real part
  bool pattern_values = true;   // pattern file: ones (true) or no values (false)
};

namespace detail {

inline std::string lower_case(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Reads the banner and size line; leaves `in` at the first entry.
inline mtx_info read_mtx_header(std::istream& in, const std::string& path) {
  auto fail = [&](const std::string& why) { throw std::runtime_error(path + ": " + why); };
  std::string line;
  if (!std::getline(in, line)) fail("empty or unreadable file");
  std::istringstream banner(line);
  std::string tag, object;
  mtx_info info;
  banner >> tag >> object >> info.format >> info.field >> info.symmetry;
  info.format = lower_case(info.format);
  info.field = lower_case(info.field);
  info.symmetry = lower_case(info.symmetry);
  if (tag != "%%MatrixMarket" || lower_case(object) != "matrix") fail("not a Matrix Market matrix");
  if (info.format != "coordinate" && info.format != "array") fail("unknown format " + info.format);
  if (info.field != "real" && info.field != "double" && info.field != "integer" && info.field != "complex" &&
      info.field != "pattern")
    fail("unknown field " + info.field);
  if (info.symmetry != "general" && info.symmetry != "symmetric" && info.symmetry != "skew-symmetric" &&
      info.symmetry != "hermitian")
    fail("unknown symmetry " + info.symmetry);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '%') continue;
    std::istringstream size(line);
    if (info.format == "coordinate") {
      if (!(size >> info.rows >> info.cols >> info.entries)) fail("bad size line");
    } else {
      if (!(size >> info.rows >> info.cols)) fail("bad size line");
      if (info.symmetry == "general") info.entries = info.rows * info.cols;
      else if (info.symmetry == "skew-symmetric") info.entries = info.rows * (info.rows - 1) / 2;
      else info.entries = info.rows * (info.rows + 1) / 2;
    }
    if (info.rows < 0 || info.cols < 0 || info.entries < 0) fail("negative size");
    if (info.symmetry != "general" && info.rows != info.cols) fail("symmetric matrix not square");
    return info;
  }
  fail("no size line");
  return info;
}

}  // namespace detail

inline mtx_info read_mtx_info(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");
  return detail::read_mtx_header(in, path);
}

template <class I, class T> coo_matrix<I, T> read_mtx(const std::string& path, const mtx_options& o = {}) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");
  const mtx_info info = detail::read_mtx_header(in, path);
  auto fail = [&](const std::string& why) { throw std::runtime_error(path + ": " + why); };
  if (info.is_complex() && !is_complex_v<T> && !o.real_part) fail("complex file read into a real type");
  const std::int64_t imax = static_cast<std::int64_t>(std::numeric_limits<I>::max());
  const std::int64_t mirrored = o.expand_symmetry && info.is_symmetric() ? 2 : 1;
  if (info.rows + 1 > imax || info.cols + 1 > imax || info.entries * mirrored > imax)
    fail("too large for the index type");

  coo_matrix<I, T> a;
  a.rows = static_cast<I>(info.rows);
  a.cols = static_cast<I>(info.cols);
  a.base = o.base;
  const bool values = !info.is_pattern() || o.pattern_values;
  a.row.reserve(static_cast<std::size_t>(info.entries * mirrored));
  a.col.reserve(a.row.capacity());
  if (values) a.val.reserve(a.row.capacity());
  auto add = [&](std::int64_t i, std::int64_t j, T v) {
    a.row.push_back(static_cast<I>(i + o.base));
    a.col.push_back(static_cast<I>(j + o.base));
    if (values) a.val.push_back(v);
  };

  // Array files list columns top to bottom; symmetric ones only the lower triangle (without the
  // diagonal when skew-symmetric).
  auto first_row = [&](std::int64_t col) {
    return info.symmetry == "general" ? 0 : info.symmetry == "skew-symmetric" ? col + 1 : col;
  };
  std::int64_t ai = first_row(0), aj = 0;
  std::string line;
  std::int64_t read = 0;
  while (read < info.entries && std::getline(in, line)) {
    if (line.empty() || line[0] == '%') continue;
    const char* p = line.c_str();
    char* end = nullptr;
    std::int64_t i = 0, j = 0;
    if (info.format == "coordinate") {
      i = std::strtoll(p, &end, 10) - 1;
      j = std::strtoll(end, &end, 10) - 1;
      p = end;
    } else {
      i = ai;
      j = aj;
      if (++ai >= info.rows) ++aj, ai = first_row(aj);
    }
    if (i < 0 || i >= info.rows || j < 0 || j >= info.cols) fail("entry out of range: " + line);
    double re = 1, im = 0;
    if (!info.is_pattern()) {
      re = std::strtod(p, &end);
      if (end == p) fail("missing value: " + line);
      if (info.is_complex()) {
        p = end;
        im = std::strtod(p, &end);
        if (end == p) fail("missing imaginary part: " + line);
      }
    }
    T v;
    if constexpr (is_complex_v<T>) v = T(static_cast<real_t<T>>(re), static_cast<real_t<T>>(im));
    else v = static_cast<T>(re);
    add(i, j, v);
    if (o.expand_symmetry && info.is_symmetric() && i != j) {
      if (info.symmetry == "symmetric") add(j, i, v);
      else if (info.symmetry == "skew-symmetric") add(j, i, -v);
      else add(j, i, conj_if_complex(v));
    }
    ++read;
  }
  if (read != info.entries) fail("file ends before all entries");
  return a;
}

// CSR with sorted rows; duplicate entries, if the file has any, are summed.
template <class I, class T> csr_matrix<I, T> read_mtx_csr(const std::string& path, const mtx_options& o = {}) {
  return to_csr(read_mtx<I, T>(path, o));
}

}  // namespace qs::test
