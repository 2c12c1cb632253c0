// librsb: its own recursive sparse blocks copy of the matrix, multithreaded with OpenMP.
#include "peers.hpp"

#include <rsb.h>

#include <omp.h>

namespace qsb {

namespace {

class rsb_peer final : public peer {
 public:
  rsb_peer() {
    static const bool ready = [] {
      if (rsb_lib_init(RSB_NULL_INIT_OPTIONS) != RSB_ERR_NO_ERROR) return false;
      const rsb_int_t threads = omp_get_max_threads();
      rsb_lib_set_opt(RSB_IO_WANT_EXECUTING_THREADS, &threads);
      return true;
    }();
    ready_ = ready;
  }
  ~rsb_peer() override { unload(); }
  const char* name() const override { return "rsb"; }
  bool load(const csr& a, bool lower) override {
    unload();
    if (!ready_) return false;
    rsb_flags_t flags = RSB_FLAG_DEFAULT_RSB_MATRIX_FLAGS | RSB_FLAG_SORTED_INPUT;
    if (lower) flags |= RSB_FLAG_LOWER_TRIANGULAR;
    if (a.base == 1) flags |= RSB_FLAG_FORTRAN_INDICES_INTERFACE;
    rsb_err_t err = RSB_ERR_NO_ERROR;
    m_ = rsb_mtx_alloc_from_csr_const(a.val.data(), a.row_ptr.data(), a.col.data(), a.nnz(),
                                      RSB_NUMERICAL_TYPE_DOUBLE, a.rows, a.cols, RSB_DEFAULT_ROW_BLOCKING,
                                      RSB_DEFAULT_COL_BLOCKING, flags, &err);
    if (err != RSB_ERR_NO_ERROR && m_) unload();
    rows_ = a.rows;
    cols_ = a.cols;
    return m_ != nullptr;
  }
  void unload() override {
    if (m_) rsb_mtx_free(m_);
    m_ = nullptr;
  }
  bool mv(int op, const double* x, double* y) override {
    const rsb_trans_t t = op == 10 ? RSB_TRANSPOSITION_N : op == 11 ? RSB_TRANSPOSITION_T : RSB_TRANSPOSITION_C;
    return rsb_spmv(t, &one_, m_, x, 1, &zero_, y, 1) == RSB_ERR_NO_ERROR;
  }
  bool mm(bool row_major, int k, const double* B, double* C) override {
    return rsb_spmm(RSB_TRANSPOSITION_N, &one_, m_, k, order(row_major), B, row_major ? k : cols_, &zero_, C,
                    row_major ? k : rows_) == RSB_ERR_NO_ERROR;
  }
  bool trsv(const double* x, double* y) override {
    return rsb_spsv(RSB_TRANSPOSITION_N, &one_, m_, x, 1, y, 1) == RSB_ERR_NO_ERROR;
  }
  bool trsm(bool row_major, int k, const double* B, double* C) override {
    // rsb_spsm with row-major operands returns wrong solutions in librsb 1.3.0.2 (Debian 12):
    // solve each right-hand side as a strided vector instead, which is correct.
    if (row_major) {
      for (int j = 0; j < k; ++j)
        if (rsb_spsv(RSB_TRANSPOSITION_N, &one_, m_, B + j, k, C + j, k) != RSB_ERR_NO_ERROR) return false;
      return true;
    }
    return rsb_spsm(RSB_TRANSPOSITION_N, &one_, m_, k, order(row_major), &zero_, B, row_major ? k : rows_, C,
                    row_major ? k : rows_) == RSB_ERR_NO_ERROR;
  }

 private:
  static rsb_flags_t order(bool row_major) {
    return row_major ? RSB_FLAG_WANT_ROW_MAJOR_ORDER : RSB_FLAG_WANT_COLUMN_MAJOR_ORDER;
  }
  bool ready_ = false;
  rsb_mtx_t* m_ = nullptr;
  rsb_coo_idx_t rows_ = 0, cols_ = 0;
  const double one_ = 1, zero_ = 0;
};

}  // namespace

std::unique_ptr<peer> make_rsb_peer() { return std::make_unique<rsb_peer>(); }

}  // namespace qsb
