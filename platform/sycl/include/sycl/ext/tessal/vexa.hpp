#pragma once
// vexa: explicit-SIMD kernels for the host SYCL runtime.
//
// In an explicit-SIMD kernel every work-item is one hardware thread that works on whole register
// vectors rather than on one lane; the kernel runs with sub-group size 1. Library code includes
// this header explicitly (sycl.hpp does not), and everything lives in sycl::ext::tessal::vexa.
//
// Marking a kernel (kernel.hpp)
//   cgh.parallel_for<class my_kernel>(sycl::nd_range<1>{global, local}, vexa::kernel([=](sycl::nd_item<1> it) {
//     ...
//   }));
//   vexa::kernel(f) wraps a lambda or a named function object; the wrapper is plain C++ and stays in
//   the code. The runtime runs such a kernel with sub-group size 1 over a range or an nd_range;
//   its work-groups hold up to the device's max_work_group_size threads, which meet at barriers.
//
// Register vectors (simd.hpp, mask.hpp, view.hpp, ops.hpp)
//   simd<T, N>          N lanes of T (T arithmetic; the kernels use float, double and 32- and 64-bit
//                       integers), N up to 2048. simd<T, N>(x) broadcasts, simd<T, N>(base, step) is
//                       the linear sequence; lanes are zero by default.
//   v[i]                lane i, read and write, i a run-time value (checked).
//   v.lookup(idx)       the lanes idx[0], idx[1], ... : an indexed read of a table held in a vector.
//   v.select<C, S>(o)   C lanes, S apart, from lane o: a view that reads and writes in place.
//   v.as_matrix<R, C>() the lanes as a row-major R x C block: row(r), column(c), (r, c), block<BR, BC>(r0, c0).
//   + - * / % & | ^ << >> ~ and unary -, lane-wise; a scalar operand is broadcast.
//   == != < <= > >=     lane-wise, giving a simd_mask<N>; masks combine with & | ^ !.
//   blend(m, a, b), v.merge(other, m)      masked choice of lanes.
//   convert<U>(v)       value conversion per lane; reinterpret<U>(v) the same bits as lanes of U.
//   reduce_add(v), reduce(v, op)           horizontal reduction by halving (lane k with lane k + n/2,
//                       n = N/2, N/4, ..., 1): a fixed order, and so a fixed rounding.
//   popcount(v), min(a, b), max(a, b)
//   pack(m)             the mask as bits (lane i in bit i); find_first_set(bits), first_set(m),
//                       any(m), all(m), none(m), count(m).
//
// Global memory (memory.hpp: pointers; surface.hpp: one-dimensional buffer accessors)
//   block_load<T, N>(p | acc, off) and block_store: N consecutive elements at element alignment;
//   masked block_load with a pass-through vector or with zero in the inactive lanes.
//   gather<T, N, G>(base | acc, offsets [, mask [, pass_thru]]) and scatter: lane k at the 32-bit
//   unsigned byte offset offsets[k] (added unsigned, so 2^31 and above lie past the base), G
//   consecutive elements per lane. One lane of one 32-bit word is gather<std::uint32_t, 1>.
//   prefetch<T, N>(p | acc [, offsets, mask]): contiguous and gather forms; they do nothing.
//   Inactive lanes never touch memory. Cache hints (cache_hint, first and last level) are
//   template arguments and change nothing on the host. Surface offsets count bytes from the start
//   of the buffer; an access outside the accessor's region is a kernel fault.
//
// Shared local memory and synchronisation (slm.hpp)
//   slm_init<Bytes>()   declares the work-group's shared local memory in the kernel body.
//   slm_block_load / slm_block_store / slm_load / slm_store: 32- and 64-bit elements at byte offsets.
//   slm_atomic_inc(offsets, mask), slm_atomic_or(offsets, bits, mask): masked atomics on 32-bit
//   words, returning the old values.
//   slm_fence(), barrier(nd_item) (work-group barrier that orders local and global memory),
//   schedule_barrier() (a compiler scheduling barrier; does nothing here).
//
// Faults of a kernel (a lane, view, surface or local-memory access out of range) raise
// sycl::exception with errc::kernel, which reaches the queue as an asynchronous error.
#include "vexa/kernel.hpp"
#include "vexa/simd.hpp"
#include "vexa/ops.hpp"
#include "vexa/memory.hpp"
#include "vexa/surface.hpp"
#include "vexa/slm.hpp"
