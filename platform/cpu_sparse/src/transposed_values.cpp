// The value copy of the transposed structure: made by optimize, checked against the caller's
// values at every product and copied again when they changed.
#include "rows.hpp"

#include <omp.h>

namespace quor::cpu {
namespace {

// Values are compared as bits (NaN equals itself), in words of the value's component size.
template <class T> using word_t = std::conditional_t<sizeof(T) % 8 == 0, uint64_t, uint32_t>;

template <class T>
bool same_values(const T* a, const unsigned char* b, int64_t n, int threads) {
  using W = word_t<T>;
  const int64_t words = n * int64_t(sizeof(T) / sizeof(W));
  const W* x = reinterpret_cast<const W*>(a);
  const W* y = reinterpret_cast<const W*>(b);
  W diff = 0;
  on_team(threads, [&](int) {
#pragma omp for schedule(static) reduction(| : diff)
    for (int64_t i = 0; i < words; ++i) diff |= x[i] ^ y[i];
  });
  return diff == 0;
}

template <class T, class I>
void copy_values(Transposed<I>& t, const T* val, int64_t nnz, int threads) {
  T* tv = reinterpret_cast<T*>(t.tval.get());
  std::memcpy(t.snap.get(), val, size_t(nnz) * sizeof(T));
  const I* perm = t.perm.get();
  on_team(threads, [&](int) {
#pragma omp for schedule(static)
    for (int64_t k = 0; k < nnz; ++k) tv[k] = val[perm[k]];
  });
}

template <class T, class I>
sparse_status_t make_values(sparse_matrix& A) {
  Rows<T, I> Tr;
  if (sparse_status_t s = transposed_of(A, Tr); s != ok) return s;
  auto* t = static_cast<Transposed<I>*>(A.transposed.get());
  std::unique_lock g(t->values_lock);
  if (t->tval) return ok;
  owned<unsigned char> tval = alloc_array<unsigned char>(A.nnz * int64_t(sizeof(T)));
  owned<unsigned char> snap = alloc_array<unsigned char>(A.nnz * int64_t(sizeof(T)));
  if (!tval || !snap) return alloc_failed;
  t->tval = std::move(tval);
  t->snap = std::move(snap);
  Team team;
  copy_values<T, I>(*t, A.vals<T>(), A.nnz, team.threads_for(A.nnz));
  return ok;
}

}  // namespace

template <class T, class I>
sparse_status_t transposed_values_of(sparse_matrix& A, Rows<T, I>& out, std::shared_lock<std::shared_mutex>& hold,
                                     int threads) {
  Transposed<I>* t;
  {
    std::lock_guard g(A.lock);
    t = static_cast<Transposed<I>*>(A.transposed.get());
  }
  if (!t) return not_supported;
  std::shared_lock r(t->values_lock);
  if (!t->tval) return not_supported;
  const T* val = A.vals<T>();
  if (!same_values(val, t->snap.get(), A.nnz, threads)) {
    r.unlock();
    {
      std::unique_lock w(t->values_lock);
      if (!same_values(val, t->snap.get(), A.nnz, threads)) copy_values<T, I>(*t, val, A.nnz, threads);
    }
    r.lock();
  }
  out.n = A.cols;
  out.ncols = A.rows;
  out.start = t->ptr.get();
  out.end = t->ptr.get() + 1;
  out.pbase = 0;
  out.idx = t->idx.get();
  out.ibase = 0;
  out.val = reinterpret_cast<const T*>(t->tval.get());
  out.perm = nullptr;
  out.nnz = A.nnz;
  hold = std::move(r);
  return ok;
}

template <class I>
sparse_status_t make_transposed_values(sparse_matrix& A) {
  switch (A.vtype) {
    case ValueType::s: return make_values<float, I>(A);
    case ValueType::d: return make_values<double, I>(A);
    case ValueType::c: return make_values<std::complex<float>, I>(A);
    case ValueType::z: return make_values<std::complex<double>, I>(A);
    default: return ok;  // structure only: nothing to copy
  }
}

#define QS_TV_INST(t, T, i, I)                                                                        \
  template sparse_status_t transposed_values_of<T, I>(sparse_matrix&, Rows<T, I>&,                    \
                                                      std::shared_lock<std::shared_mutex>&, int);
QS_FOR_ALL(QS_TV_INST)
template sparse_status_t make_transposed_values<int32_t>(sparse_matrix&);
template sparse_status_t make_transposed_values<int64_t>(sparse_matrix&);

}  // namespace quor::cpu
