#include <sycl/sycl.hpp>

#include <cstdio>

int main() {
  sycl::queue q;
  constexpr std::size_t n = 1000;
  int* a = sycl::malloc_shared<int>(n, q);
  q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { a[i] = static_cast<int>(i[0]) * 2; }).wait();
  long sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += a[i];
  sycl::free(a, q);
  std::printf("consumer: %s sum=%ld\n", q.get_device().get_info<sycl::info::device::name>().c_str(), sum);
  return sum == static_cast<long>(n) * (n - 1) ? 0 : 1;
}
