#pragma once
// The device library's exception for fatal failures of construction and
// enumeration: one message text, copied with the exception.

#include <exception>
#include <string>

namespace devlib {

class CToolException : public std::exception {
 public:
  explicit CToolException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace devlib
