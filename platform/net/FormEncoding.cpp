/*
 * Percent-encodes text byte by byte and joins name=value pairs with "&", writing a space as "+"
 * for form bodies or "%20" for URL queries.
 */
#include "platform/net/FormEncoding.h"

namespace platform {

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string joined(const FormParameters& parameters, bool spaceAsPlus) {
  std::string out;
  for (const auto& [name, value] : parameters) {
    if (!out.empty()) out += '&';
    out += percentEncode(name, spaceAsPlus);
    out += '=';
    out += percentEncode(value, spaceAsPlus);
  }
  return out;
}

}  // namespace

std::string percentEncode(std::string_view text, bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      // High nibble then low: byte 0xC3 becomes "%C3", and "+" becomes "%2B" so it cannot be read
      // back as a space.
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string formEncode(const FormParameters& parameters) { return joined(parameters, true); }

std::string appendingQuery(std::string_view url, const FormParameters& parameters) {
  // Without parameters the URL is returned unchanged, with no "?" added.
  if (parameters.empty()) return std::string(url);
  // Everything from the first "#" is moved after the new parameters: "p#f" with a=1 gives
  // "p?a=1#f".
  std::size_t hash = url.find('#');
  std::string_view base = url.substr(0, hash);
  std::string out(base);
  // A URL with a query ending in "?" or "&" needs no separator: "a?" takes none, "a?x=1" takes
  // "&".
  if (base.find('?') == std::string_view::npos)
    out += '?';
  else if (!base.ends_with('?') && !base.ends_with('&'))
    out += '&';
  out += joined(parameters, false);
  if (hash != std::string_view::npos) out += url.substr(hash);
  return out;
}

}  // namespace platform
