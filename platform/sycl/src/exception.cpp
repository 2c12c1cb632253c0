// sycl::exception and the SYCL error category.
#include <sycl/device.hpp>
#include <sycl/exception.hpp>

namespace sycl {
inline namespace _V1 {
namespace {

class category_t : public std::error_category {
 public:
  const char* name() const noexcept override { return "sycl"; }
  std::string message(int ev) const override {
    static const char* names[] = {"success",   "runtime",           "kernel",  "accessor",
                                  "nd_range",  "event",             "kernel_argument", "build",
                                  "invalid",   "memory_allocation", "platform", "profiling",
                                  "feature_not_supported", "kernel_not_supported", "backend_mismatch"};
    return ev >= 0 && ev < static_cast<int>(std::size(names)) ? names[ev] : "unknown";
  }
};

}  // namespace

const std::error_category& sycl_category() noexcept {
  static const category_t c;
  return c;
}

exception::exception(std::error_code ec, const std::string& what_arg)
    : code_(ec), what_(std::make_shared<std::string>(what_arg.empty() ? ec.message() : what_arg)) {}
exception::exception(context ctx, std::error_code ec, const std::string& what_arg) : exception(ec, what_arg) {
  ctx_ = std::make_shared<context>(std::move(ctx));
}
exception::exception(context ctx, std::error_code ec) : exception(std::move(ctx), ec, std::string()) {}

context exception::get_context() const {
  if (!ctx_) throw exception(make_error_code(errc::invalid), "The exception has no context.");
  return *ctx_;
}

}  // namespace _V1
}  // namespace sycl
