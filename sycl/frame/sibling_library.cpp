#include "frame/sibling_library.hpp"

#include <tessal/quor/gpu/device_info.hpp>
#include <tessal/quor/sparse/exceptions.hpp>

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace tessal::quor::sparse {

namespace {

namespace abi = tessal::quor::gpu::device_info_abi;

constexpr std::string_view maker_prefix = "quor_";

// Directory of this library's file, found once.
char module_directory[PATH_MAX];
int module_directory_cached = 0;
std::atomic<int> module_directory_lock{0};

void lock_directory() {
  int expected = 0;
  while (!module_directory_lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
    expected = 0;
    __builtin_ia32_pause();
  }
}
void unlock_directory() { module_directory_lock.store(0, std::memory_order_release); }

std::atomic<void*> sibling_module{nullptr};

void* load_sibling() {
  if (void* m = sibling_module.load(std::memory_order_acquire)) return m;
  void* m = preload_sibling_library(abi::library_name);
  if (m == nullptr) m = dlopen(abi::library_name, RTLD_NOW | RTLD_LOCAL);
  if (m == nullptr) return nullptr;
  void* expected = nullptr;
  if (!sibling_module.compare_exchange_strong(expected, m, std::memory_order_acq_rel)) {
    dlclose(m);  // another thread bound it first; keep one reference
    return expected;
  }
  return m;
}

template <class Fn>
Fn bind(std::atomic<Fn>& slot, const char* symbol) {
  if (Fn f = slot.load(std::memory_order_acquire)) return f;
  void* module = load_sibling();
  Fn f = module != nullptr ? reinterpret_cast<Fn>(dlsym(module, symbol)) : nullptr;
  if (f == nullptr) throw computation_error("sparse", "", "internal error");
  slot.store(f, std::memory_order_release);
  return f;
}

std::atomic<abi::get_architecture_fn> architecture_fn{nullptr};
std::atomic<abi::get_eu_count_fn> eu_count_fn{nullptr};
std::atomic<abi::get_tile_count_fn> tile_count_fn{nullptr};

}  // namespace

int cache_module_directory() {
  if (module_directory_cached == 1) return 1;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&cache_module_directory), &info) == 0 || info.dli_fname == nullptr) return 0;
  const std::size_t n = std::strlen(info.dli_fname);
  if (n >= sizeof module_directory) return 0;  // never cut: try again next time
  std::memcpy(module_directory, info.dli_fname, n + 1);
  char* slash = std::strrchr(module_directory, '/');
  if (slash != nullptr)
    slash[1] = '\0';
  else
    module_directory[0] = '\0';
  module_directory_cached = 1;
  return 1;
}

std::optional<std::string> sibling_library_path(std::string_view directory, std::string_view name) {
  std::string_view stem = name;
  if (stem.substr(0, 3) == "lib") stem.remove_prefix(3);
  if (stem.substr(0, maker_prefix.size()) != maker_prefix) return std::nullopt;
  if (directory.size() + name.size() >= PATH_MAX) return std::nullopt;  // a cut path could load another file
  std::string path(directory);
  path += name;
  return path;
}

void* preload_sibling_library(const char* name) {
  if (name == nullptr) return nullptr;
  if (!sibling_library_path("", name)) return nullptr;
  lock_directory();
  const int cached = cache_module_directory();
  unlock_directory();
  if (cached == 0 || module_directory[0] == '\0') return nullptr;
  const auto path = sibling_library_path(module_directory, name);
  return path ? dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
}

namespace sibling {

std::int32_t get_architecture(int* status, sycl::queue* queue) {
  return bind(architecture_fn, abi::get_architecture_symbol)(status, queue);
}

int get_eu_count(sycl::queue* queue) { return bind(eu_count_fn, abi::get_eu_count_symbol)(queue); }

int get_tile_count(sycl::queue* queue) { return bind(tile_count_fn, abi::get_tile_count_symbol)(queue); }

}  // namespace sibling

}  // namespace tessal::quor::sparse
