// Backends of queues and events, and the backend check of every interop conversion.
#include <sycl/backend.hpp>

#include "queue_impl.hpp"

namespace sycl {
inline namespace _V1 {

backend queue::get_backend() const noexcept { return impl_->ctx->native.be; }
backend event::get_backend() const noexcept { return impl_ ? impl_->be : backend::ext_tessal_plinth; }

namespace detail {
void check_backend(backend have, backend want) {
  if (have != want) throw exception(make_error_code(errc::backend_mismatch), "Backends mismatch");
}
}  // namespace detail

}  // namespace _V1
}  // namespace sycl
