#include "ours.hpp"

#include <dlfcn.h>

namespace qsb {

const our_routines& ours() {
  static const our_routines r = [] {
    our_routines o;
#define QSB_RESOLVE(name) o.name = reinterpret_cast<decltype(&::name)>(dlsym(RTLD_DEFAULT, #name));
    QSB_OUR_ROUTINES(QSB_RESOLVE)
#undef QSB_RESOLVE
    return o;
  }();
  return r;
}

std::string missing(const char* routine) { return std::string("no ") + routine; }

std::string status_note(const char* routine, sparse_status_t s) {
  return std::string(routine) + " status " + std::to_string(s);
}

our_matrix::our_matrix(csr& a) {
  const auto& o = ours();
  if (!o.quor_sparse_d_create_csr_i4 || !o.quor_sparse_destroy_i4) {
    note_ = missing("create_csr/destroy");
    return;
  }
  const sparse_status_t s = o.quor_sparse_d_create_csr_i4(&h_, a.base, a.rows, a.cols, a.row_ptr.data(),
                                                          a.row_ptr.data() + 1, a.col.data(), a.val.data());
  if (s != SPARSE_STATUS_SUCCESS) {
    note_ = status_note("create_csr", s);
    h_ = nullptr;
  }
}

our_matrix::~our_matrix() {
  if (h_) ours().quor_sparse_destroy_i4(h_);
}

}  // namespace qsb
