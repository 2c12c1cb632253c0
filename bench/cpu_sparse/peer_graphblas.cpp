// SuiteSparse:GraphBLAS: GrB_mxm with the plus-times semiring over double, on its own CSR copy
// (64-bit indices), by-row storage like ours.
#include "peers.hpp"

extern "C" {
#include <GraphBLAS.h>
}

#include <omp.h>

#include <cstdlib>
#include <cstring>

namespace qsb {

namespace {

class graphblas_peer final : public peer {
 public:
  graphblas_peer() {
    static const bool ready = [] {
      if (GrB_init(GrB_NONBLOCKING) != GrB_SUCCESS) return false;
      GxB_Global_Option_set(GxB_GLOBAL_NTHREADS, omp_get_max_threads());
      return true;
    }();
    ready_ = ready;
  }
  ~graphblas_peer() override { unload(); }
  const char* name() const override { return "graphblas"; }
  bool load(const csr& a, bool lower) override {
    unload();
    if (!ready_ || lower) return false;
    const std::size_t rows = static_cast<std::size_t>(a.rows), nnz = static_cast<std::size_t>(a.nnz());
    // GraphBLAS takes ownership of malloc'd arrays.
    auto* p = static_cast<GrB_Index*>(std::malloc((rows + 1) * sizeof(GrB_Index)));
    auto* j = static_cast<GrB_Index*>(std::malloc(std::max<std::size_t>(nnz, 1) * sizeof(GrB_Index)));
    auto* x = static_cast<double*>(std::malloc(std::max<std::size_t>(nnz, 1) * sizeof(double)));
    if (!p || !j || !x) {
      std::free(p), std::free(j), std::free(x);
      return false;
    }
    const auto n = static_cast<std::int64_t>(nnz);
#pragma omp parallel for schedule(static)
    for (std::int64_t k = 0; k < n; ++k) {
      j[k] = static_cast<GrB_Index>(a.col[k] - a.base);
      x[k] = a.val[k];
    }
    for (std::size_t r = 0; r <= rows; ++r) p[r] = static_cast<GrB_Index>(a.row_ptr[r] - a.base);
    const GrB_Info info = GxB_Matrix_import_CSR(&a_, GrB_FP64, rows, static_cast<GrB_Index>(a.cols), &p, &j,
                                                reinterpret_cast<void**>(&x), (rows + 1) * sizeof(GrB_Index),
                                                std::max<std::size_t>(nnz, 1) * sizeof(GrB_Index),
                                                std::max<std::size_t>(nnz, 1) * sizeof(double), false, false, nullptr);
    if (info != GrB_SUCCESS) {
      std::free(p), std::free(j), std::free(x);
      a_ = nullptr;
      return false;
    }
    rows_ = rows;
    cols_ = static_cast<GrB_Index>(a.cols);
    return true;
  }
  void unload() override {
    sp2m_release();
    if (a_) GrB_Matrix_free(&a_);
    a_ = nullptr;
  }
  bool sp2m() override {
    if (GrB_Matrix_new(&c_, GrB_FP64, rows_, cols_) != GrB_SUCCESS) return false;
    if (GrB_mxm(c_, nullptr, nullptr, GrB_PLUS_TIMES_SEMIRING_FP64, a_, a_, nullptr) != GrB_SUCCESS) return false;
    return GrB_Matrix_wait(c_, GrB_MATERIALIZE) == GrB_SUCCESS;
  }
  double sp2m_nnz() const override {
    GrB_Index n = 0;
    if (!c_ || GrB_Matrix_nvals(&n, c_) != GrB_SUCCESS) return -1;
    return static_cast<double>(n);
  }
  void sp2m_release() override {
    if (c_) GrB_Matrix_free(&c_);
    c_ = nullptr;
  }

 private:
  bool ready_ = false;
  GrB_Matrix a_ = nullptr, c_ = nullptr;
  GrB_Index rows_ = 0, cols_ = 0;
};

}  // namespace

std::unique_ptr<peer> make_graphblas_peer() { return std::make_unique<graphblas_peer>(); }

}  // namespace qsb
