#pragma once
// A "multipart/form-data" body: named parts, optionally with a file name and
// a content type.
//
// Names and file names are written inside quoted header parameters, with
// '"', CR and LF percent-encoded (as browsers do), so no text of a part can
// add a header or end the quoted text. A content type holding CR or LF is
// refused.

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct MultipartPart {
  std::string name;
  std::string data;
  std::optional<std::string> fileName;
  std::optional<std::string> contentType;
};

class MultipartForm {
 public:
  // With a random boundary.
  MultipartForm();

  std::expected<void, std::string> add(MultipartPart part);

  const std::string& boundary() const { return boundary_; }
  const std::vector<MultipartPart>& parts() const { return parts_; }
  // "multipart/form-data; boundary=..."
  std::string contentType() const;
  std::string body() const;

 private:
  std::string boundary_;
  std::vector<MultipartPart> parts_;
};

}  // namespace platform
