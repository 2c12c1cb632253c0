// Sparse matrix times vector on the default (emulated) GPU and on the CPU device: reads a Matrix
// Market file (default: the one in examples/data), sets it into one matrix handle per device as
// CSR data in USM memory, prepares the GPU's handle with optimize_gemv, and times repeated gemv
// calls on both. Prints whether the two results agree and the time per call on each device.
//
//   example_gemv_gpu [matrix.mtx] [repetitions]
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
using tessal::quor::transpose;
using I = std::int32_t;

namespace {

struct run_result {
  std::vector<double> y;
  double seconds_per_call = 0.0;
};

// y = A * x on the queue's device: the matrix set into a fresh handle, optionally analysed,
// then one untimed call and `repetitions` timed ones.
run_result run(sycl::queue& q, const qs::test::csr_matrix<I, double>& a, const std::vector<double>& xs, bool analyse,
               int repetitions) {
  I* row_ptr = sycl::malloc_device<I>(a.row_ptr.size(), q);
  I* col_ind = sycl::malloc_device<I>(a.col.size() + 1, q);
  double* val = sycl::malloc_device<double>(a.val.size() + 1, q);
  double* x = sycl::malloc_device<double>(xs.size() + 1, q);
  double* y = sycl::malloc_shared<double>(static_cast<std::size_t>(a.rows) + 1, q);
  q.memcpy(row_ptr, a.row_ptr.data(), a.row_ptr.size() * sizeof(I));
  q.memcpy(col_ind, a.col.data(), a.col.size() * sizeof(I));
  q.memcpy(val, a.val.data(), a.val.size() * sizeof(double));
  q.memcpy(x, xs.data(), xs.size() * sizeof(double)).wait();
  q.wait();

  sparse::matrix_handle* A = nullptr;
  sparse::init_matrix_handle(&A);
  sycl::event ready = sparse::set_csr_data(q, A, a.rows, a.cols, tessal::quor::index_base::zero, row_ptr, col_ind, val);
  if (analyse) ready = sparse::optimize_gemv(q, transpose::nontrans, A, {ready});
  sparse::gemv(q, transpose::nontrans, 1.0, A, x, 0.0, y, {ready}).wait();
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repetitions; ++r) sparse::gemv(q, transpose::nontrans, 1.0, A, x, 0.0, y).wait();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  run_result out;
  out.y.assign(y, y + a.rows);
  out.seconds_per_call = repetitions > 0 ? seconds / repetitions : 0.0;
  sparse::release_matrix_handle(q, &A).wait();
  for (void* p : {static_cast<void*>(row_ptr), static_cast<void*>(col_ind), static_cast<void*>(val),
                  static_cast<void*>(x), static_cast<void*>(y)})
    sycl::free(p, q);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : QS_EXAMPLE_DATA_DIR "/west0067.mtx";
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 20;
  try {
    const auto a = qs::test::read_mtx_csr<I, double>(path, {.real_part = true});
    std::vector<double> xs(static_cast<std::size_t>(a.cols));
    for (std::size_t j = 0; j < xs.size(); ++j) xs[j] = 1.0 + 0.001 * static_cast<double>(j);

    sycl::queue gpu(sycl::gpu_selector_v), cpu(sycl::cpu_selector_v);
    const run_result on_gpu = run(gpu, a, xs, true, repetitions);
    const run_result on_cpu = run(cpu, a, xs, false, repetitions);

    double largest = 1.0, diff = 0.0;
    for (std::size_t i = 0; i < on_cpu.y.size(); ++i) {
      largest = std::max(largest, std::abs(on_cpu.y[i]));
      diff = std::max(diff, std::abs(on_gpu.y[i] - on_cpu.y[i]));
    }
    const bool agree = diff <= 1e-10 * largest;

    std::printf("%s: %lld x %lld, %lld entries\n", path.c_str(), static_cast<long long>(a.rows),
                static_cast<long long>(a.cols), static_cast<long long>(a.nnz()));
    std::printf("GPU and CPU results %s (largest difference %.3g)\n", agree ? "agree" : "DIFFER", diff);
    for (auto [q, r] : {std::pair{&gpu, &on_gpu}, std::pair{&cpu, &on_cpu}})
      std::printf("gemv on %s: %.3f us per call over %d calls\n",
                  q->get_device().get_info<sycl::info::device::name>().c_str(), 1e6 * r->seconds_per_call,
                  repetitions);
    return agree ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example_gemv_gpu: %s\n", e.what());
    return 1;
  }
}
