#include <sycl/sycl.hpp>
#include <tessal/quor/sparse.hpp>

#include <cstdint>
#include <cstdio>

namespace sparse = tessal::quor::sparse;

int main() {
  sycl::queue q;
  constexpr std::size_t n = 1000;
  int* a = sycl::malloc_shared<int>(n, q);
  q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { a[i] = static_cast<int>(i[0]) * 2; }).wait();
  long sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += a[i];
  sycl::free(a, q);

  // A 2 x 2 identity through the sparse library's handle life cycle.
  std::int32_t row_ptr[] = {0, 1, 2}, col_ind[] = {0, 1};
  float val[] = {1.f, 1.f};
  sparse::matrix_handle* h = nullptr;
  sparse::init_matrix_handle(&h);
  sparse::set_csr_data(h, 2, 2, tessal::quor::index_base::zero, row_ptr, col_ind, val);
  sparse::release_matrix_handle(&h);

  std::printf("consumer: %s sum=%ld\n", q.get_device().get_info<sycl::info::device::name>().c_str(), sum);
  return sum == static_cast<long>(n) * (n - 1) ? 0 : 1;
}
