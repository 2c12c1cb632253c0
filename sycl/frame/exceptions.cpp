#include <tessal/quor/sparse/exceptions.hpp>

namespace tessal::quor {

namespace {

std::string with_detail(const char* text, const std::string& detail) {
  std::string info = text;
  if (!detail.empty()) info += ": " + detail;
  return info;
}

std::string device_name(const sycl::device& device) { return device.get_info<sycl::info::device::name>(); }

}  // namespace

exception::exception(const std::string& domain, const std::string& function, const std::string& info)
    : message("tessal::quor") {
  if (!domain.empty()) message += "::" + domain;
  if (!function.empty()) message += "::" + function;
  if (!info.empty()) message += ": " + info;
}

const char* exception::what() const noexcept { return message.c_str(); }

computation_error::computation_error(const std::string& domain, const std::string& function,
                                     const std::string& detail)
    : exception(domain, function, with_detail("computation error", detail)) {}

invalid_argument::invalid_argument(const std::string& domain, const std::string& function,
                                   const std::string& detail)
    : exception(domain, function, with_detail("invalid argument", detail)) {}

uninitialized::uninitialized(const std::string& domain, const std::string& function, const std::string& detail)
    : exception(domain, function, with_detail("uninitialized object", detail)) {}

unimplemented::unimplemented(const std::string& domain, const std::string& function, const std::string& detail)
    : exception(domain, function, with_detail("unimplemented functionality", detail)) {}

host_bad_alloc::host_bad_alloc(const std::string& domain, const std::string& function)
    : exception(domain, function, "cannot allocate memory on host") {}

device_bad_alloc::device_bad_alloc(const std::string& domain, const std::string& function,
                                   const sycl::device& device)
    : exception(domain, function, "cannot allocate memory on " + device_name(device)) {}

unsupported_device::unsupported_device(const std::string& domain, const std::string& function,
                                       const sycl::device& device)
    : exception(domain, function, "unsupported device: " + device_name(device)) {}

}  // namespace tessal::quor
