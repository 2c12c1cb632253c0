// sp2m: the staged product C = op(A) * op(B) into a handle that owns its arrays. The count stage
// makes C with its row pointers; the finalize stages add the columns (and values) at those
// offsets, recomputing the rows, so that they can run in either order or alone.
#include "sp2m_kernels.hpp"

#include <limits>

namespace quor::cpu {
namespace {

// Marks a handle made by the count stage of a product.
struct ProductState : Derived {};

inline bool is_product(const sparse_matrix* C) { return C && C->product; }

// An operand as a row view without permutation: op(A), values conjugated for op 12, values in
// view order (copied when the view permutes or conjugates), or no values at all.
template <class T, class I>
struct Operand {
  Rows<T, I> R;
  owned<T> vals;
};

template <class T, class I>
sparse_status_t make_operand(sparse_matrix& A, int op, bool values, const Team& team, Operand<T, I>& o) {
  Rows<T, I>& R = o.R;
  if (sparse_status_t s = op == cpu_op_non_transpose ? rows_of(A, R) : transposed_of(A, R); s != ok)
    return s;
  const bool conj = conjugates<T>(op);
  if (values && (R.perm || conj)) {
    // Views with a permutation (COO rows, transposed) are compact: positions [0, end of last row).
    const int64_t total = R.n > 0 ? row_end(R, R.n - 1) : 0;
    o.vals = alloc_array<T>(total);
    if (!o.vals) return alloc_failed;
    T* v = o.vals.get();
    const T* src = R.val;
    const I* perm = R.perm;
    on_team(team.threads_for(total), [&](int) {
#pragma omp for schedule(static)
      for (int64_t k = 0; k < total; ++k) v[k] = conj_if(src[perm ? int64_t(perm[k]) : k], conj);
    });
    R.val = v;
  }
  if (!values) R.val = nullptr;
  R.perm = nullptr;
  return ok;
}

template <class I>
I* index_array(owned<unsigned char>& block, int64_t n) {
  block = alloc_array<unsigned char>(n * int64_t(sizeof(I)));
  return reinterpret_cast<I*>(block.get());
}

// Stages 90 and 91: a new product handle with row pointers (and, for 90, everything else).
template <class T, class I>
sparse_status_t start_product(const Operand<T, I>& a, const Operand<T, I>& b, const row_chunks& rc,
                              int base, ValueType vt, bool full, sparse_matrix*& out) {
  const int64_t m = a.R.n;
  std::unique_ptr<sparse_matrix, void (*)(sparse_matrix*)> h(new_handle(), delete_handle);
  if (!h) return alloc_failed;
  h->product = serv_new<ProductState>();
  if (!h->product) return alloc_failed;
  h->format = Format::csr;
  h->width = index_width_of<I>;
  h->vtype = vt;
  h->base = base;
  h->rows = m;
  h->cols = b.R.ncols;
  // A small product in one pass over the rows (the count pass costs as much as the product),
  // written straight into C's arrays sized for every term: below the limit, index overflow
  // cannot happen and the room left unused is small. The arrays share one block, as allocations
  // cost more than the arithmetic of such a product.
  constexpr int64_t once_limit = int64_t(1) << 15;
  const int64_t terms = rc.work[m] - m;
  if (full && rc.threads == 1 && rc.work[m] <= once_limit) {
    auto round = [](int64_t bytes) { return (bytes + 63) & ~int64_t(63); };
    const int64_t ptr_bytes = round((m + 1) * int64_t(sizeof(I)));
    const int64_t col_bytes = round(terms * int64_t(sizeof(I)));
    h->own_ptr = alloc_array<unsigned char>(ptr_bytes + col_bytes + terms * int64_t(sizeof(T)));
    if (!h->own_ptr) return alloc_failed;
    unsigned char* block = h->own_ptr.get();
    I* ptr = reinterpret_cast<I*>(block);
    I* c = reinterpret_cast<I*>(block + ptr_bytes);
    T* v = reinterpret_cast<T*>(block + ptr_bytes + col_bytes);
    h->rows_start = ptr;
    h->rows_end = ptr + 1;
    h->nnz = product_once(a.R, b.R, rc, I(base), ptr, c, v);
    h->col_indx = c;
    h->values = v;
    out = h.release();
    return ok;
  }
  I* ptr = index_array<I>(h->own_ptr, m + 1);
  if (!ptr) return alloc_failed;
  h->rows_start = ptr;
  h->rows_end = ptr + 1;
  {
    std::vector<int64_t> cnt(static_cast<size_t>(m));
    product_count(a.R, b.R, rc, cnt.data());
    int64_t acc = base;
    ptr[0] = I(base);
    for (int64_t i = 0; i < m; ++i) {
      acc += cnt[i];
      if (acc > int64_t(std::numeric_limits<I>::max())) return invalid_value;
      ptr[i + 1] = I(acc);
    }
    h->nnz = acc - base;
  }
  if (full) {
    I* col = index_array<I>(h->own_idx, h->nnz);
    if (!col) return alloc_failed;
    h->own_val = alloc_array<unsigned char>(h->nnz * int64_t(sizeof(T)));
    if (!h->own_val) return alloc_failed;
    T* val = reinterpret_cast<T*>(h->own_val.get());
    if (!product_fill(a.R, b.R, rc, ptr, I(base), col, val)) return internal_error;
    h->col_indx = col;
    h->values = val;
  }
  out = h.release();
  return ok;
}

// Stages 92 and 94 on a counted product: columns, and values when asked for.
template <class T, class I>
sparse_status_t finish_product(const Operand<T, I>& a, const Operand<T, I>& b, const row_chunks& rc,
                               bool values, sparse_matrix& C) {
  I* col = C.coli<I>();
  if (!col && !(col = index_array<I>(C.own_idx, C.nnz))) return alloc_failed;
  T* val = values ? C.vals<T>() : nullptr;
  if (values && !val) {
    C.own_val = alloc_array<unsigned char>(C.nnz * int64_t(sizeof(T)));
    if (!C.own_val) return alloc_failed;
    val = reinterpret_cast<T*>(C.own_val.get());
  }
  C.invalidate();  // anything derived from an earlier structure
  if (!product_fill(a.R, b.R, rc, C.start<I>(), I(C.base), col, val)) {
    // The operands changed since the count: the product is left without columns and values.
    C.col_indx = nullptr;
    C.values = nullptr;
    C.own_idx.reset();
    C.own_val.reset();
    return invalid_value;
  }
  C.col_indx = col;
  if (values) C.values = val;
  return ok;
}

template <class T, class I>
sparse_status_t product(int opA, sparse_matrix& A, int opB, sparse_matrix& B, int stage,
                        sparse_matrix** C) {
  const bool values = stage == cpu_stage_full_product || stage == cpu_stage_finalize;
  Team team;
  Operand<T, I> a, b;
  if (sparse_status_t s = make_operand(A, opA, values, team, a); s != ok) return s;
  if (sparse_status_t s = make_operand(B, opB, values, team, b); s != ok) return s;
  row_chunks rc;
  plan_rows(a.R, b.R, team, rc);
  if (stage == cpu_stage_finalize || stage == cpu_stage_finalize_structure)
    return finish_product(a, b, rc, values, **C);
  const int base = A.base == cpu_index_base_one && B.base == cpu_index_base_one ? 1 : 0;
  sparse_matrix* h = nullptr;
  sparse_status_t s = start_product(a, b, rc, base, A.vtype, stage == cpu_stage_full_product, h);
  if (s != ok) return s;
  // The product already in *C goes; a handle the caller made (or an operand) is not ours to free.
  if (is_product(*C) && *C != &A && *C != &B) delete_handle(*C);
  *C = h;
  return ok;
}

// Only general descriptors describe an operand of the product.
sparse_status_t check_operand_descr(cpu_matrix_descr d) {
  sparse_status_t s = check_descr(d);
  return s == ok && d.type != cpu_matrix_general ? not_supported : s;
}

template <class I>
sparse_status_t sp2m(int opA, cpu_matrix_descr descrA, sparse_matrix* A, int opB,
                     cpu_matrix_descr descrB, sparse_matrix* B, int stage, sparse_matrix** C) {
  if (!A || !B || !C) return not_initialized;
  if (!valid_op(opA) || !valid_op(opB) || !valid_stage(stage)) return invalid_value;
  if (sparse_status_t s = check_operand_descr(descrA); s != ok) return s;
  if (sparse_status_t s = check_operand_descr(descrB); s != ok) return s;
  if (A->width != index_width_of<I> || B->width != index_width_of<I>) return invalid_value;
  if (A->vtype != B->vtype) return invalid_value;
  if (op_cols(*A, opA) != op_rows(*B, opB)) return invalid_value;
  const bool values = stage == cpu_stage_full_product || stage == cpu_stage_finalize;
  if (values && ((!A->values && A->nnz > 0) || (!B->values && B->nnz > 0))) return not_initialized;
  if (stage == cpu_stage_finalize || stage == cpu_stage_finalize_structure) {
    const sparse_matrix* c = *C;
    if (!is_product(c) || !c->rows_start) return not_initialized;
    if (c->width != index_width_of<I> || c->vtype != A->vtype || c->rows != op_rows(*A, opA) ||
        c->cols != op_cols(*B, opB))
      return invalid_value;
  }
  switch (A->vtype) {
    case ValueType::s: return product<float, I>(opA, *A, opB, *B, stage, C);
    case ValueType::d: return product<double, I>(opA, *A, opB, *B, stage, C);
    case ValueType::c: return product<std::complex<float>, I>(opA, *A, opB, *B, stage, C);
    case ValueType::z: return product<std::complex<double>, I>(opA, *A, opB, *B, stage, C);
    default: return invalid_value;
  }
}

}  // namespace
}  // namespace quor::cpu

using namespace quor::cpu;

extern "C" sparse_status_t quor_sparse_sp2m_i4(int opA, cpu_matrix_descr descrA, sparse_matrix* A,
                                               int opB, cpu_matrix_descr descrB, sparse_matrix* B,
                                               int stage, sparse_matrix** C) {
  QS_ENTER("quor_sparse_sp2m_i4", opA, descrA, A, opB, descrB, B, stage, C);
  return guarded([&] { return sp2m<int32_t>(opA, descrA, A, opB, descrB, B, stage, C); });
}

extern "C" sparse_status_t quor_sparse_sp2m_i8(int opA, cpu_matrix_descr descrA, sparse_matrix* A,
                                               int opB, cpu_matrix_descr descrB, sparse_matrix* B,
                                               int stage, sparse_matrix** C) {
  QS_ENTER("quor_sparse_sp2m_i8", opA, descrA, A, opB, descrB, B, stage, C);
  return guarded([&] { return sp2m<int64_t>(opA, descrA, A, opB, descrB, B, stage, C); });
}
