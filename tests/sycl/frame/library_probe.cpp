// Loads the sparse library from the path given and asks it for the architecture of the default
// GPU through the device-description library, which it binds on that call. Prints
// "arch=<code> from=<file of the device-description library>" and exits 0, or prints the
// exception's text and exits 3.
#include <quor/cpu_sparse.h>
#include <sycl/sycl.hpp>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

int find_sibling(dl_phdr_info* info, size_t, void* out) {
  if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "libquor_sycl_blas.so") != nullptr) {
    *static_cast<std::string*>(out) = info->dlpi_name;
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <library file>\n", argv[0]);
    return 1;
  }
  // The library's own dependencies come from this process, so that its copy needs none beside it.
  quor_serv_free(nullptr);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("dlopen failed: %s\n", dlerror());
    return 1;
  }
  using arch_fn = std::int32_t (*)(int*, sycl::queue*);
  auto arch = reinterpret_cast<arch_fn>(
      dlsym(library, "_ZN6tessal4quor6sparse7sibling16get_architectureEPiPN4sycl3_V15queueE"));
  if (arch == nullptr) {
    std::printf("no binder in the library\n");
    return 1;
  }
  sycl::queue q(sycl::gpu_selector_v);
  try {
    int status = 0;
    const std::int32_t code = arch(&status, &q);
    std::string from;
    dl_iterate_phdr(find_sibling, &from);
    std::printf("arch=%d from=%s\n", code, from.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    return 3;
  }
}
