// gemv through the public interface on generated matrices.
//  1. CPU device: sparse::gemv against the CPU sparse library called directly on the same arrays
//     (the difference is the library's own overhead: checks, dispatch, host task).
//  2. Emulated GPU: the time of one product per kernel family, each family picked by writing the
//     matrix's tuning record after its first product (the merge path by optimize_gemv), so that
//     slow emulation shows per family.
// Times are medians over the repetitions.
//
//   bench_sparse_gemv [cpu grid side] [gpu rows] [repetitions]
#include "frame/records.hpp"
#include "sparse_gen.hpp"

#include <quor/cpu_sparse.h>
#include <sycl/ext/tessal/device_description.hpp>
#include <tessal/quor/sparse.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace sparse = tessal::quor::sparse;
using tessal::quor::transpose;
using I = std::int32_t;

namespace {

double median_seconds(int repetitions, const std::function<void()>& f) {
  f();  // warm-up (creates twins and records)
  std::vector<double> t;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t.empty() ? 0.0 : t[t.size() / 2];
}

// A matrix in USM shared memory with x and y, set into a handle on the queue's device.
struct usm_problem {
  usm_problem(sycl::queue& q, const qs::test::csr_matrix<I, double>& a, bool coo = false) : q(q), a(a) {
    rows = copy(coo ? qs::test::to_coo(a).row : a.row_ptr);
    cols = copy(a.col);
    vals = sycl::malloc_shared<double>(a.val.size() + 1, q);
    std::copy(a.val.begin(), a.val.end(), vals);
    x = sycl::malloc_shared<double>(std::size_t(std::max(a.rows, a.cols)) + 1, q);
    y = sycl::malloc_shared<double>(std::size_t(std::max(a.rows, a.cols)) + 1, q);
    std::fill(x, x + std::max(a.rows, a.cols), 1.0);
    sparse::init_matrix_handle(&h);
    if (coo)
      sparse::set_coo_data(q, h, a.rows, a.cols, a.nnz(), tessal::quor::index_base::zero, rows, cols, vals).wait();
    else
      sparse::set_csr_data(q, h, a.rows, a.cols, tessal::quor::index_base::zero, rows, cols, vals).wait();
  }
  ~usm_problem() {
    sparse::release_matrix_handle(q, &h).wait();
    for (void* p : {static_cast<void*>(rows), static_cast<void*>(cols), static_cast<void*>(vals),
                    static_cast<void*>(x), static_cast<void*>(y)})
      sycl::free(p, q);
  }
  I* copy(const std::vector<I>& v) {
    I* p = sycl::malloc_shared<I>(v.size() + 1, q);
    std::copy(v.begin(), v.end(), p);
    return p;
  }
  void gemv(transpose op = transpose::nontrans) { sparse::gemv(q, op, 1.0, h, x, 0.0, y).wait(); }

  sycl::queue q;
  const qs::test::csr_matrix<I, double>& a;
  I *rows = nullptr, *cols = nullptr;
  double *vals = nullptr, *x = nullptr, *y = nullptr;
  sparse::matrix_handle* h = nullptr;
};

void cpu_overhead(int side, int repetitions) {
  const auto a = qs::test::laplacian5_2d<I, double>(side, side);
  sycl::queue q(sycl::cpu_selector_v);
  usm_problem p(q, a);
  sparse_matrix* direct = nullptr;
  std::vector<I> ptr = a.row_ptr, col = a.col;
  std::vector<double> val = a.val, x(std::size_t(a.cols), 1.0), y(std::size_t(a.rows));
  quor_sparse_d_create_csr_i4(&direct, 0, a.rows, a.cols, ptr.data(), ptr.data() + 1, col.data(), val.data());
  const cpu_matrix_descr general{cpu_matrix_general, cpu_fill_lower, cpu_diag_non_unit};
  const double lib = median_seconds(repetitions, [&] { p.gemv(); });
  const double raw = median_seconds(repetitions, [&] {
    quor_sparse_d_mv_i4(cpu_op_non_transpose, 1.0, direct, general, x.data(), 0.0, y.data());
  });
  quor_sparse_destroy_i4(direct);
  std::printf("CPU device, 5-point Laplacian %d x %d (%lld rows, %lld entries)\n", side, side,
              static_cast<long long>(a.rows), static_cast<long long>(a.nnz()));
  std::printf("  sparse::gemv          %10.1f us\n  CPU library directly  %10.1f us\n  overhead              %10.1f us "
              "(%.1f %%)\n",
              1e6 * lib, 1e6 * raw, 1e6 * (lib - raw), raw > 0 ? 100.0 * (lib - raw) / raw : 0.0);
}

sycl::device gpu_of_architecture(int arch) {
  for (const sycl::device& d : sycl::device::get_devices(sycl::info::device_type::gpu))
    if (sycl::ext::tessal::get_description(d).architecture == arch) return d;
  return sycl::device(sycl::gpu_selector_v);
}

void gpu_families(I rows, int repetitions) {
  // Irregular rows (a few long ones), so that optimize_gemv picks the merge path on architecture 6.
  auto a = qs::test::random_sparse<I, double>(rows, rows, 8, {.seed = 7});
  sycl::queue q(gpu_of_architecture(6));
  std::printf("Emulated GPU %s, random matrix (%lld rows, %lld entries)\n",
              q.get_device().get_info<sycl::info::device::name>().c_str(), static_cast<long long>(a.rows),
              static_cast<long long>(a.nnz()));
  struct family {
    const char* name;
    std::int32_t kind, p1, p2;
    transpose op;
  };
  const family families[] = {
      {"syclvec (256, 16)", 1, 256, 16, transpose::nontrans}, {"marray (256, 8)", 2, 256, 8, transpose::nontrans},
      {"subgroup (8, 32)", 3, 8, 32, transpose::nontrans},    {"vexa (8, 32)", 4, 8, 32, transpose::nontrans},
      {"csc syclvec (256, 16)", 1, 256, 16, transpose::trans}, {"csc subgroup (8, 32)", 3, 8, 32, transpose::trans},
      {"csc default", 2, 256, 8, transpose::trans},
  };
  for (const family& f : families) {
    usm_problem p(q, a);
    p.gemv(f.op);  // creates and initialises the record
    sparse::gemvInternalData* rec = p.h->mainData->gemvData;
    rec->gemvKernelKind = f.kind;
    rec->kernelParam1 = f.p1;
    rec->kernelParam2 = f.p2;
    std::printf("  %-24s %10.1f us\n", f.name, 1e6 * median_seconds(repetitions, [&] { p.gemv(f.op); }));
  }
  {
    // Long rows every 64th row make the row lengths irregular enough for the merge path.
    std::vector<std::int64_t> lengths(64, 4);
    lengths[0] = 2048;
    qs::test::csr_matrix<I, double> b;
    b.rows = b.cols = rows;
    b.row_ptr.push_back(0);
    for (I r = 0; r < rows; ++r) {
      const std::int64_t len = std::min<std::int64_t>(lengths[std::size_t(r % 64)], rows);
      for (std::int64_t j = 0; j < len; ++j) {
        b.col.push_back(static_cast<I>((r + j * (rows / len)) % rows));
        b.val.push_back(1.0 / double(j + 1));
      }
      std::sort(b.col.end() - len, b.col.end());
      b.row_ptr.push_back(static_cast<I>(b.col.size()));
    }
    usm_problem p(q, b);
    sparse::optimize_gemv(q, transpose::nontrans, p.h).wait();
    const sparse::gemvInternalData* rec = p.h->mainData->gemvData;
    std::printf("  %-24s %10.1f us  (kind %d chosen by optimize_gemv, %lld entries)\n", "merge path",
                1e6 * median_seconds(repetitions, [&] { p.gemv(); }), rec->gemvKernelKind,
                static_cast<long long>(b.nnz()));
  }
  usm_problem coo(q, a, true);
  std::printf("  %-24s %10.1f us\n", "coo", 1e6 * median_seconds(repetitions, [&] { coo.gemv(); }));
}

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::atoi(argv[1]) : 1000;
  const I gpu_rows = argc > 2 ? static_cast<I>(std::atoi(argv[2])) : 20000;
  const int repetitions = argc > 3 ? std::atoi(argv[3]) : 5;
  cpu_overhead(side, repetitions);
  gpu_families(gpu_rows, repetitions);
  return 0;
}
