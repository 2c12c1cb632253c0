// Vector addition over USM and over buffers, on the default GPU and on the CPU device.
#include <sycl/sycl.hpp>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t n = 1 << 20;

bool add_usm(sycl::queue& q) {
  float* a = sycl::malloc_device<float>(n, q);
  float* b = sycl::malloc_device<float>(n, q);
  float* c = sycl::malloc_shared<float>(n, q);
  auto fa = q.fill(a, 1.5f, n);
  auto fb = q.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { b[i] = static_cast<float>(i[0]); });
  q.parallel_for(sycl::range<1>(n), {fa, fb}, [=](sycl::id<1> i) { c[i] = a[i] + b[i]; }).wait();
  bool ok = true;
  for (std::size_t i = 0; i < n; ++i) ok &= c[i] == 1.5f + static_cast<float>(i);
  sycl::free(a, q);
  sycl::free(b, q);
  sycl::free(c, q);
  return ok;
}

bool add_buffers(sycl::queue& q) {
  std::vector<double> a(n, 2.0), b(n), c(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::sqrt(static_cast<double>(i));
  {
    sycl::buffer<double> ba(a.data(), sycl::range<1>(n)), bb(b.data(), sycl::range<1>(n)),
        bc(c.data(), sycl::range<1>(n));
    q.submit([&](sycl::handler& h) {
      sycl::accessor x{ba, h, sycl::read_only};
      sycl::accessor y{bb, h, sycl::read_only};
      sycl::accessor z{bc, h, sycl::write_only, sycl::no_init};
      h.parallel_for(sycl::range<1>(n), [=](sycl::id<1> i) { z[i] = x[i] + y[i]; });
    });
  }  // the buffers write back here
  bool ok = true;
  for (std::size_t i = 0; i < n; ++i) ok &= c[i] == a[i] + b[i];
  return ok;
}

}  // namespace

int main() {
  int failures = 0;
  for (auto dev : {sycl::device(sycl::default_selector_v), sycl::device(sycl::cpu_selector_v)}) {
    sycl::queue q(dev);
    const bool usm = add_usm(q), buf = add_buffers(q);
    std::printf("%-45s USM %s, buffers %s\n", dev.get_info<sycl::info::device::name>().c_str(),
                usm ? "ok" : "WRONG", buf ? "ok" : "WRONG");
    failures += !usm + !buf;
  }
  return failures == 0 ? 0 : 1;
}
