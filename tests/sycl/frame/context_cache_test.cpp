// The context and queue cache over plinth handles: key hashing, the spin lock, hits and misses of
// the three lookups, the interop properties they read, failures that leave the maps unchanged, and
// many threads asking at once. The cache lives for the process, so every case uses fresh native
// handles and compares the cache's counts before and after.
#include "frame/context_cache.hpp"

#include <gtest/gtest.h>
#include <quor/omptarget_test.h>
#include <tessal/quor/sparse.hpp>

#include <sycl/sycl.hpp>

#include <dlfcn.h>

#include <barrier>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <set>
#include <thread>
#include <variant>
#include <vector>

namespace gpu = tessal::quor::gpu;
namespace plinth = sycl::ext::tessal::plinth;

namespace {

constexpr auto be = sycl::backend::ext_tessal_plinth;

// The library loads the OpenMP interop runtime by name; this build's, loaded first, is the one it
// finds (whatever the search path, and also where a sanitizer's dlopen hides the library's own).
const bool omptarget_loaded = dlopen(QS_TEST_LIB_DIR "/libomptarget.so", RTLD_NOW | RTLD_GLOBAL) != nullptr;

TEST(ZorinKeys, FnvHashOfHandleBytes) {
  static_assert(gpu::fnv1a(std::uintptr_t{0}) == 0xa8c7f832281a39c5ull);
  static_assert(gpu::fnv1a(std::uintptr_t{0x0123456789abcdefull}) == 0x37eb3f3347761c55ull);
  int a = 0, b = 0;
  const gpu::native_context_key_hash h;
  EXPECT_EQ(h({&a, &a}), 0u);
  EXPECT_EQ(h({&a, &b}), h({&b, &a}));
  EXPECT_NE((gpu::native_context_key{&a, &b}), (gpu::native_context_key{&b, &a}));
  EXPECT_EQ(h({&a, nullptr}), gpu::fnv1a(&a) ^ gpu::fnv1a(std::uintptr_t{0}));
  EXPECT_EQ(gpu::native_queue_hash()(&a), gpu::fnv1a(&a));
}

TEST(ZorinLock, WritersExcludeEveryoneReadersShare) {
  gpu::reader_writer_spin_lock lock;
  long value = 0, copy = 0;  // a writer keeps them equal; a reader must never see them differ
  std::atomic<int> torn{0}, readers_inside{0}, most_readers{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        if ((i + t) % 4 == 0) {
          std::unique_lock w(lock);
          ++value;
          ++copy;
        } else {
          std::shared_lock r(lock);
          const int inside = ++readers_inside;
          for (int seen = most_readers.load(); inside > seen && !most_readers.compare_exchange_weak(seen, inside);) {
          }
          if (value != copy) ++torn;
          --readers_inside;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(value, 8 * 20000 / 4);
  EXPECT_EQ(lock.word(), 0);
  EXPECT_GE(most_readers.load(), 1);
}

// Native objects made by the driver API for one test. They are never destroyed: a handle value
// that returns at a freed address would find the SYCL object cached for the old one, which is the
// cache's rule, and would mix up the cases.
class ZorinCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(omptarget_loaded) << dlerror();
    dev = sycl::device(sycl::gpu_selector_v);
    driver = sycl::get_native<be>(dev.get_platform());
    native_dev = sycl::get_native<be>(dev);
    before = gpu::zorin_cache_state();
  }
  plinth::context_handle new_context() { return contexts.emplace_back(plinth::create_context(driver, {native_dev})); }
  plinth::command_queue_handle new_queue(plinth::context_handle c) {
    return queues.emplace_back(plinth::create_command_queue(c, native_dev));
  }
  plinth::command_list_handle new_list(plinth::context_handle c) {
    return lists.emplace_back(plinth::create_immediate_command_list(c, native_dev));
  }
  // An interop object describing a native queue of `c`; `immediate` goes to property 10.
  quor_omp_interop describe(plinth::context_handle c, void* queue, int immediate) {
    return quor_omp_describe_plinth(driver, native_dev, c, queue, immediate);
  }
  gpu::zorin_cache_statistics grown() const {
    const auto now = gpu::zorin_cache_state();
    return {now.contexts - before.contexts, now.context_buckets,      now.context_builds - before.context_builds,
            now.queues - before.queues,     now.queue_buckets,        now.queue_builds - before.queue_builds};
  }

  sycl::device dev;
  plinth::driver_handle driver = nullptr;
  plinth::device_handle native_dev = nullptr;
  gpu::zorin_cache_statistics before{};
  std::vector<plinth::context_handle> contexts;
  std::vector<plinth::command_queue_handle> queues;
  std::vector<plinth::command_list_handle> lists;
};

struct interop {
  explicit interop(const quor_omp_interop& d) : obj(quor_omp_interop_create(&d)) {}
  ~interop() { quor_omp_interop_destroy(obj); }
  omp_interop_t obj;
};

bool immediate_list(const sycl::queue& q) { return sycl::get_native<be>(q).index() == 1; }

TEST_F(ZorinCache, ContextMissBuildsOnceThenHits) {
  const plinth::context_handle c = new_context();
  sycl::context* first = gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_plinth, &dev);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, plinth::make_context({dev}, c, true));  // the native context's own context
  EXPECT_EQ(first->get_devices(), std::vector<sycl::device>{dev});
  // A hit reads neither the backend nor the device.
  EXPECT_EQ(gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_plinth, nullptr), first);
  EXPECT_EQ(gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_opencl, nullptr), first);
  EXPECT_EQ(grown().contexts, 1u);
  EXPECT_EQ(grown().context_builds, 1u);

  // {a, b} and {b, a} are two keys; the native device takes no part in a plinth build.
  const plinth::context_handle other = new_context();
  sycl::context* ab = gpu::lookup_and_cache_zorin_context(c, other, gpu::quor_gpu_backend_plinth, &dev);
  sycl::context* ba = gpu::lookup_and_cache_zorin_context(other, c, gpu::quor_gpu_backend_plinth, &dev);
  EXPECT_NE(ab, first);
  EXPECT_NE(ab, ba);
  EXPECT_EQ(*ab, *first);
  EXPECT_NE(*ba, *first);
  EXPECT_EQ(grown().contexts, 3u);
}

TEST_F(ZorinCache, FailedBuildsLeaveNoEntry) {
  const plinth::context_handle c = new_context();
  // A plinth miss without a device, and a native handle the runtime refuses.
  EXPECT_THROW(gpu::lookup_and_cache_zorin_context(c, nullptr, gpu::quor_gpu_backend_plinth, nullptr),
               tessal::quor::invalid_argument);
  int junk = 0;
  EXPECT_THROW(gpu::lookup_and_cache_zorin_context(&junk, nullptr, gpu::quor_gpu_backend_plinth, &dev), sycl::exception);
  sycl::context ctx = plinth::make_context({dev}, c, true);
  EXPECT_THROW(gpu::lookup_and_cache_zorin_queue(&junk, gpu::quor_gpu_backend_plinth, ctx, nullptr), sycl::exception);
  EXPECT_EQ(grown().contexts, 0u);
  EXPECT_EQ(grown().queues, 0u);
  // The locks were given back: the same keys build now.
  EXPECT_NE(gpu::lookup_and_cache_zorin_context(c, nullptr, gpu::quor_gpu_backend_plinth, &dev), nullptr);
  EXPECT_NE(gpu::lookup_and_cache_zorin_queue(new_queue(c), gpu::quor_gpu_backend_plinth, ctx, nullptr), nullptr);
}

TEST_F(ZorinCache, QueueMissBuildsOnceThenHits) {
  const plinth::context_handle c = new_context();
  sycl::context ctx = *gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_plinth, &dev);
  const plinth::command_queue_handle nq = new_queue(c);
  interop obj(describe(c, nq, 0));
  sycl::queue* q = gpu::lookup_and_cache_zorin_queue(nq, gpu::quor_gpu_backend_plinth, ctx, obj.obj);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->get_context(), ctx);
  EXPECT_EQ(q->get_device(), dev);
  EXPECT_FALSE(q->is_in_order());
  EXPECT_EQ(std::get<plinth::command_queue_handle>(sycl::get_native<be>(*q)), nq);
  int* x = sycl::malloc_shared<int>(1, *q);
  q->single_task([=] { *x = 5; }).wait();
  EXPECT_EQ(*x, 5);
  sycl::free(x, *q);
  // A hit ignores the backend, the context and the interop object, and builds nothing.
  const sycl::context unrelated(sycl::device(sycl::cpu_selector_v));
  EXPECT_EQ(gpu::lookup_and_cache_zorin_queue(nq, gpu::quor_gpu_backend_opencl, unrelated, nullptr), q);
  EXPECT_EQ(grown().queue_builds, 1u);
}

// The cached queue outlives its native queue; a new native queue at the freed address is taken
// for the old one. In a child process, so that the freed address cannot reach the other cases.
TEST_F(ZorinCache, HandleValuesAreKeysWhateverBecameOfTheirObjects) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const plinth::context_handle c = new_context();
        const sycl::context ctx = plinth::make_context({dev}, c, true);
        const plinth::command_queue_handle nq = plinth::create_command_queue(c, native_dev);
        sycl::queue* q = gpu::lookup_and_cache_zorin_queue(nq, gpu::quor_gpu_backend_plinth, ctx, nullptr);
        plinth::destroy_command_queue(nq);
        // Rebuilding over the destroyed handle would throw: a hit never rebuilds.
        if (gpu::lookup_and_cache_zorin_queue(nq, gpu::quor_gpu_backend_plinth, ctx, nullptr) != q) std::exit(10);
        const plinth::context_handle other = new_context();
        for (int i = 0; i < 1000; ++i)
          if (plinth::create_command_queue(other, native_dev) == nq) {
            if (gpu::lookup_and_cache_zorin_queue(nq, gpu::quor_gpu_backend_plinth, ctx, nullptr) != q) std::exit(11);
            if (q->get_context() != ctx) std::exit(12);
            break;
          }
        std::exit(grown().queue_builds == 1 ? 0 : 13);
      },
      ::testing::ExitedWithCode(0), "");
}

// Property 10 of the interop object decides how a plinth handle is wrapped; an unreadable
// property wraps it as a command queue.
TEST_F(ZorinCache, ImmediateListPropertyDecidesTheWrapping) {
  const plinth::context_handle c = new_context();
  sycl::context ctx = plinth::make_context({dev}, c, true);
  struct row {
    int value;
    bool drop;
    bool immediate;
  };
  for (const row& r : {row{1, false, true}, row{7, false, true}, row{0, false, false}, row{1, true, false}}) {
    SCOPED_TRACE(::testing::Message() << r.value << (r.drop ? " dropped" : ""));
    void* handle = r.immediate || r.drop ? static_cast<void*>(new_list(c)) : static_cast<void*>(new_queue(c));
    quor_omp_interop d = describe(c, handle, r.value);
    if (r.drop) quor_omp_drop(&d, quor_omp_interop_immediate_list);
    interop obj(d);
    sycl::queue* q = gpu::lookup_and_cache_zorin_queue(handle, gpu::quor_gpu_backend_plinth, ctx, obj.obj);
    EXPECT_EQ(immediate_list(*q), r.immediate);
    std::visit([&](auto h) { EXPECT_EQ(static_cast<void*>(h), handle); }, sycl::get_native<be>(*q));
  }
}

// Backend values other than 1 take the OpenCL interop, which refuses a plinth context.
TEST_F(ZorinCache, OtherBackendValuesBuildThroughOpenCL) {
  const plinth::context_handle c = new_context();
  sycl::context ctx = plinth::make_context({dev}, c, true);
  for (auto backend : {gpu::quor_gpu_backend_opencl, gpu::quor_gpu_backend_t(2), gpu::quor_gpu_backend_t(-1)}) {
    try {
      gpu::lookup_and_cache_zorin_queue(new_queue(c), backend, ctx, nullptr);
      ADD_FAILURE() << "built a queue for backend " << backend;
    } catch (const sycl::exception& e) {
      EXPECT_EQ(e.code(), sycl::errc::backend_mismatch);
    }
  }
  EXPECT_EQ(grown().queues, 0u);
}

TEST_F(ZorinCache, QueueAndContextFromAnInteropObject) {
  const plinth::context_handle c = new_context();
  const plinth::command_list_handle list = new_list(c);
  interop obj(describe(c, list, 1));
  sycl::queue* q = gpu::lookup_and_cache_zorin_queue_and_context(obj.obj);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(immediate_list(*q));
  EXPECT_EQ(q->get_device(), dev);
  // The context went to the context map under {context, device}.
  EXPECT_EQ(gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_plinth, nullptr),
            gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_plinth, &dev));
  EXPECT_EQ(q->get_context(), *gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_plinth, &dev));
  EXPECT_EQ(gpu::lookup_and_cache_zorin_queue_and_context(obj.obj), q);
  EXPECT_EQ(grown().context_builds, 1u);
  EXPECT_EQ(grown().queue_builds, 1u);

  // A context cached first is reused; a queue cached first is returned before any context is
  // looked at (here the object's driver and context are not even valid).
  const plinth::context_handle c2 = new_context();
  sycl::context* cached = gpu::lookup_and_cache_zorin_context(c2, native_dev, gpu::quor_gpu_backend_plinth, &dev);
  interop obj2(describe(c2, new_queue(c2), 0));
  EXPECT_EQ(gpu::lookup_and_cache_zorin_queue_and_context(obj2.obj)->get_context(), *cached);
  EXPECT_EQ(grown().context_builds, 2u);
  const plinth::command_queue_handle nq = new_queue(c2);
  sycl::queue* direct = gpu::lookup_and_cache_zorin_queue(nq, gpu::quor_gpu_backend_plinth, *cached, nullptr);
  int junk = 0;
  interop bogus(quor_omp_describe_plinth(&junk, &junk, &junk, nq, 0));
  EXPECT_EQ(gpu::lookup_and_cache_zorin_queue_and_context(bogus.obj), direct);
}

// Any property that cannot be read gives null and leaves both maps as they were; the driver
// (property 6) is read only when the context is missing.
TEST_F(ZorinCache, UnreadablePropertiesGiveNull) {
  const plinth::context_handle c = new_context();
  const plinth::command_queue_handle nq = new_queue(c);
  for (int property : {quor_omp_interop_backend, quor_omp_interop_native_context, quor_omp_interop_native_queue,
                       quor_omp_interop_native_device, quor_omp_interop_native_platform}) {
    SCOPED_TRACE(property);
    quor_omp_interop d = describe(c, nq, 0);
    quor_omp_drop(&d, property);
    interop obj(d);
    EXPECT_EQ(gpu::lookup_and_cache_zorin_queue_and_context(obj.obj), nullptr);
  }
  EXPECT_EQ(gpu::lookup_and_cache_zorin_queue_and_context(nullptr), nullptr);
  EXPECT_EQ(grown().contexts, 0u);
  EXPECT_EQ(grown().queues, 0u);
  gpu::lookup_and_cache_zorin_context(c, native_dev, gpu::quor_gpu_backend_plinth, &dev);
  quor_omp_interop d = describe(c, nq, 0);
  quor_omp_drop(&d, quor_omp_interop_native_platform);
  interop obj(d);
  EXPECT_NE(gpu::lookup_and_cache_zorin_queue_and_context(obj.obj), nullptr);
}

// Threads that miss on the same keys at once get one object per key.
TEST_F(ZorinCache, ManyThreadsBuildOneObjectPerKey) {
  constexpr int keys = 4, threads_per_key = 6;
  std::vector<plinth::context_handle> ctxs;
  std::vector<std::unique_ptr<interop>> objs;
  for (int k = 0; k < keys; ++k) {
    ctxs.push_back(new_context());
    objs.push_back(std::make_unique<interop>(describe(ctxs[k], new_queue(ctxs[k]), 0)));
  }
  std::barrier start(keys * threads_per_key);
  std::vector<sycl::queue*> got(keys * threads_per_key);
  std::vector<std::thread> threads;
  for (int t = 0; t < keys * threads_per_key; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      got[t] = t % 2 == 0 ? gpu::lookup_and_cache_zorin_queue_and_context(objs[t % keys]->obj)
                          : gpu::lookup_and_cache_zorin_queue(
                                queues[t % keys], gpu::quor_gpu_backend_plinth,
                                *gpu::lookup_and_cache_zorin_context(ctxs[t % keys], native_dev,
                                                                     gpu::quor_gpu_backend_plinth, &dev),
                                objs[t % keys]->obj);
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < keys * threads_per_key; ++t) EXPECT_EQ(got[t], got[t % keys]) << t;
  EXPECT_EQ(std::set<sycl::queue*>(got.begin(), got.end()).size(), std::size_t(keys));
  EXPECT_EQ(grown().contexts, std::size_t(keys));
  EXPECT_EQ(grown().context_builds, std::size_t(keys));
  EXPECT_EQ(grown().queues, std::size_t(keys));
  EXPECT_EQ(grown().queue_builds, std::size_t(keys));
}

TEST_F(ZorinCache, GrowingKeepsEveryEntryInPlace) {
  std::vector<std::pair<plinth::context_handle, sycl::context*>> seen;
  const std::size_t buckets = gpu::zorin_cache_state().context_buckets;
  while (grown().contexts <= buckets) {
    const plinth::context_handle c = new_context();
    seen.emplace_back(c, gpu::lookup_and_cache_zorin_context(c, nullptr, gpu::quor_gpu_backend_plinth, &dev));
  }
  EXPECT_GT(gpu::zorin_cache_state().context_buckets, buckets);
  for (auto [c, p] : seen) {
    EXPECT_EQ(gpu::lookup_and_cache_zorin_context(c, nullptr, gpu::quor_gpu_backend_plinth, nullptr), p);
    EXPECT_EQ(*p, plinth::make_context({dev}, c, true));
  }
}

}  // namespace
