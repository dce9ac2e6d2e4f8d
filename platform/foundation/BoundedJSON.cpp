#include "platform/foundation/BoundedJSON.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

namespace {

using Json = nlohmann::json;

// A decimal number as its sign, its digits without leading or trailing zeros,
// and the power of ten of the digit after the last one: 1.50e2 and 150 are
// both {false, "15", 1}. None for text that is no JSON number ("null").
struct Decimal {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

std::optional<Decimal> decimal(std::string_view text) {
  Decimal result;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    result.negative = true;
    ++i;
  }
  bool fraction = false, anyDigit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !fraction) {
      fraction = true;
    } else if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (!(c == '0' && result.digits.empty())) result.digits += c;
      if (fraction) --result.exponent;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long power = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      // Far past any double's range: held there, so that it cannot overflow.
      power = std::min(power * 10 + (text[i] - '0'), 1'000'000'000LL);
    }
    result.exponent += negativeExponent ? -power : power;
  }
  // The digits counted past a trailing zero: dropped with its power of ten.
  while (!result.digits.empty() && result.digits.back() == '0') {
    result.digits.pop_back();
    ++result.exponent;
  }
  if (result.digits.empty()) result.exponent = 0;
  return result;
}

// Builds the value as nlohmann's own reader does, but stops reading at the
// first array or object past the depth limit.
class DepthLimitedBuilder {
 public:
  DepthLimitedBuilder(Json& result, std::size_t maxDepth) : builder_(result, false), maxDepth_(maxDepth) {}

  bool tooDeep() const { return tooDeep_; }
  bool exact() const { return exact_; }

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    // Written again, the double is its shortest text that reads back as it.
    if (exact_) {
      const auto read = decimal(text);
      exact_ = read && read == decimal(Json(value).dump());
    }
    return builder_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return builder_.string(value); }
  bool binary(Json::binary_t& value) { return builder_.binary(value); }
  bool start_object(std::size_t elements) {
    if (!enter()) return false;
    keys_.emplace_back();
    return builder_.start_object(elements);
  }
  bool key(Json::string_t& value) {
    // Arrays keep no keys: the last set is that of the object being read.
    if (exact_ && !keys_.back().insert(value).second) exact_ = false;
    return builder_.key(value);
  }
  bool end_object() {
    --depth_;
    keys_.pop_back();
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
  bool exact_ = true;
  std::vector<std::set<std::string>> keys_;  // those of each object being read
};

}  // namespace

std::expected<nlohmann::json, JSONRefusal> parseBoundedJSON(std::string_view text, std::size_t maxDepth) {
  bool exact = true;
  return parseBoundedJSON(text, maxDepth, exact);
}

std::expected<nlohmann::json, JSONRefusal> parseBoundedJSON(std::string_view text, std::size_t maxDepth, bool& exact) {
  // No JSON text holds a NUL byte (within a string it is escaped), but the
  // reader takes one for the end of the text: what follows it, a value
  // after the value, would be dropped unseen rather than refused.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(JSONRefusal::notJSON);
  Json result;
  DepthLimitedBuilder builder(result, maxDepth);
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
  if (builder.tooDeep()) return std::unexpected(JSONRefusal::tooDeep);
  if (!parsed || result.is_discarded()) return std::unexpected(JSONRefusal::notJSON);
  exact = builder.exact();
  return result;
}

}  // namespace platform
