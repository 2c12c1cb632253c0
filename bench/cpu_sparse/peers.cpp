#include "peers.hpp"

namespace qsb {

namespace {
struct factory {
  const char* name;
  std::unique_ptr<peer> (*make)();
};
const std::vector<factory>& factories() {
  static const std::vector<factory> list = {
#ifdef QSB_HAVE_EIGEN
      {"eigen", make_eigen_peer},
#endif
#ifdef QSB_HAVE_RSB
      {"rsb", make_rsb_peer},
#endif
#ifdef QSB_HAVE_GRAPHBLAS
      {"graphblas", make_graphblas_peer},
#endif
  };
  return list;
}
}  // namespace

std::vector<std::string> available_peers() {
  std::vector<std::string> names;
  for (const auto& f : factories()) names.push_back(f.name);
  return names;
}

std::vector<std::unique_ptr<peer>> make_peers(const options& opt) {
  std::vector<std::unique_ptr<peer>> out;
  for (const auto& f : factories())
    if (opt.wants_peer(f.name)) out.push_back(f.make());
  return out;
}

}  // namespace qsb
