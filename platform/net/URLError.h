#pragma once
// Transport failures of the HTTP client, with the platform's URL error codes.

#include <string>

namespace platform {

enum class URLErrorCode : int {
  unknown = -1,
  cancelled = -999,
  badURL = -1000,
  timedOut = -1001,
  unsupportedURL = -1002,
  cannotFindHost = -1003,
  cannotConnectToHost = -1004,
  networkConnectionLost = -1005,
  httpTooManyRedirects = -1007,
  badServerResponse = -1011,
  notConnectedToInternet = -1009,
  dataLengthExceedsMaximum = -1103,
  secureConnectionFailed = -1200,
  serverCertificateUntrusted = -1202,
  fileDoesNotExist = -1100,
  cannotCreateFile = -3000,
  cannotWriteToFile = -3003,
};

struct URLError {
  URLErrorCode code = URLErrorCode::unknown;
  std::string message;  // for logs and developers; never shown as is

  int rawCode() const { return static_cast<int>(code); }
};

}  // namespace platform
