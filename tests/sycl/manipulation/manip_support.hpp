// Shared helpers of the manipulation tests: the (value, index, memory model) type table, device
// arrays of either memory model with read-back, and handles holding CSR or COO data in them.
#pragma once

#include "frame/matrix_handle.hpp"
#include "frame/memory_model.hpp"
#include "library_test.hpp"
#include "sparse_gen.hpp"

#include <tessal/quor/sparse.hpp>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>

namespace qs::test {

namespace quor = tessal::quor;
namespace sparse = tessal::quor::sparse;
using sparse::memory_model;

template <class V, class I, memory_model M>
struct vim {
  using value = V;
  using index = I;
  static constexpr memory_model model = M;
};
#define QS_VIM_OF(M)                                                                                         \
  vim<float, std::int32_t, M>, vim<double, std::int32_t, M>, vim<std::complex<float>, std::int32_t, M>,      \
      vim<std::complex<double>, std::int32_t, M>, vim<float, std::int64_t, M>, vim<double, std::int64_t, M>, \
      vim<std::complex<float>, std::int64_t, M>, vim<std::complex<double>, std::int64_t, M>
using vim_types = ::testing::Types<QS_VIM_OF(memory_model::usm), QS_VIM_OF(memory_model::buffer)>;
#undef QS_VIM_OF

// A device array of either memory model: USM shared memory, or a buffer. `extra` elements past
// the data are filled with `fill` (a caller's array longer than needed).
template <class X, memory_model M>
class device_array {
 public:
  device_array(sycl::queue& q, const std::vector<X>& data, std::size_t extra = 0, X fill = X(-7))
      : size_(data.size() + extra) {
    std::vector<X> all = data;
    all.resize(size_, fill);
    if constexpr (M == memory_model::usm) {
      usm_ = std::make_unique<usm_array<X>>(q, all);
    } else {
      buffer_ = std::make_unique<sycl::buffer<X, 1>>(sycl::range<1>(size_));
      if (size_ != 0) {
        sycl::host_accessor<X, 1, sycl::access_mode::write> w(*buffer_);
        for (std::size_t i = 0; i < size_; ++i) w[i] = all[i];
      }
    }
  }
  sparse::container_ptr<X, M> get() const {
    if constexpr (M == memory_model::usm)
      return usm_->get();
    else
      return buffer_.get();
  }
  sycl::buffer<X, 1>& buffer() const { return *buffer_; }
  std::vector<X> to_host() const {
    if constexpr (M == memory_model::usm) {
      return usm_->to_host();
    } else {
      std::vector<X> out(size_);
      if (size_ != 0) {
        sycl::host_accessor<X, 1, sycl::access_mode::read> r(*buffer_);
        for (std::size_t i = 0; i < size_; ++i) out[i] = r[i];
      }
      return out;
    }
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::unique_ptr<usm_array<X>> usm_;
  std::unique_ptr<sycl::buffer<X, 1>> buffer_;
};

// A handle holding a CSR (or COO) matrix in arrays of one memory model. Structure-only data (no
// values) have a null value pointer (USM) or an empty value buffer.
template <class V, class I, memory_model M>
struct handle_data {
  sparse::matrix_handle* h = nullptr;
  std::unique_ptr<device_array<I, M>> rows, cols;
  std::unique_ptr<device_array<V, M>> vals;
  bool values = true;

  handle_data() { sparse::init_matrix_handle(&h); }
  ~handle_data() { sparse::release_matrix_handle(&h); }
  handle_data(const handle_data&) = delete;
  handle_data& operator=(const handle_data&) = delete;

  void set_csr(sycl::queue& q, const csr_matrix<I, V>& a, std::size_t extra = 0) {
    rows = std::make_unique<device_array<I, M>>(q, a.row_ptr, extra);
    cols = std::make_unique<device_array<I, M>>(q, a.col, extra);
    set_values(q, a.val, a.col.size(), extra);
    const auto base = static_cast<quor::index_base>(a.base);
    if constexpr (M == memory_model::usm)
      sparse::set_csr_data(q, h, a.rows, a.cols, base, rows->get(), cols->get(), values ? vals->get() : nullptr).wait();
    else
      sparse::set_csr_data(q, h, a.rows, a.cols, base, rows->buffer(), cols->buffer(), vals->buffer());
  }

  void set_coo(sycl::queue& q, const coo_matrix<I, V>& a, std::size_t extra = 0) {
    rows = std::make_unique<device_array<I, M>>(q, a.row, extra);
    cols = std::make_unique<device_array<I, M>>(q, a.col, extra);
    set_values(q, a.val, a.row.size(), extra);
    const auto base = static_cast<quor::index_base>(a.base);
    if constexpr (M == memory_model::usm)
      sparse::set_coo_data(q, h, a.rows, a.cols, a.nnz(), base, rows->get(), cols->get(),
                           values ? vals->get() : nullptr)
          .wait();
    else
      sparse::set_coo_data(q, h, a.rows, a.cols, a.nnz(), base, rows->buffer(), cols->buffer(), vals->buffer());
  }

  sparse::sparseStructure* main() const { return h->mainData; }

 private:
  void set_values(sycl::queue& q, const std::vector<V>& v, std::size_t nnz, std::size_t extra) {
    values = !v.empty() || nnz == 0;
    vals = std::make_unique<device_array<V, M>>(q, v, values ? extra : 0);
  }
};

// A CSR matrix whose rows are not sorted: rows of 0, 1, 4, 5, 16, 17 and 300 entries among
// random ones, a repeated column in some rows, entries shuffled within each row; every value
// distinct. With values = false, structure only.
template <class V, class I>
csr_matrix<I, V> unsorted_csr(int base, bool values = true, std::uint64_t seed = 3) {
  std::mt19937_64 rng(seed);
  std::vector<std::size_t> lengths{0, 1, 4, 5, 16, 17, 300, 2, 3};
  for (int r = 0; r < 40; ++r) lengths.push_back(rng() % 40);
  csr_matrix<I, V> a;
  a.rows = static_cast<I>(lengths.size());
  a.cols = 500;
  a.base = base;
  a.row_ptr.push_back(static_cast<I>(base));
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    std::vector<I> cols(500);
    std::iota(cols.begin(), cols.end(), I(base));
    std::shuffle(cols.begin(), cols.end(), rng);
    cols.resize(lengths[r]);
    if (lengths[r] >= 4 && r % 2 == 0) cols[1] = cols[3];  // a repeated column
    for (I c : cols) {
      a.col.push_back(c);
      const auto entry = static_cast<std::int64_t>(a.col.size());
      if (values) a.val.push_back(hashed_value<V>(seed, static_cast<std::int64_t>(r), entry));
    }
    a.row_ptr.push_back(static_cast<I>(a.col.size() + base));
  }
  return a;
}

// Row by row, the entries of `in` again (values distinct, each beside its own column), with the
// columns ascending; the row pointers unchanged.
template <class V, class I>
void expect_rows_sorted(const csr_matrix<I, V>& in, const std::vector<I>& row_ptr, const std::vector<I>& cols,
                        const std::vector<V>& vals) {
  ASSERT_EQ(row_ptr, in.row_ptr);
  const bool values = !in.val.empty();
  for (I r = 0; r < in.rows; ++r) {
    const auto b = static_cast<std::size_t>(in.row_ptr[r] - in.base);
    const auto e = static_cast<std::size_t>(in.row_ptr[r + 1] - in.base);
    std::vector<I> want(in.col.begin() + b, in.col.begin() + e);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(std::vector<I>(cols.begin() + b, cols.begin() + e), want) << "row " << r;
    if (!values) continue;
    std::vector<bool> taken(e - b, false);
    for (std::size_t k = b; k < e; ++k) {
      const auto at = std::find(in.val.begin() + b, in.val.begin() + e, vals[k]) - in.val.begin();
      ASSERT_LT(static_cast<std::size_t>(at), e) << "row " << r << ": a value not of this row at " << k;
      EXPECT_EQ(in.col[at], cols[k]) << "row " << r << ": a value left its column at " << k;
      EXPECT_FALSE(taken[at - b]) << "row " << r << ": a value twice";
      taken[at - b] = true;
    }
  }
}

// `n` elements of a record's array (a USM pointer or a sycl::buffer<X, 1>*), read back.
template <class X, memory_model M>
std::vector<X> read_array(sycl::queue& q, void* array, std::size_t n) {
  std::vector<X> out(n);
  if (n == 0 || array == nullptr) return out;
  if constexpr (M == memory_model::usm) {
    q.memcpy(out.data(), array, n * sizeof(X)).wait();
  } else {
    sycl::host_accessor<X, 1, sycl::access_mode::read> r(*static_cast<sycl::buffer<X, 1>*>(array));
    for (std::size_t i = 0; i < n; ++i) out[i] = r[i];
  }
  return out;
}

// The message of the library exception that `f` raises (empty when it raises none).
template <class E, class F>
std::string message_of(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

}  // namespace qs::test
