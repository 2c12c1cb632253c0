// The libraries a user would otherwise pick, behind one interface. Each peer makes its own copy
// (or view) of the matrix in load() and frees it in unload(), so that only one copy of a large
// matrix exists at a time besides ours. Every operation returns false where the peer has none.
#pragma once

#include "common.hpp"

#include <memory>
#include <vector>

namespace qsb {

class peer {
 public:
  virtual ~peer() = default;
  virtual const char* name() const = 0;
  // A general matrix, or (lower = true) a lower triangle with its diagonal for the solves.
  virtual bool load(const csr& a, bool lower) = 0;
  virtual void unload() = 0;
  virtual bool mv(int /*op*/, const double* /*x*/, double* /*y*/) { return false; }  // y = op(A) x
  // C = A B with k columns; row-major: ldb = ldc = k; column-major: ldb = cols, ldc = rows.
  virtual bool mm(bool /*row_major*/, int /*k*/, const double* /*B*/, double* /*C*/) { return false; }
  virtual bool trsv(const double* /*x*/, double* /*y*/) { return false; }  // y = inv(L) x
  virtual bool trsm(bool /*row_major*/, int /*k*/, const double* /*B*/, double* /*C*/) { return false; }
  // C = A * A, kept until sp2m_release(); sp2m_nnz() reads its non-zero count.
  virtual bool sp2m() { return false; }
  virtual double sp2m_nnz() const { return -1; }
  // Sum of value * checksum_weight(row, col) over C; false where the peer cannot read C cheaply.
  virtual bool sp2m_checksum(double& /*sum*/) const { return false; }
  virtual void sp2m_release() {}
};

// The peers built in and asked for in opt.peers.
std::vector<std::unique_ptr<peer>> make_peers(const options& opt);
// Names of the peers compiled in.
std::vector<std::string> available_peers();

std::unique_ptr<peer> make_eigen_peer();
std::unique_ptr<peer> make_rsb_peer();
std::unique_ptr<peer> make_graphblas_peer();

}  // namespace qsb
