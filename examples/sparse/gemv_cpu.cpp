// Sparse matrix times vector on the CPU device: reads a Matrix Market file (default: the one in
// examples/data), sets it into a matrix handle as CSR data in USM memory, prepares the handle with
// optimize_gemv and times repeated gemv calls. Prints a checksum of y (compared with a plain loop)
// and the time per call.
//
//   example_gemv_cpu [matrix.mtx] [repetitions]
#include <tessal/quor/sparse.hpp>

#include "mtx.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace sparse = tessal::quor::sparse;

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : QS_EXAMPLE_DATA_DIR "/west0067.mtx";
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 100;
  try {
    using I = std::int32_t;
    const auto a = qs::test::read_mtx_csr<I, double>(path, {.real_part = true});
    sycl::queue q(sycl::cpu_selector_v);

    I* row_ptr = sycl::malloc_shared<I>(a.row_ptr.size(), q);
    I* col_ind = sycl::malloc_shared<I>(a.col.size() + 1, q);
    double* val = sycl::malloc_shared<double>(a.val.size() + 1, q);
    double* x = sycl::malloc_shared<double>(static_cast<std::size_t>(a.cols) + 1, q);
    double* y = sycl::malloc_shared<double>(static_cast<std::size_t>(a.rows) + 1, q);
    std::copy(a.row_ptr.begin(), a.row_ptr.end(), row_ptr);
    std::copy(a.col.begin(), a.col.end(), col_ind);
    std::copy(a.val.begin(), a.val.end(), val);
    for (I j = 0; j < a.cols; ++j) x[j] = 1.0 + 0.001 * j;

    sparse::matrix_handle* A = nullptr;
    sparse::init_matrix_handle(&A);
    auto ready = sparse::set_csr_data(q, A, a.rows, a.cols, tessal::quor::index_base::zero, row_ptr, col_ind, val);
    auto optimized = sparse::optimize_gemv(q, tessal::quor::transpose::nontrans, A, {ready});

    // y = A * x, timed over the repetitions (the first call is not timed).
    sparse::gemv(q, tessal::quor::transpose::nontrans, 1.0, A, x, 0.0, y, {optimized}).wait();
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repetitions; ++r) sparse::gemv(q, tessal::quor::transpose::nontrans, 1.0, A, x, 0.0, y).wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double checksum = 0.0, expected = 0.0;
    for (I i = 0; i < a.rows; ++i) {
      checksum += y[i];
      for (I k = a.row_ptr[i]; k < a.row_ptr[i + 1]; ++k) expected += a.val[k] * x[a.col[k]];
    }
    const bool ok = std::abs(checksum - expected) <= 1e-9 * std::max(1.0, std::abs(expected));

    sparse::release_matrix_handle(q, &A).wait();
    for (void* p : {static_cast<void*>(row_ptr), static_cast<void*>(col_ind), static_cast<void*>(val),
                    static_cast<void*>(x), static_cast<void*>(y)})
      sycl::free(p, q);

    std::printf("%s: %lld x %lld, %lld entries\n", path.c_str(), static_cast<long long>(a.rows),
                static_cast<long long>(a.cols), static_cast<long long>(a.nnz()));
    std::printf("checksum of y: %.12g (%s)\n", checksum, ok ? "matches a plain loop" : "WRONG");
    std::printf("gemv on %s: %.3f us per call over %d calls\n",
                q.get_device().get_info<sycl::info::device::name>().c_str(),
                repetitions > 0 ? 1e6 * seconds / repetitions : 0.0, repetitions);
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example_gemv_cpu: %s\n", e.what());
    return 1;
  }
}
