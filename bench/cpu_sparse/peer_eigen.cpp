// Eigen 3 (with OpenMP: its row-major sparse times dense products run in parallel) over a view of
// our CSR arrays: Eigen's own format is the same, so it needs no copy.
#include "peers.hpp"

#include <Eigen/Dense>
#include <Eigen/Sparse>

#include <optional>

namespace qsb {

namespace {

using sparse_t = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
using view_t = Eigen::Map<const sparse_t>;
template <int Order> using dense_t = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Order>;

class eigen_peer final : public peer {
 public:
  const char* name() const override { return "eigen"; }
  bool load(const csr& a, bool) override {
    if (a.base != 0) return false;
    a_.emplace(a.rows, a.cols, a.nnz(), a.row_ptr.data(), a.col.data(), a.val.data());
    return true;
  }
  void unload() override {
    a_.reset();
    sp2m_release();
  }
  bool mv(int op, const double* x, double* y) override {
    const auto& a = *a_;
    if (op == 10) {
      Eigen::Map<Eigen::VectorXd>(y, a.rows()).noalias() = a * Eigen::Map<const Eigen::VectorXd>(x, a.cols());
    } else {
      Eigen::Map<Eigen::VectorXd>(y, a.cols()).noalias() =
          a.transpose() * Eigen::Map<const Eigen::VectorXd>(x, a.rows());
    }
    return true;
  }
  bool mm(bool row_major, int k, const double* B, double* C) override {
    if (row_major) return mm_in<Eigen::RowMajor>(k, B, C);
    return mm_in<Eigen::ColMajor>(k, B, C);
  }
  bool trsv(const double* x, double* y) override {
    Eigen::Map<Eigen::VectorXd> Y(y, a_->rows());
    Y = Eigen::Map<const Eigen::VectorXd>(x, a_->rows());
    a_->triangularView<Eigen::Lower>().solveInPlace(Y);
    return true;
  }
  bool trsm(bool row_major, int k, const double* B, double* C) override {
    if (row_major) return trsm_in<Eigen::RowMajor>(k, B, C);
    return trsm_in<Eigen::ColMajor>(k, B, C);
  }
  bool sp2m() override {
    c_ = (*a_) * (*a_);
    return true;
  }
  double sp2m_nnz() const override { return static_cast<double>(c_.nonZeros()); }
  bool sp2m_checksum(double& sum) const override {
    sum = 0;
    for (int r = 0; r < c_.outerSize(); ++r)
      for (sparse_t::InnerIterator it(c_, r); it; ++it) sum += it.value() * checksum_weight(r, it.col());
    return true;
  }
  void sp2m_release() override { c_ = sparse_t(); }

 private:
  template <int Order> bool mm_in(int k, const double* B, double* C) {
    Eigen::Map<dense_t<Order>>(C, a_->rows(), k).noalias() = (*a_) * Eigen::Map<const dense_t<Order>>(B, a_->cols(), k);
    return true;
  }
  template <int Order> bool trsm_in(int k, const double* B, double* C) {
    Eigen::Map<dense_t<Order>> X(C, a_->rows(), k);
    X = Eigen::Map<const dense_t<Order>>(B, a_->rows(), k);
    a_->triangularView<Eigen::Lower>().solveInPlace(X);
    return true;
  }
  std::optional<view_t> a_;
  sparse_t c_;
};

}  // namespace

std::unique_ptr<peer> make_eigen_peer() { return std::make_unique<eigen_peer>(); }

}  // namespace qsb
