/*
 * Splits a link of any scheme into its parts by plain text scanning and joins them back. parse
 * stores each part still encoded. The getters decode with percentDecoded, the setters encode with
 * encodedWith and the kept set of their part, and string() joins the stored forms.
 */
#include "platform/foundation/URLComponents.h"

#include "platform/foundation/URL.h"

#include <charconv>

namespace platform {

namespace {

bool isEscapeDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int escapeDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Characters kept as they are in each part besides the unreserved ones.
constexpr std::string_view kHostKept = "!$&'()*+,;=:[]";
constexpr std::string_view kPathKept = "!$&'()*+,;=:@/";
constexpr std::string_view kQueryKept = "!$&'()*+,;=:@/?";
// "&", "=" and "+" are left out, so a name "a&b" with value "1+1" is written "a%26b=1%2B1" and
// reads back unsplit.
constexpr std::string_view kQueryItemKept = "!$'()*,;:@/?";
constexpr std::string_view kFragmentKept = "!$&'()*+,;=:@/?";

// Every other byte, "%" included, becomes "%" and two upper-case hex digits: a space gives "%20",
// and "%41" gives "%2541".
std::string encodedWith(std::string_view text, std::string_view kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isUnreserved(c) || kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool validEscapes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // A "%" with fewer than two characters after it fails as well, so "ab%4" is refused.
    if (i + 2 >= text.size() || !isEscapeDigit(text[i + 1]) || !isEscapeDigit(text[i + 2])) return false;
    i += 2;
  }
  return true;
}

std::optional<std::string> decodedPart(const std::optional<std::string>& part) {
  if (!part) return std::nullopt;
  return percentDecoded(*part);
}

}  // namespace

std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Malformed escapes are copied unchanged ("%zz" and a final "%" stay). Each escape is decoded
    // once, so "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && isEscapeDigit(text[i + 1]) && isEscapeDigit(text[i + 2])) {
      out += static_cast<char>(escapeDigitValue(text[i + 1]) * 16 + escapeDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> strictlyPercentDecoded(std::string_view text) {
  if (!validEscapes(text)) return std::nullopt;
  return percentDecoded(text);
}

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= ' ' || c >= 0x7f) return std::nullopt;
  }
  if (!validEscapes(text)) return std::nullopt;
  URLComponents components;
  if (const auto length = schemeLength(text); length > 0) {
    components.scheme_ = std::string(text.substr(0, length));
    text.remove_prefix(length + 1);
  }
  // The order matters: after the scheme, everything past the first "#" is the fragment, and only
  // then is the first "?" looked for, so a "?" inside the fragment stays there.
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    components.fragment_ = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const auto question = text.find('?'); question != std::string_view::npos) {
    components.query_ = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    const auto slash = text.find('/');
    auto authority = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      components.user_ = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    // A colon separates a port only after the last "]", so "[::1]:80" gives port 80 while "[::1]"
    // keeps its colons in the host; in "h:" the empty port and its colon are dropped.
    const auto closing = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
      const auto digits = authority.substr(colon + 1);
      if (!digits.empty()) {
        int port = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // from_chars takes no "+" and must use every digit, so "+80" and "80x" are refused, and
        // "-1" fails the range check.
        if (error != std::errc() || end != digits.data() + digits.size() || port < 0 || port > 65535)
          return std::nullopt;
        components.port_ = port;
      }
      authority = authority.substr(0, colon);
    }
    components.host_ = std::string(authority);
  }
  components.path_ = std::string(text);
  return components;
}

std::optional<std::string> URLComponents::host() const { return decodedPart(host_); }

void URLComponents::setHost(std::optional<std::string_view> host) {
  if (host) {
    host_ = encodedWith(*host, kHostKept);
  } else {
    host_.reset();
  }
}

std::string URLComponents::path() const { return percentDecoded(path_); }

void URLComponents::setPath(std::string_view path) { path_ = encodedWith(path, kPathKept); }

std::optional<std::string> URLComponents::query() const { return decodedPart(query_); }

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
  if (!query_) return std::nullopt;
  std::vector<URLQueryItem> items;
  std::string_view rest = *query_;
  // An empty query gives an empty list, unlike a missing one. Because start may reach the size,
  // "a&" reads as "a" and an empty name, both without value.
  if (rest.empty()) return items;
  for (std::size_t start = 0; start <= rest.size();) {
    const auto amp = rest.find('&', start);
    const auto item = rest.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
      items.push_back({percentDecoded(item), std::nullopt});
    } else {
      items.push_back({percentDecoded(item.substr(0, equals)), percentDecoded(item.substr(equals + 1))});
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return items;
}

void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
  if (!items) {
    query_.reset();
    return;
  }
  std::string query;
  for (const auto& item : *items) {
    // Every item except the first, detected by address, is preceded by "&". An empty list sets
    // query_ to "", so string() ends in "?".
    if (&item != &items->front()) query += '&';
    query += encodedWith(item.name, kQueryItemKept);
    if (item.value) query += "=" + encodedWith(*item.value, kQueryItemKept);
  }
  query_ = std::move(query);
}

std::optional<std::string> URLComponents::fragment() const { return decodedPart(fragment_); }

void URLComponents::setFragment(std::optional<std::string_view> fragment) {
  if (fragment) {
    fragment_ = encodedWith(*fragment, kFragmentKept);
  } else {
    fragment_.reset();
  }
}

std::string URLComponents::string() const {
  std::string out;
  if (scheme_) out += *scheme_ + ":";
  // Any of user, host or port brings "//", with an empty host if none is set, so a link with only
  // port 8080 prints "//:8080".
  if (host_ || user_ || port_) {
    out += "//";
    if (user_) out += *user_ + "@";
    out += host_.value_or("");
    if (port_) out += ":" + std::to_string(*port_);
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

}  // namespace platform
