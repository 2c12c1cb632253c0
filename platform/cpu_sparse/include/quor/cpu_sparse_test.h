/* Test hooks of the CPU sparse library: failing allocations, forced statuses and a log of calls.
 * For tests only; every hook is process-wide and safe to call from any thread.
 *
 * Routines are named by their C names, e.g. "quor_sparse_d_mv_i4" or "quor_serv_malloc". */
#ifndef QUOR_CPU_SPARSE_TEST_H
#define QUOR_CPU_SPARSE_TEST_H

#include <quor/cpu_sparse.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clears every hook, count and recorded call. */
void quor_test_reset(void);

/* The next n calls of quor_serv_malloc (the library's own included) return null. n <= 0 disarms. */
void quor_test_fail_mallocs(int64_t n);
/* Failures still armed. */
int64_t quor_test_mallocs_left_to_fail(void);

/* The next call of the named routine returns `status` at once, doing nothing else (its output
 * arguments are left untouched). A later call for the same routine replaces the earlier one. */
void quor_test_force_status(const char* routine, sparse_status_t status);

/* Calls of the named routine since the last reset (counted always). */
int64_t quor_test_call_count(const char* routine);

/* While on, every call records its integer and pointer arguments, in the order of its signature;
 * value arguments (alpha, beta) are not recorded, and a descriptor is recorded as one number,
 * type * 10000 + mode * 100 + (diag - 50). */
void quor_test_record_args(int on);
/* Copies up to max_args arguments of the index-th recorded call (0 = the first since recording
 * started) of the routine into args and returns how many that routine records; -1 if no such call. */
int quor_test_call_args(const char* routine, int64_t index, int64_t* args, int max_args);

/* Products with op 11/12 on matrices whose rows spread over many columns use per-thread buffers
 * up to a memory budget, and the transposed structure beyond it. bytes >= 0 sets the budget (0:
 * always the transposed structure), bytes < 0 restores the default. */
void quor_test_set_scatter_budget(int64_t bytes);

#ifdef __cplusplus
}
#endif
#endif
