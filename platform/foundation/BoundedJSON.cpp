#include "platform/foundation/BoundedJSON.h"

namespace platform {

namespace {

using Json = nlohmann::json;

// Builds the value as nlohmann's own reader does, but stops reading at the
// first array or object past the depth limit.
class DepthLimitedBuilder {
 public:
  DepthLimitedBuilder(Json& result, std::size_t maxDepth) : builder_(result, false), maxDepth_(maxDepth) {}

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
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> builder_;
  std::size_t maxDepth_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace

std::expected<nlohmann::json, JSONRefusal> parseBoundedJSON(std::string_view text, std::size_t maxDepth) {
  // No JSON text holds a NUL byte (within a string it is escaped), but the
  // reader takes one for the end of the text: what follows it, a value
  // after the value, would be dropped unseen rather than refused.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(JSONRefusal::notJSON);
  Json result;
  DepthLimitedBuilder builder(result, maxDepth);
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
  if (builder.tooDeep()) return std::unexpected(JSONRefusal::tooDeep);
  if (!parsed || result.is_discarded()) return std::unexpected(JSONRefusal::notJSON);
  return result;
}

}  // namespace platform
