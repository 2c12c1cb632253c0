// Explicit-SIMD work-groups: sub-group size 1, shared local memory declared in the kernel body,
// its atomics, and barriers among the threads of large work-groups, under both schedules.
#include <sycl/ext/tessal/vexa.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "nd_test_util.hpp"

namespace vx = sycl::ext::tessal::vexa;

namespace {

using rt_test::scheduled;

class VexaGroup : public scheduled {};
RT_SCHEDULES(VexaGroup);

// Rows handed out by a ticket counter in shared local memory, as the gemm kernel does: thread 0
// sets the counter to the group's thread count with one 16-word block store, all threads meet at
// the barrier, then each takes its next row with an atomic increment. Every row must be computed
// exactly once, also with fewer rows than threads. The kernel runs with sub-group size 1.
TEST_P(VexaGroup, TicketCounterHandsOutEveryRowOnce) {
  nd_test::error_queue eq{nd_test::gpu({.max_wg = 1024, .sub_groups = {16, 32}, .default_sg = 16})};
  sycl::queue& q = eq.q;
  constexpr std::uint32_t threads = 1024, groups = 3;
  for (std::uint32_t rows : {3 * threads + 5, threads / 2}) {
    auto* out = sycl::malloc_shared<std::uint32_t>(groups * rows, q);
    auto* sg = sycl::malloc_shared<std::uint32_t>(groups * threads, q);
    std::fill(out, out + groups * rows, 0u);
    sycl::ext::tessal::launch_log log;
    q.parallel_for(sycl::nd_range<2>({groups, threads}, {1, threads}), vx::kernel([=](sycl::nd_item<2> it) {
       vx::slm_init<2048>();
       const auto l1 = static_cast<std::uint32_t>(it.get_local_id(1));
       const std::size_t g = it.get_group(0);
       sg[g * threads + l1] = static_cast<std::uint32_t>(it.get_sub_group().get_local_range()[0]);
       if (l1 == 0) {
         vx::slm_block_store<std::uint32_t, 16>(0, vx::simd<std::uint32_t, 16>(threads));
         vx::slm_fence();
       }
       vx::barrier(it);
       for (std::uint32_t row = l1; row < rows;) {
         const std::uint32_t next = vx::slm_atomic_inc<1>(vx::offsets<1>(0u))[0];
         out[g * rows + row] += row + 1;
         row = next;
       }
     })).wait();
    EXPECT_TRUE(eq.drain().empty());
    for (std::uint32_t g = 0; g < groups; ++g)
      for (std::uint32_t r = 0; r < rows; ++r) ASSERT_EQ(out[g * rows + r], r + 1) << "group " << g << " row " << r;
    EXPECT_TRUE(std::all_of(sg, sg + groups * threads, [](std::uint32_t s) { return s == 1; }));
    ASSERT_EQ(log.kernels().size(), 1u);
    EXPECT_EQ(log.kernels()[0].sub_group_size, 1u);
    sycl::free(out, q);
    sycl::free(sg, q);
  }
}

// Distinct columns of each row of a product, counted through a bitmap in shared local memory as
// the dense work estimation does: R threads mark the columns of their entries with masked atomic
// ORs (one word per lane), a barrier, then each thread counts and clears its bitmap blocks with
// population counts; window by window, then the thread sums meet in shared local memory.
TEST_P(VexaGroup, BitmapWithAtomicOrCountsDistinctColumns) {
  constexpr int R = 16, SG = 32, D = 256, W = 32 * D;  // threads, lanes, bitmap words, window
  constexpr std::uint32_t ncols = 20000;               // three windows
  constexpr std::size_t rows = 12;
  std::mt19937 rng(7);
  std::vector<std::uint32_t> entry_ptr{0}, cols, row_ptr{0};
  std::vector<std::size_t> ref(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    std::set<std::uint32_t> distinct;
    const std::size_t entries = rng() % 40;
    for (std::size_t e = 0; e < entries; ++e) {
      const std::size_t len = rng() % 70;
      const std::uint32_t centre = rng() % ncols;
      for (std::size_t k = 0; k < len; ++k) {
        const std::uint32_t c = (centre + rng() % 3000) % ncols;
        cols.push_back(c);
        distinct.insert(c);
      }
      entry_ptr.push_back(static_cast<std::uint32_t>(cols.size()));
    }
    row_ptr.push_back(static_cast<std::uint32_t>(entry_ptr.size() - 1));
    ref[r] = distinct.size();
  }
  sycl::queue q{nd_test::gpu()};
  auto* ep = sycl::malloc_device<std::uint32_t>(entry_ptr.size(), q);
  auto* cs = sycl::malloc_device<std::uint32_t>(std::max<std::size_t>(cols.size(), 1), q);
  auto* rp = sycl::malloc_device<std::uint32_t>(row_ptr.size(), q);
  auto* count = sycl::malloc_shared<std::uint32_t>(rows, q);
  q.copy(entry_ptr.data(), ep, entry_ptr.size());
  if (!cols.empty()) q.copy(cols.data(), cs, cols.size());
  q.copy(row_ptr.data(), rp, row_ptr.size());
  q.wait();  // the queue is out of order: every copy must be done, not just the last

  q.parallel_for(sycl::nd_range<2>({rows, R}, {1, R}), vx::kernel([=](sycl::nd_item<2> it) {
     vx::slm_init<D * 4>();
     const std::size_t r = it.get_group(0);
     const auto t = static_cast<std::uint32_t>(it.get_local_id(1));
     for (std::uint32_t w = t * SG; w < D; w += R * SG) vx::slm_block_store<std::uint32_t, SG>(w * 4, 0u);
     vx::barrier(it);
     vx::simd<std::uint32_t, SG> acc;
     for (std::uint32_t lo = 0; lo < ncols; lo += W) {
       const std::uint32_t hi = std::min(ncols, lo + W);
       for (std::uint32_t e = rp[r] + t; e < rp[r + 1]; e += R) {
         for (std::uint32_t j = ep[e]; j < ep[e + 1]; j += SG) {
           const vx::simd<std::uint32_t, SG> pos(j, 1u);
           const auto in_row = pos < ep[e + 1];
           const auto c = vx::gather(cs, pos * 4u, in_row);
           const auto mark = in_row & (c >= lo) & (c < hi);
           if (vx::any(mark)) vx::slm_atomic_or<SG>((c >> 3u) & (4u * D - 4u), vx::simd<std::uint32_t, SG>(1u) << (c & 31u), mark);
         }
       }
       vx::barrier(it);
       for (std::uint32_t w = t * SG; w < D; w += R * SG) {
         const auto words = vx::slm_block_load<std::uint32_t, SG>(w * 4);
         if (vx::any(words != 0u)) {
           acc += vx::popcount(words);
           vx::slm_block_store<std::uint32_t, SG>(w * 4, 0u);
         }
       }
       vx::barrier(it);
     }
     vx::slm_store<std::uint32_t>(t * 4, vx::reduce_add(acc));
     vx::barrier(it);
     if (t == 0) count[r] = vx::reduce_add(vx::slm_block_load<std::uint32_t, R>(0));
   })).wait_and_throw();
  for (std::size_t r = 0; r < rows; ++r) EXPECT_EQ(count[r], ref[r]) << "row " << r;
  for (void* p : {static_cast<void*>(ep), static_cast<void*>(cs), static_cast<void*>(rp), static_cast<void*>(count)})
    sycl::free(p, q);
}

// Every group has its own shared local memory, whatever ran on the worker before: each thread
// stores its element, the barrier orders the stores, each thread reads its neighbour's element and
// thread 0 reads them all with one block load. 32- and 64-bit elements; the second launch declares
// another size, which is no conflict with the first.
template <typename U>
void check_per_group_memory(sycl::queue& q, std::uint32_t* bad) {
  constexpr std::uint32_t threads = 64, groups = 40;
  q.parallel_for(sycl::nd_range<1>(threads * groups, threads), vx::kernel([=](sycl::nd_item<1> it) {
     vx::slm_init(threads * sizeof(U));
     const auto l = static_cast<std::uint32_t>(it.get_local_id(0));
     const U g = static_cast<U>(it.get_group(0));
     vx::slm_store<U>(l * sizeof(U), g * 1000 + l);
     vx::barrier(it);
     const std::uint32_t n = (l + 1) % threads;
     bool ok = vx::slm_load<U>(n * sizeof(U)) == g * 1000 + n;
     if (l == 0) ok &= vx::all(vx::slm_block_load<U, threads>(0) == vx::simd<U, threads>(g * 1000, 1));
     if (!ok) sycl::atomic_ref<std::uint32_t, sycl::memory_order::relaxed, sycl::memory_scope::device>(*bad) += 1;
   })).wait_and_throw();
}

TEST_P(VexaGroup, SharedLocalMemoryIsPerGroup) {
  sycl::queue q{nd_test::gpu()};
  auto* bad = sycl::malloc_shared<std::uint32_t>(1, q);
  *bad = 0;
  check_per_group_memory<std::uint32_t>(q, bad);
  check_per_group_memory<double>(q, bad);
  EXPECT_EQ(*bad, 0u);
  sycl::free(bad, q);
}

// Faults of explicit-SIMD kernels reach the queue as asynchronous errc::kernel errors.
TEST(VexaGroupFaults, MisuseIsReportedNotHung) {
  nd_test::error_queue eq{nd_test::gpu({.local_mem = 4096})};
  sycl::queue& q = eq.q;
  const sycl::nd_range<1> r(256, 64);
  struct misuse {
    const char* what;
    std::function<void()> launch;
  };
  const std::vector<misuse> cases{
      {"more than the device's local memory",
       [&] { q.parallel_for(r, vx::kernel([](sycl::nd_item<1>) { vx::slm_init<8192>(); })); }},
      {"use before the declaration",
       [&] { q.parallel_for(r, vx::kernel([](sycl::nd_item<1>) { (void)vx::slm_load<std::uint32_t>(0); })); }},
      {"access past the declared size",
       [&] { q.parallel_for(r, vx::kernel([](sycl::nd_item<1>) {
               vx::slm_init<256>();
               vx::slm_block_store<double, 4>(240, 1.0);
             })); }},
      {"two sizes in one group",
       [&] { q.parallel_for(r, vx::kernel([](sycl::nd_item<1> it) { vx::slm_init(it.get_local_id(0) == 5 ? 128 : 256); })); }},
      {"unaligned atomic",
       [&] { q.parallel_for(r, vx::kernel([](sycl::nd_item<1>) {
               vx::slm_init<64>();
               (void)vx::slm_atomic_inc<1>(vx::offsets<1>(2u));
             })); }},
      {"shared local memory in a range kernel",
       [&] { q.parallel_for(sycl::range<1>(4), vx::kernel([](sycl::item<1>) { vx::slm_init<64>(); })); }},
      {"threads at different barriers",
       [&] { q.parallel_for(r, vx::kernel([](sycl::nd_item<1> it) {
               if (it.get_local_id(0) % 2) vx::barrier(it);
               else vx::barrier(it);
             })); }},
      {"a thread leaves while others wait",
       [&] { q.parallel_for(r, vx::kernel([](sycl::nd_item<1> it) {
               if (it.get_local_id(0) != 3) vx::barrier(it);
             })); }},
  };
  for (const misuse& m : cases) {
    m.launch();
    const auto codes = eq.drain();
    ASSERT_FALSE(codes.empty()) << m.what;
    EXPECT_EQ(codes[0], sycl::errc::kernel) << m.what;
  }
}

}  // namespace
