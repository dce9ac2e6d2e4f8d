#pragma once
// A failed rule: the message its builder gave it, unchanged.

#include <string>

namespace tindra {

class ValidationError {
 public:
  explicit ValidationError(std::string withMessage) : message_(std::move(withMessage)) {}
  const std::string& message() const { return message_; }
  friend bool operator==(const ValidationError&, const ValidationError&) = default;

 private:
  std::string message_;
};

}  // namespace tindra
