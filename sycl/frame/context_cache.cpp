// The context and queue cache: two maps, each under a reader-writer spin lock of its own (never
// both held at once). A lookup reads under the shared lock; a miss gives its share back, takes the
// write lock, looks again and builds only if the key is still missing, so that one SYCL object is
// built per key. Entries are never removed: node-based maps keep every entry at one address, which
// is what the callers are given.
#include "frame/context_cache.hpp"

#include "frame/omp_interop.hpp"

#include <tessal/quor/sparse/exceptions.hpp>

#include <sycl/backend/opencl.hpp>
#include <sycl/ext/tessal/plinth.hpp>

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace tessal::quor::gpu {

namespace {

namespace plinth = sycl::ext::tessal::plinth;
namespace sparse = tessal::quor::sparse;

// OpenMP interop properties read here.
enum : std::int32_t {
  prop_native_queue = 5,
  prop_native_platform = 6,  // OpenCL: the cl_context; plinth: the driver
  prop_native_device = 7,
  prop_backend = 8,          // pointer to a 32-bit backend kind
  prop_native_context = 9,
  prop_immediate_list = 10,
};
constexpr std::int32_t interop_backend_plinth = 2;

using context_map = std::unordered_map<native_context_key, sycl::context, native_context_key_hash>;
using queue_map = std::unordered_map<void*, sycl::queue, native_queue_hash>;

template <class Map>
Map empty_map() {
  Map m(8);
  m.max_load_factor(1.0f);
  return m;
}

// Built while the library loads, context map first; destroyed at unloading in reverse order.
context_map zorin_context_cache = empty_map<context_map>();
queue_map zorin_queue_cache = empty_map<queue_map>();
reader_writer_spin_lock zorin_context_cache_lock;
reader_writer_spin_lock zorin_queue_cache_lock;
std::atomic<std::size_t> context_builds{0};
std::atomic<std::size_t> queue_builds{0};

template <class Map, class Key>
typename Map::mapped_type* find(Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// plinth: a context holding `device` (the native device takes no part); the native context stays
// its owner's. OpenCL: the context of the cl_context.
sycl::context build_context(void* native_context, quor_gpu_backend_t backend, const sycl::device* device) {
  sycl::context c = backend == quor_gpu_backend_plinth
                        ? plinth::make_context({*device}, static_cast<plinth::context_handle>(native_context), true)
                        : sycl::make_context<sycl::backend::opencl>(static_cast<cl_context>(native_context),
                                                                     sycl::async_handler());
  ++context_builds;
  return c;
}

// Not in-order: the property list is empty. The native queues stay their owners'.
sycl::queue build_queue(void* native_queue, bool plinth_backend, const sycl::context& context, void* interop) {
  std::optional<sycl::queue> q;
  if (plinth_backend) {
    int rc = -1;
    const std::intptr_t immediate = sparse::load_omp_get_interop_int(interop, prop_immediate_list, &rc);
    q = plinth::make_queue(context, context.get_devices().front(), native_queue, rc == 0 && immediate != 0, true, {});
  } else {
    q = sycl::make_queue<sycl::backend::opencl>(static_cast<cl_command_queue>(native_queue), context,
                                                 sycl::async_handler());
  }
  ++queue_builds;
  return *q;
}

// The cached context of `key`, built by `make` under the write lock when missing.
template <class Make>
sycl::context* context_entry(const native_context_key& key, Make&& make) {
  {
    std::shared_lock read(zorin_context_cache_lock);
    if (sycl::context* c = find(zorin_context_cache, key)) return c;
  }
  std::unique_lock write(zorin_context_cache_lock);
  if (sycl::context* c = find(zorin_context_cache, key)) return c;
  return &zorin_context_cache.emplace(key, make()).first->second;
}

// The cached queue of `native_queue`, built on `context` under the write lock when missing.
sycl::queue* queue_entry_locked(void* native_queue, bool plinth_backend, const sycl::context& context, void* interop) {
  if (sycl::queue* q = find(zorin_queue_cache, native_queue)) return q;
  return &zorin_queue_cache.emplace(native_queue, build_queue(native_queue, plinth_backend, context, interop))
              .first->second;
}

bool read_property(void* interop, std::int32_t property, void*& value) {
  value = nullptr;
  return sparse::load_tgt_get_interop_property(interop, property, &value) == 0;
}

}  // namespace

sycl::context* lookup_and_cache_zorin_context(void* native_context, void* native_device, quor_gpu_backend_t backend,
                                              sycl::device* device) {
  return context_entry({native_context, native_device}, [&] {
    // A plinth context is built with the caller's device: without one there is nothing to build on.
    if (backend == quor_gpu_backend_plinth && device == nullptr)
      throw invalid_argument("sparse", "lookup_and_cache_zorin_context", "device");
    return build_context(native_context, backend, device);
  });
}

sycl::queue* lookup_and_cache_zorin_queue(void* native_queue, quor_gpu_backend_t backend, sycl::context context,
                                          void* interop) {
  {
    std::shared_lock read(zorin_queue_cache_lock);
    if (sycl::queue* q = find(zorin_queue_cache, native_queue)) return q;
  }
  std::unique_lock write(zorin_queue_cache_lock);
  return queue_entry_locked(native_queue, backend == quor_gpu_backend_plinth, context, interop);
}

sycl::queue* lookup_and_cache_zorin_queue_and_context(void* interop) {
  void* value = nullptr;
  if (!read_property(interop, prop_backend, value) || value == nullptr) return nullptr;
  const bool plinth_backend = *static_cast<const std::int32_t*>(value) == interop_backend_plinth;

  void* native_context = nullptr;
  void* native_queue = nullptr;
  void* native_device = nullptr;
  const bool read = plinth_backend ? read_property(interop, prop_native_context, native_context) &&
                                         read_property(interop, prop_native_queue, native_queue) &&
                                         read_property(interop, prop_native_device, native_device)
                                   : read_property(interop, prop_native_platform, native_context) &&
                                         read_property(interop, prop_native_queue, native_queue);
  if (!read) return nullptr;

  {
    std::shared_lock lock(zorin_queue_cache_lock);
    if (sycl::queue* q = find(zorin_queue_cache, native_queue)) return q;
  }

  // A context copy, built or found under the context map's locks only.
  std::optional<sycl::context> context;
  const native_context_key key{native_context, native_device};
  {
    std::shared_lock lock(zorin_context_cache_lock);
    if (sycl::context* c = find(zorin_context_cache, key)) context = *c;
  }
  if (!context) {
    std::unique_lock lock(zorin_context_cache_lock);
    if (sycl::context* c = find(zorin_context_cache, key)) {
      context = *c;
    } else if (plinth_backend) {
      void* driver = nullptr;
      if (!read_property(interop, prop_native_platform, driver)) return nullptr;
      const sycl::platform p = plinth::make_platform(static_cast<plinth::driver_handle>(driver));
      const sycl::device d = plinth::make_device(p, static_cast<plinth::device_handle>(native_device));
      context = zorin_context_cache.emplace(key, build_context(native_context, quor_gpu_backend_plinth, &d))
                    .first->second;
    } else {
      context = zorin_context_cache.emplace(key, build_context(native_context, quor_gpu_backend_opencl, nullptr))
                    .first->second;
    }
  }

  std::unique_lock lock(zorin_queue_cache_lock);
  return queue_entry_locked(native_queue, plinth_backend, *context, interop);
}

zorin_cache_statistics zorin_cache_state() {
  zorin_cache_statistics s{};
  {
    std::shared_lock lock(zorin_context_cache_lock);
    s.contexts = zorin_context_cache.size();
    s.context_buckets = zorin_context_cache.bucket_count();
  }
  {
    std::shared_lock lock(zorin_queue_cache_lock);
    s.queues = zorin_queue_cache.size();
    s.queue_buckets = zorin_queue_cache.bucket_count();
  }
  s.context_builds = context_builds.load();
  s.queue_builds = queue_builds.load();
  return s;
}

}  // namespace tessal::quor::gpu
