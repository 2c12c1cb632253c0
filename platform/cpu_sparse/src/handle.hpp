// The matrix handle of the CPU sparse library and what every entry point shares: the status codes,
// type tags, owned arrays, argument checks, the test-hook entry and the bounded OpenMP team.
#pragma once

#include <quor/cpu_sparse.h>

#include <atomic>
#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include <omp.h>

namespace quor::cpu {

// ---- statuses -------------------------------------------------------------------------------

enum Status : sparse_status_t {
  ok = SPARSE_STATUS_SUCCESS,
  not_initialized = SPARSE_STATUS_NOT_INITIALIZED,
  alloc_failed = SPARSE_STATUS_ALLOC_FAILED,
  invalid_value = SPARSE_STATUS_INVALID_VALUE,
  execution_failed = SPARSE_STATUS_EXECUTION_FAILED,
  internal_error = SPARSE_STATUS_INTERNAL_ERROR,
  not_supported = SPARSE_STATUS_NOT_SUPPORTED,
};

// Runs f() (returning a status) and turns any exception into a status: nothing leaves C linkage.
template <class F>
sparse_status_t guarded(F&& f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return alloc_failed;
  } catch (...) {
    return internal_error;
  }
}

// ---- type tags ------------------------------------------------------------------------------

enum class Format : uint8_t { csr = 1, coo = 4 };
enum class ValueType : uint8_t { none = 0, s, d, c, z };  // none: structure only
enum class IndexWidth : uint8_t { i4 = 4, i8 = 8 };

template <class T> struct value_tag;
template <> struct value_tag<float> { static constexpr ValueType v = ValueType::s; };
template <> struct value_tag<double> { static constexpr ValueType v = ValueType::d; };
template <> struct value_tag<std::complex<float>> { static constexpr ValueType v = ValueType::c; };
template <> struct value_tag<std::complex<double>> { static constexpr ValueType v = ValueType::z; };
template <class T> inline constexpr ValueType value_type_of = value_tag<T>::v;

template <class I> inline constexpr IndexWidth index_width_of =
    sizeof(I) == 4 ? IndexWidth::i4 : IndexWidth::i8;

inline size_t value_size(ValueType v) {
  switch (v) {
    case ValueType::s: return 4;
    case ValueType::d: return 8;
    case ValueType::c: return 8;
    case ValueType::z: return 16;
    default: return 0;
  }
}

template <class T> struct is_complex : std::false_type {};
template <class R> struct is_complex<std::complex<R>> : std::true_type {};
template <class T> inline constexpr bool is_complex_v = is_complex<T>::value;

template <class T> inline T conj_if(T v, bool c) {
  if constexpr (is_complex_v<T>) return c ? std::conj(v) : v;
  else return v;
}

// Whether op conjugates values of type T: op 12 on complex values (on real ones it is op 11).
template <class T> inline bool conjugates(int op) { return is_complex_v<T> && op == cpu_op_conjugate_transpose; }

// ---- memory from the service allocator --------------------------------------------------------

struct ServFree {
  void operator()(void* p) const noexcept { quor_serv_free(p); }
};
// An array owned by the library; its elements are left uninitialised.
template <class X> using owned = std::unique_ptr<X[], ServFree>;

// n elements aligned to 64 bytes; null on failure. Zero elements still give a (non-null) block.
template <class X> owned<X> alloc_array(int64_t n) {
  static_assert(std::is_trivially_destructible_v<X>);
  size_t bytes = n > 0 ? size_t(n) * sizeof(X) : 1;
  return owned<X>(static_cast<X*>(quor_serv_malloc(bytes, 64)));
}

// Objects from the service allocator (so that allocation-failure tests reach them).
struct ServDelete {
  template <class X> void operator()(X* p) const noexcept {
    if (p) {
      p->~X();
      quor_serv_free(p);
    }
  }
};
template <class X> using serv_ptr = std::unique_ptr<X, ServDelete>;
template <class X, class... A> serv_ptr<X> serv_new(A&&... a) {
  void* p = quor_serv_malloc(sizeof(X), int(alignof(X) > 64 ? alignof(X) : 64));
  if (!p) return nullptr;
  try {
    return serv_ptr<X>(new (p) X(std::forward<A>(a)...));
  } catch (...) {
    quor_serv_free(p);
    throw;
  }
}

// ---- derived state --------------------------------------------------------------------------

// Anything the library derives from a handle's structure (never from its values, which the
// caller may change): transposed structures, row views of COO data, level sets, product state.
struct Derived {
  virtual ~Derived() = default;
};
using DerivedPtr = serv_ptr<Derived>;

struct Hint {
  enum Kind : int8_t { mv, sv, sm } kind;
  int op;
  cpu_matrix_descr descr;
  int layout;
  int64_t columns;
  int64_t calls;
};

}  // namespace quor::cpu

// ---- the handle -----------------------------------------------------------------------------

struct sparse_matrix {
  using Format = quor::cpu::Format;
  using ValueType = quor::cpu::ValueType;
  using IndexWidth = quor::cpu::IndexWidth;

  Format format = Format::csr;
  IndexWidth width = IndexWidth::i4;
  ValueType vtype = ValueType::none;
  int base = 0;
  int64_t rows = 0, cols = 0;
  int64_t nnz = 0;  // COO: the count given; CSR: rows_end[rows-1] - rows_start[0] when rows > 0

  // The arrays the handle reads (I = int32_t or int64_t by `width`, values by `vtype`). They are
  // the caller's, or point into the owned blocks below (sp2m products).
  void* rows_start = nullptr;  // CSR
  void* rows_end = nullptr;    // CSR
  void* row_indx = nullptr;    // COO
  void* col_indx = nullptr;
  void* values = nullptr;      // null for a structure-only matrix
  quor::cpu::owned<unsigned char> own_ptr, own_idx, own_val;

  static constexpr int max_hints = 16;
  quor::cpu::Hint hints[max_hints];
  int nhints = 0;

  // Derived state, built by optimize or on first use and dropped by invalidate(). Readers that may
  // run at once take `lock` to build or fetch a slot; the slot's object is never changed after.
  std::mutex lock;
  quor::cpu::DerivedPtr row_view;      // COO: rows in order (pointers, columns, positions)
  quor::cpu::DerivedPtr transposed;    // op 11/12 products: the transposed structure
  quor::cpu::DerivedPtr scatter_plan;  // op 11/12 products: per-chunk column ranges
  quor::cpu::DerivedPtr solve[4];      // triangular solves: [lower/upper * 2 + transposed]
  quor::cpu::DerivedPtr product;       // sp2m: state kept between the stages (output handles)

  // Drops everything derived from the structure (after do_order, for example).
  void invalidate() {
    row_view.reset();
    transposed.reset();
    scatter_plan.reset();
    for (auto& s : solve) s.reset();
  }

  template <class I> I* start() const { return static_cast<I*>(rows_start); }
  template <class I> I* end() const { return static_cast<I*>(rows_end); }
  template <class I> I* rowi() const { return static_cast<I*>(row_indx); }
  template <class I> I* coli() const { return static_cast<I*>(col_indx); }
  template <class T> T* vals() const { return static_cast<T*>(values); }
};

namespace quor::cpu {

// Builds the derived object of `slot` once (under the handle's lock) and returns it; null when the
// build returned null (allocation failure). build() returns a serv_ptr<D>.
template <class D, class Build>
D* lazy(sparse_matrix& A, DerivedPtr& slot, Build&& build) {
  std::lock_guard<std::mutex> g(A.lock);
  if (!slot) {
    serv_ptr<D> d = build();
    slot = DerivedPtr(d.release());
  }
  return static_cast<D*>(slot.get());
}

// Prepares a triangular solve for a set_sv_hint or set_sm_hint (level sets); called by optimize.
// Defined with the solves; a weak default that prepares nothing stands in until then.
sparse_status_t prepare_solve(sparse_matrix& A, const Hint& h);

// New handle from the service allocator; null on failure.
inline sparse_matrix* new_handle() {
  void* p = quor_serv_malloc(sizeof(sparse_matrix), 64);
  return p ? new (p) sparse_matrix() : nullptr;
}
inline void delete_handle(sparse_matrix* A) {
  if (A) {
    A->~sparse_matrix();
    quor_serv_free(A);
  }
}

// ---- argument checks --------------------------------------------------------------------------

inline bool valid_op(int op) { return op >= cpu_op_non_transpose && op <= cpu_op_conjugate_transpose; }
inline bool valid_layout(int l) { return l == cpu_layout_row_major || l == cpu_layout_column_major; }
inline bool valid_base(int b) { return b == cpu_index_base_zero || b == cpu_index_base_one; }
inline bool valid_stage(int s) {
  return s == cpu_stage_full_product || s == cpu_stage_count || s == cpu_stage_finalize ||
         s == cpu_stage_finalize_structure;
}

// General: mode and diag are not read. Triangular: mode lower/upper and diag unit/non-unit, else
// invalid. The other known types are not supported; unknown ones are invalid.
inline sparse_status_t check_descr(cpu_matrix_descr d) {
  switch (d.type) {
    case cpu_matrix_general: return ok;
    case cpu_matrix_triangular:
      if (d.mode != cpu_fill_lower && d.mode != cpu_fill_upper) return invalid_value;
      if (d.diag != cpu_diag_non_unit && d.diag != cpu_diag_unit) return invalid_value;
      return ok;
    case cpu_matrix_symmetric: case cpu_matrix_hermitian: case cpu_matrix_diagonal:
    case cpu_matrix_block_triangular: case cpu_matrix_block_diagonal:
      return not_supported;
    default: return invalid_value;
  }
}

// Triangular descriptors only (solves): general gives not_supported.
inline sparse_status_t check_tri_descr(cpu_matrix_descr d) {
  sparse_status_t s = check_descr(d);
  if (s == ok && d.type != cpu_matrix_triangular) return not_supported;
  return s;
}

// A handle used by a routine of width I (and value type T, unless T is void): null gives
// not_initialized, a handle of another width or value type invalid_value.
template <class T, class I>
sparse_status_t check_handle(const sparse_matrix* A) {
  if (!A) return not_initialized;
  if (A->width != index_width_of<I>) return invalid_value;
  if constexpr (!std::is_void_v<T>) {
    if (A->vtype != value_type_of<T>) return invalid_value;
    if (!A->values && A->nnz > 0) return not_initialized;  // structure only: no numeric work
  }
  return ok;
}

// Dense operand of `rows` x `columns` in `layout` with leading dimension ld: ld must cover a row
// (row-major) or a column (column-major); at least 1.
inline bool ld_ok(int layout, int64_t rows, int64_t columns, int64_t ld) {
  int64_t need = layout == cpu_layout_row_major ? columns : rows;
  return ld >= (need > 1 ? need : 1);
}

// Row count and column count of op(A).
inline int64_t op_rows(const sparse_matrix& A, int op) { return op == cpu_op_non_transpose ? A.rows : A.cols; }
inline int64_t op_cols(const sparse_matrix& A, int op) { return op == cpu_op_non_transpose ? A.cols : A.rows; }

// ---- test hooks -----------------------------------------------------------------------------

namespace hooks {
// Id of a routine name (registered on first use; stable for the process).
int routine_id(const char* name) noexcept;
inline constexpr int max_routines = 512;
// Calls per routine id, and whether any status is forced or recording is on (hooks.cpp).
extern std::atomic<int64_t> counts[max_routines];
extern std::atomic<bool> armed;
// Records the arguments if recording is on and returns the status forced on this routine, or -1
// to run normally; called only while armed.
sparse_status_t enter_armed(int id, std::initializer_list<int64_t> args) noexcept;
// Counts the call; a forced status or recording is looked at only while armed, so that the usual
// call costs one count and one load. The arguments are made only then.
#define QS_HOOK_(id, ...)                                                                      \
  (::quor::cpu::hooks::counts[id].fetch_add(1, std::memory_order_relaxed),                     \
   __builtin_expect(::quor::cpu::hooks::armed.load(std::memory_order_acquire), 0)              \
       ? ::quor::cpu::hooks::enter_armed(id, {__VA_ARGS__})                                    \
       : sparse_status_t(-1))

// The scatter budget a test set, or -1.
int64_t scatter_budget() noexcept;

inline int64_t arg(const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); }
template <class X> requires std::is_integral_v<X> inline int64_t arg(X v) { return int64_t(v); }
inline int64_t arg(cpu_matrix_descr d) { return int64_t(d.type) * 10000 + d.mode * 100 + (d.diag - 50); }
}  // namespace hooks

// First statement of every entry point: QS_ENTER("quor_sparse_d_mv_i4", op, A, ...). A forced
// status returns at once.
#define QS_ENTER(name, ...)                                                                    \
  do {                                                                                         \
    static const int qs_id_ = ::quor::cpu::hooks::routine_id(name);                            \
    const sparse_status_t qs_forced_ = QS_HOOK_(qs_id_, QS_ARGS_(__VA_ARGS__));               \
    if (qs_forced_ >= 0) return qs_forced_;                                                    \
  } while (0)
#define QS_A_(x) ::quor::cpu::hooks::arg(x)
#define QS_ARGS_(...) QS_MAP_(QS_A_, __VA_ARGS__)
// A small argument map, up to 12 arguments.
#define QS_MAP_(f, ...) QS_MAPN_(__VA_ARGS__, QS_M12_, QS_M11_, QS_M10_, QS_M9_, QS_M8_, QS_M7_, \
    QS_M6_, QS_M5_, QS_M4_, QS_M3_, QS_M2_, QS_M1_)(f, __VA_ARGS__)
#define QS_MAPN_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, N, ...) N
#define QS_M1_(f, a) f(a)
#define QS_M2_(f, a, ...) f(a), QS_M1_(f, __VA_ARGS__)
#define QS_M3_(f, a, ...) f(a), QS_M2_(f, __VA_ARGS__)
#define QS_M4_(f, a, ...) f(a), QS_M3_(f, __VA_ARGS__)
#define QS_M5_(f, a, ...) f(a), QS_M4_(f, __VA_ARGS__)
#define QS_M6_(f, a, ...) f(a), QS_M5_(f, __VA_ARGS__)
#define QS_M7_(f, a, ...) f(a), QS_M6_(f, __VA_ARGS__)
#define QS_M8_(f, a, ...) f(a), QS_M7_(f, __VA_ARGS__)
#define QS_M9_(f, a, ...) f(a), QS_M8_(f, __VA_ARGS__)
#define QS_M10_(f, a, ...) f(a), QS_M9_(f, __VA_ARGS__)
#define QS_M11_(f, a, ...) f(a), QS_M10_(f, __VA_ARGS__)
#define QS_M12_(f, a, ...) f(a), QS_M11_(f, __VA_ARGS__)

// ---- bounded OpenMP teams -------------------------------------------------------------------

// While alive, counts its thread among the library's active callers; threads() is the share of
// omp_get_max_threads() this caller may use, so that concurrent callers do not oversubscribe.
class Team {
 public:
  Team() noexcept;
  // A team sized for `work` units (threads() == threads_for(work)): work below one thread's share
  // runs on the caller's thread alone and skips the count, which costs more than such a call.
  explicit Team(int64_t work) noexcept {
    if (work >= per_thread) join_for(work);  // else one thread: n_ stays 1
  }
  ~Team() {
    if (joined_) leave();
  }
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;
  int threads() const { return n_; }
  // Threads worth using for `work` units of streaming work (a unit is about one non-zero).
  int threads_for(int64_t work) const {
    int64_t t = work / per_thread;
    return t < 1 ? 1 : (t < n_ ? int(t) : n_);
  }
  static constexpr int64_t per_thread = 16384;  // well above the cost of waking a thread

 private:
  void join() noexcept;
  void join_for(int64_t work) noexcept;
  void leave() noexcept;
  int n_ = 1;
  bool joined_ = false;
};

// Runs body(t) for each thread t of a team of nt. One thread runs it in place, as a parallel
// region costs more than a small problem; inside the caller's own parallel region a team of one
// is still made, so that worksharing loops in body bind to it and not to the caller's team.
template <class F>
void on_team(int nt, F&& body) {
  if (nt <= 1 && !omp_in_parallel()) {
    body(0);
    return;
  }
#pragma omp parallel num_threads(nt < 1 ? 1 : nt)
  body(omp_get_thread_num());
}

// Entry-point instantiation helpers: QS_FOR_TYPES(M, i, I) expands M(t, T, i, I) for s, d, c, z.
#define QS_FOR_TYPES(M, i, I)          \
  M(s, float, i, I)                    \
  M(d, double, i, I)                   \
  M(c, std::complex<float>, i, I)      \
  M(z, std::complex<double>, i, I)
#define QS_FOR_ALL(M) QS_FOR_TYPES(M, i4, int32_t) QS_FOR_TYPES(M, i8, int64_t)

}  // namespace quor::cpu
