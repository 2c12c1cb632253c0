#pragma once
// The exceptions through which every operation of the library reports failure. Each composes one
// message: "tessal::quor", then "::domain" and "::function" when not empty, then ": " and the
// explanatory text when not empty.
#include <sycl/sycl.hpp>

#include <exception>
#include <string>

namespace tessal::quor {

class exception : public std::exception {
 public:
  exception(const std::string& domain, const std::string& function, const std::string& info = "");
  const char* what() const noexcept override;

 private:
  std::string message;
};

// Failed computation or inconsistent internal state.
class computation_error : public exception {
 public:
  computation_error(const std::string& domain, const std::string& function, const std::string& detail = "");
};

class invalid_argument : public exception {
 public:
  invalid_argument(const std::string& domain, const std::string& function, const std::string& detail = "");
};

// A handle or array that should have been set up is missing.
class uninitialized : public exception {
 public:
  uninitialized(const std::string& domain, const std::string& function, const std::string& detail = "");
};

class unimplemented : public exception {
 public:
  unimplemented(const std::string& domain, const std::string& function, const std::string& detail = "");
};

class host_bad_alloc : public exception {
 public:
  host_bad_alloc(const std::string& domain, const std::string& function);
};

class device_bad_alloc : public exception {
 public:
  device_bad_alloc(const std::string& domain, const std::string& function, const sycl::device& device);
};

class unsupported_device : public exception {
 public:
  unsupported_device(const std::string& domain, const std::string& function, const sycl::device& device);
};

}  // namespace tessal::quor
