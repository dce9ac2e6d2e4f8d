#pragma once
// Every failure of the request queue.

#include <string>

namespace dossel {

class DosselError {
 public:
  enum class Kind {
    invalidStatusCode,  // `code`: the answer's status is not acceptable
    invalidRequest,     // `message`: a stored request cannot be rebuilt
    persistError,       // `message`: the store cannot be opened
    serialization,      // `message`: an answer cannot become the requested value
    unknown,            // `message`: any other failure, described
    timedOut,
    noConnection,       // no network, or the connection was lost
    expired,            // a stored request outlived the queue's expiration time
  };

  static DosselError invalidStatusCode(int code) { return DosselError(Kind::invalidStatusCode, code, {}); }
  static DosselError invalidRequest(std::string message) { return DosselError(Kind::invalidRequest, 0, std::move(message)); }
  static DosselError persistError(std::string message) { return DosselError(Kind::persistError, 0, std::move(message)); }
  static DosselError serialization(std::string message) { return DosselError(Kind::serialization, 0, std::move(message)); }
  static DosselError unknown(std::string message) { return DosselError(Kind::unknown, 0, std::move(message)); }
  static DosselError timedOut() { return DosselError(Kind::timedOut, 0, {}); }
  static DosselError noConnection() { return DosselError(Kind::noConnection, 0, {}); }
  static DosselError expired() { return DosselError(Kind::expired, 0, {}); }

  Kind kind() const { return kind_; }
  int code() const { return code_; }
  const std::string& message() const { return message_; }
  // For logs: the case and its payload, for example "invalidStatusCode(404)".
  std::string description() const;

  friend bool operator==(const DosselError&, const DosselError&) = default;

 private:
  DosselError(Kind kind, int code, std::string message) : kind_(kind), code_(code), message_(std::move(message)) {}

  Kind kind_;
  int code_;
  std::string message_;
};

}  // namespace dossel
