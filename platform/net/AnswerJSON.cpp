#include "platform/net/AnswerJSON.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// Builds the value as nlohmann's own reader does, but stops reading at the
// first array or object past the depth limit.
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(Json& result) : builder_(result, false) {}

  bool tooDeep() const { return tooDeep_; }

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) { return builder_.number_float(value, text); }
  bool string(Json::string_t& value) { return builder_.string(value); }
  bool binary(Json::binary_t& value) { return builder_.binary(value); }
  bool start_object(std::size_t elements) { return enter() && builder_.start_object(elements); }
  bool key(Json::string_t& value) { return builder_.key(value); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t elements) { return enter() && builder_.start_array(elements); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return builder_.parse_error(position, token, error);
  }

 private:
  bool enter() {
    if (++depth_ <= kMaxAnswerDepth) return true;
    tooDeep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> builder_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
};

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
  Json result;
  DepthLimitedBuilder builder(result);
  const bool parsed = Json::sax_parse(body.begin(), body.end(), &builder);
  if (builder.tooDeep()) {
    return std::unexpected("the answer is nested deeper than " + std::to_string(kMaxAnswerDepth) + " levels");
  }
  if (!parsed || result.is_discarded()) return std::unexpected(std::string("the answer is not JSON"));
  return result;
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
