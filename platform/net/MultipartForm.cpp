/*
 * Builds a multipart/form-data body from parts added one by one. Parts are written in the order
 * added, between delimiters made from a boundary chosen at construction. body() can be called any
 * number of times and gives the same text for the same parts.
 */
#include "platform/net/MultipartForm.h"

#include "platform/foundation/UUID.h"

namespace platform {

namespace {

std::string quotedParameterText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // A name a"b is written as a%22b, so it cannot close the quoted parameter.
      case '"': out += "%22"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

MultipartForm::MultipartForm() : boundary_("halvane.boundary." + UUID().uuidString()) {}

std::expected<void, std::string> MultipartForm::add(MultipartPart part) {
  // A line break would let the content type start a new header line inside the part.
  if (part.contentType && part.contentType->find_first_of("\r\n") != std::string::npos)
    return std::unexpected("the content type of part \"" + quotedParameterText(part.name) + "\" holds a line break");
  parts_.push_back(std::move(part));
  return {};
}

std::string MultipartForm::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::string MultipartForm::body() const {
  std::string out;
  for (const auto& part : parts_) {
    out += "--" + boundary_ + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + quotedParameterText(part.name) + "\"";
    if (part.fileName) out += "; filename=\"" + quotedParameterText(*part.fileName) + "\"";
    out += "\r\n";
    if (part.contentType) out += "Content-Type: " + *part.contentType + "\r\n";
    out += "\r\n";
    // Data is copied byte for byte; only the CRLF after it separates it from the next delimiter.
    out += part.data;
    out += "\r\n";
  }
  out += "--" + boundary_ + "--\r\n";
  return out;
}

}  // namespace platform
