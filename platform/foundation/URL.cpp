/*
 * Checks, normalizes and takes apart http and https addresses through libcurl URL handles, and
 * edits plain "/"-separated path texts without libcurl. Each call works on a new handle owned by
 * URLHandle, so calls share no state. URL keeps only the normalized text and parses it again each
 * time a part is read. A relative reference is resolved by setting the base on a handle and then
 * setting the reference on that same handle.
 */
#include "platform/foundation/URL.h"

#include <curl/curl.h>

#include <memory>

#include "platform/net/FormEncoding.h"

namespace platform {

namespace {

struct URLHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using URLHandle = std::unique_ptr<CURLU, URLHandleDeleter>;

// One part of a parsed address, or nothing when it has none.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
  // libcurl allocates the text it returns, so it is copied into a std::string and released with
  // curl_free. A part the address lacks, such as a query, makes curl_url_get fail and yields
  // nothing.
  char* text = nullptr;
  if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

// Accepts only shortest-form sequences of one to four bytes, at most 0x10FFFF and outside the
// surrogates. A two-byte form whose value is 0x41 is below kSmallest[2] = 0x80 and is refused, as
// is a lead byte beginning with binary 10 or 11111.
bool isValidUTF8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Kept in a URL path besides the unreserved characters.
constexpr std::string_view kPathDelimiters = "!$&'()*+,;=:@/";

}  // namespace

namespace {

std::string urlPart(const std::string& text, CURLUPart which) {
  URLHandle handle(curl_url());
  // A text that libcurl refuses gives empty parts, so path() then reports "/".
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return {};
  return part(handle.get(), which).value_or("");
}

}  // namespace

std::string URL::scheme() const { return urlPart(text_, CURLUPART_SCHEME); }
std::string URL::host() const { return urlPart(text_, CURLUPART_HOST); }
std::string URL::path() const {
  auto path = urlPart(text_, CURLUPART_PATH);
  return path.empty() ? "/" : path;
}

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text) {
    if (c <= ' ' || c >= 0x7f) return std::nullopt;
  }
  URLHandle handle(curl_url());
  if (!handle) return std::nullopt;
  // curl_url_set reads a null-terminated string, which a string_view does not promise.
  const std::string copy(text);
  if (curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto scheme = part(handle.get(), CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  const auto host = part(handle.get(), CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  auto absolute = part(handle.get(), CURLUPART_URL);
  if (!absolute) return std::nullopt;
  const bool hasQuery = part(handle.get(), CURLUPART_QUERY).has_value();
  return URL(std::move(*absolute), hasQuery);
}

std::optional<std::string> percentEncodedPath(std::string_view text) {
  if (!isValidUTF8(text)) return std::nullopt;
  // Runs between the delimiters take the common encoding (unreserved kept).
  std::string encoded;
  encoded.reserve(text.size());
  // start may equal the size so that a text ending in a delimiter still encodes its final, empty
  // run: "a/" encodes "a", copies "/", then encodes "".
  for (std::size_t start = 0; start <= text.size();) {
    const auto delimiter = text.find_first_of(kPathDelimiters, start);
    encoded += percentEncode(text.substr(start, delimiter == std::string_view::npos ? std::string_view::npos : delimiter - start));
    if (delimiter == std::string_view::npos) break;
    encoded += text[delimiter];
    start = delimiter + 1;
  }
  return encoded;
}

// Trailing slashes are stripped first, so "/a/b/" gives "b"; a lone "/" gives "", and a text with
// no slash is returned whole.
std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return {};
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Trailing slashes are stripped here too, so "/a/b/" gives "/a".
std::string deletingLastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Leading slashes of the component are dropped and a "/" is added only when the path lacks one, so
// "/a/" with "/b" gives "/a/b"; trailing slashes of the component are kept.
std::string appendingPathComponent(std::string_view path, std::string_view component) {
  if (path.empty()) return std::string(component);
  std::string joined(path);
  if (joined.back() != '/') joined += '/';
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  joined += component;
  return joined;
}

// Returns 0 both without a ":" and for a ":" at offset 0, so "x/y:z" and ":z" have no scheme while
// "mailto:z" gives 6.
std::size_t schemeLength(std::string_view text) {
  // scheme = letter *( letter / digit / "+" / "-" / "." )
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return i;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (i == 0 || !other)) return 0;
  }
  return 0;
}

std::string referenceScheme(std::string_view reference) {
  std::string scheme(reference.substr(0, schemeLength(reference)));
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

std::optional<std::string> resolvedReference(std::string_view base, std::string_view reference) {
  if (!referenceScheme(reference).empty()) return std::string(reference);
  // The base must pass URL::parse, so a base that is not an absolute http or https address gives
  // nothing.
  auto parsedBase = URL::parse(base);
  if (!parsedBase) return std::nullopt;
  URLHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, parsedBase->absoluteString().c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  const std::string text(reference);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return part(handle.get(), CURLUPART_URL);
}

}  // namespace platform
