// Our library's routines as the bench uses them, looked up at run time so that the bench builds
// and runs while some routines do not exist yet: a missing routine is a null pointer, and the
// measurement that needs it is skipped with a note.
#pragma once

#include "common.hpp"

#include <quor/cpu_sparse.h>

#include <string>

namespace qsb {

#define QSB_OUR_ROUTINES(X)                                                                        \
  X(quor_sparse_d_create_csr_i4) X(quor_sparse_destroy_i4) X(quor_sparse_d_mv_i4)                  \
  X(quor_sparse_d_mm_i4) X(quor_sparse_d_trsv_i4) X(quor_sparse_d_trsm_i4) X(quor_sparse_sp2m_i4)  \
  X(quor_sparse_d_export_csr_i4) X(quor_sparse_set_mv_hint_i4) X(quor_sparse_set_sv_hint_i4)       \
  X(quor_sparse_set_sm_hint_i4) X(quor_sparse_optimize_i4) X(quor_sparse_z_create_csr_i4)            \
  X(quor_sparse_z_mv_i4)

struct our_routines {
#define QSB_DECLARE(name) decltype(&::name) name = nullptr;
  QSB_OUR_ROUTINES(QSB_DECLARE)
#undef QSB_DECLARE
};

// The routines found in the process (resolved once).
const our_routines& ours();

// "missing <name>" / "status <s>" notes for skipped measurements.
std::string missing(const char* routine);
std::string status_note(const char* routine, sparse_status_t s);

inline constexpr cpu_matrix_descr general_descr{cpu_matrix_general, cpu_fill_lower, cpu_diag_non_unit};
inline constexpr cpu_matrix_descr lower_descr{cpu_matrix_triangular, cpu_fill_lower, cpu_diag_non_unit};

// A handle over a CSR matrix's own arrays (three-array form), destroyed with the object.
class our_matrix {
 public:
  explicit our_matrix(csr& a);
  ~our_matrix();
  our_matrix(const our_matrix&) = delete;
  our_matrix& operator=(const our_matrix&) = delete;
  sparse_matrix* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  const std::string& note() const { return note_; }  // why there is no handle

 private:
  sparse_matrix* h_ = nullptr;
  std::string note_;
};

}  // namespace qsb
