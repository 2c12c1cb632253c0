#include "frame/omp_interop.hpp"

#include <quor/cpu_sparse.h>

#include <dlfcn.h>

#include <atomic>

namespace tessal::quor::sparse {

namespace {

using tgt_get_interop_property_fn = std::int32_t (*)(void*, std::int32_t, void**);
using omp_get_interop_int_fn = std::intptr_t (*)(void*, int, int*);

constexpr const char* runtime_name = "libomptarget.so";

int load_lock = 0;         // the service lock's word
int load_attempt = 0;      // 0 not tried, 1 loaded, -1 failed
int load_status = -1;      // 0 once both functions are resolved
std::atomic<tgt_get_interop_property_fn> tgt_get_interop_property{nullptr};
std::atomic<omp_get_interop_int_fn> omp_get_interop_int{nullptr};

std::int32_t load_once() {
  quor_serv_lock(&load_lock);
  if (load_attempt != 0) {
    load_status = load_attempt == 1 ? 0 : -1;
  } else {
    if (void* module = dlopen(runtime_name, RTLD_NOW | RTLD_LOCAL)) {  // never closed
      if (auto f = reinterpret_cast<tgt_get_interop_property_fn>(dlsym(module, "__tgt_get_interop_property"))) {
        tgt_get_interop_property.store(f, std::memory_order_release);
        if (auto g = reinterpret_cast<omp_get_interop_int_fn>(dlsym(module, "omp_get_interop_int"))) {
          omp_get_interop_int.store(g, std::memory_order_release);
          load_status = 0;
        }
      }
    }
    load_attempt = load_status == 0 ? 1 : -1;
  }
  const std::int32_t status = load_status;
  quor_serv_unlock(&load_lock);
  return status;
}

template <class Fn>
Fn resolved(std::atomic<Fn>& slot, const char* quoted_name) {
  if (Fn f = slot.load(std::memory_order_acquire)) return f;
  load_once();
  if (Fn f = slot.load(std::memory_order_acquire)) return f;
  quor_serv_print(0, 3, 1, quoted_name);
  quor_serv_exit(2);
  return nullptr;
}

}  // namespace

std::int32_t ensure_omptarget_loaded() { return load_once(); }

std::int32_t load_tgt_get_interop_property(void* interop, std::int32_t property, void** value) {
  auto f = resolved(tgt_get_interop_property, "'__tgt_get_interop_property'");
  return f != nullptr ? f(interop, property, value) : 1;
}

std::intptr_t load_omp_get_interop_int(void* interop, std::int32_t property, int* ret_code) {
  auto f = resolved(omp_get_interop_int, "'omp_get_interop_int'");
  return f != nullptr ? f(interop, property, ret_code) : 1;
}

}  // namespace tessal::quor::sparse
