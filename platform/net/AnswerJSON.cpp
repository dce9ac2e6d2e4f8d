#include "platform/net/AnswerJSON.h"

#include "platform/foundation/BoundedJSON.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// Appends the value's JSON text, as `dump()` writes it, until `out` holds
// more than `limit` bytes. Each level writes a bracket before going deeper,
// so the recursion ends within `limit` levels.
void appendPrefix(const Json& value, std::string& out, std::size_t limit) {
  const auto appendString = [&](std::string_view text) {
    // Only as much of a long text as can still show.
    out += Json(std::string(text.substr(0, limit - out.size() + 1)))
               .dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  if (out.size() > limit) return;
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, item] : value.items()) {
        if (out.size() > limit) return;
        if (!first) out += ',';
        first = false;
        appendString(name);
        out += ':';
        appendPrefix(item, out, limit);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (out.size() > limit) return;
        if (!first) out += ',';
        first = false;
        appendPrefix(item, out, limit);
      }
      out += ']';
      return;
    }
    case Json::value_t::string: appendString(value.get_ref<const std::string&>()); return;
    case Json::value_t::binary: out += "<binary>"; return;
    default: out += value.dump(); return;
  }
}

// `limit` bytes of the text at most, backing off to the start of a UTF-8
// sequence.
std::string_view utf8Cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::expected<nlohmann::json, std::string> parseAnswerJSON(std::string_view body) {
  auto parsed = parseBoundedJSON(body, kMaxAnswerDepth);
  if (parsed) return std::move(*parsed);
  if (parsed.error() == JSONRefusal::tooDeep) {
    return std::unexpected("the answer is nested deeper than " + std::to_string(kMaxAnswerDepth) + " levels");
  }
  return std::unexpected(std::string("the answer is not JSON"));
}

std::string jsonPrefix(const nlohmann::json& value, std::size_t limit) {
  std::string text;
  appendPrefix(value, text, limit);
  if (text.size() <= limit) return text;
  return std::string(utf8Cut(text, limit)) + "...";
}

std::string textPrefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(utf8Cut(text, limit)) + "...";
}

}  // namespace platform
