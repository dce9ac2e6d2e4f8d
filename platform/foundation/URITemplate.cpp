/*
 * Implements URI Templates (RFC 6570). parse splits a template into literal runs, already
 * percent-encoded, and parsed expressions; expand walks those pieces using a per-operator table of
 * rules. Errors carry the template position where they arise. A prefix on a list or map is caught
 * only at expansion, once the value's kind is known.
 */
#include "platform/foundation/URITemplate.h"

#include "platform/net/FormEncoding.h"

#include <string_view>

namespace platform {
namespace uritemplate {
namespace {

bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(unsigned char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isReserved(unsigned char c) { return std::string_view(":/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos; }

// Whether `text` holds "%XX" at `at`.
bool isPercentTriplet(std::string_view text, std::size_t at) {
  // The check at + 2 < size keeps both hex digits inside the text, so a '%' in the last two bytes
  // is no triplet.
  return at + 2 < text.size() && text[at] == '%' && isHex(static_cast<unsigned char>(text[at + 1])) &&
         isHex(static_cast<unsigned char>(text[at + 2]));
}

// Upper-case hex: the byte 0xC3 becomes "%C3".
void appendPercent(std::string& out, unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[c >> 4];
  out += digits[c & 0x0F];
}

// A value as its operator lets it through: unreserved characters always,
// reserved ones and existing "%XX" triplets only for "+" and "#"; every
// other byte (UTF-8 bytes included) as "%XX".
std::string encoded(std::string_view value, bool allowReserved) {
  if (!allowReserved) return percentEncode(value);
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (isUnreserved(c) || isReserved(c)) {
      out += static_cast<char>(c);
    } else if (isPercentTriplet(value, i)) {
      out.append(value.substr(i, 3));
      // A triplet is copied as is, so "%41" stays "%41" rather than becoming "%2541".
      i += 2;
    } else {
      appendPercent(out, c);
    }
  }
  return out;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string_view prefixOf(std::string_view value, std::size_t count) {
  std::size_t at = 0;
  // Example: "héllo" with count 2. 'h' moves at to 1; 'é' moves it to 2, then past its
  // continuation byte to 3. seen reaches 2, and the result is the three bytes of "hé".
  for (std::size_t seen = 0; at < value.size(); ++seen) {
    if (seen == count) break;
    ++at;
    while (at < value.size() && (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80) ++at;
  }
  return value.substr(0, at);
}

// Literal characters that may not appear outside an expression.
bool isForbiddenLiteral(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::string_view(" \"'<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// first is written before the first defined variable, and separator between later ones and between
// exploded items. named puts "name=" before values, and ifEmpty follows a name whose value is
// empty.
struct Operator {
  std::string_view first;
  std::string_view separator;
  bool named;
  std::string_view ifEmpty;
  bool allowReserved;
};

Operator operatorFor(char op) {
  switch (op) {
    case '+': return {"", ",", false, "", true};
    case '#': return {"#", ",", false, "", true};
    case '.': return {".", ".", false, "", false};
    case '/': return {"/", "/", false, "", false};
    case ';': return {";", ";", true, "", false};
    // "{?x,y}" with x="1" and y="" gives "?x=1&y=", while ';' writes ";y" for the empty y.
    case '?': return {"?", "&", true, "=", false};
    case '&': return {"&", "&", true, "=", false};
    // Any other op, including the plain "{x}" expression, joins with ',' and does not let reserved
    // characters through.
    default: return {"", ",", false, "", false};
  }
}

URITemplateError malformed(std::size_t position, std::string message) {
  return {URITemplateError::Kind::malformed, position, std::move(message)};
}

// One expression's text (between the braces); `offset` is where it starts
// in the template.
std::expected<URITemplate::Expression, URITemplateError> parseExpression(std::string_view body, std::size_t offset) {
  URITemplate::Expression expression;
  std::size_t i = 0;
  if (body.empty()) return std::unexpected(malformed(offset, "empty expression"));
  if (std::string_view("+#./;?&").find(body[0]) != std::string_view::npos) {
    expression.op = body[0];
    ++i;
  } else if (std::string_view("=,!@|").find(body[0]) != std::string_view::npos) {
    return std::unexpected(malformed(offset, "reserved operator"));
  }
  while (true) {
    URITemplate::VarSpec spec;
    spec.position = offset + i;
    // varname: varchars, single dots between them.
    bool expectVarchar = true;
    while (i < body.size()) {
      const auto c = static_cast<unsigned char>(body[i]);
      if (isAlpha(c) || isDigit(c) || c == '_') {
        spec.name += body[i++];
        expectVarchar = false;
      } else if (c == '%') {
        if (!isPercentTriplet(body, i)) return std::unexpected(malformed(offset + i, "bad percent-encoding in a variable name"));
        spec.name.append(body.substr(i, 3));
        i += 3;
        expectVarchar = false;
      } else if (c == '.' && !expectVarchar) {
        spec.name += '.';
        ++i;
        // expectVarchar is true at the start and after a dot, so "a..b", ".a" and a trailing "a."
        // all fail the check below.
        expectVarchar = true;
      } else {
        break;
      }
    }
    if (spec.name.empty() || expectVarchar) return std::unexpected(malformed(offset + i, "bad variable name"));
    if (i < body.size() && body[i] == ':') {
      ++i;
      std::size_t digits = 0;
      std::size_t length = 0;
      // The loop reads at most five digits so that a fifth can be seen and rejected, which caps
      // prefixes at 9999. body[i - digits] is the first digit, so "x:07" fails for its leading
      // zero.
      while (i < body.size() && isDigit(static_cast<unsigned char>(body[i])) && digits < 5) {
        length = length * 10 + static_cast<std::size_t>(body[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0 || digits > 4 || length == 0 || body[i - digits] == '0') {
        return std::unexpected(malformed(offset + i, "bad prefix length"));
      }
      spec.prefix = length;
    } else if (i < body.size() && body[i] == '*') {
      spec.explode = true;
      ++i;
    }
    expression.variables.push_back(std::move(spec));
    if (i == body.size()) break;
    // Only the end or a comma may follow a varspec: "{a b}" fails here, and "{a,}" fails at its
    // empty name.
    if (body[i] != ',') return std::unexpected(malformed(offset + i, "unexpected character in an expression"));
    ++i;
  }
  return expression;
}

const URITemplateValue* lookup(const URITemplateVariables& variables, const std::string& name) {
  const auto found = variables.find(name);
  if (found == variables.end()) return nullptr;
  const auto& value = found->second;
  // An empty list or map counts as undefined and is skipped. An empty text is defined and still
  // shows its name for '?' and ';'.
  if (const auto* list = std::get_if<std::vector<std::string>>(&value); list && list->empty()) return nullptr;
  if (const auto* map = std::get_if<std::vector<std::pair<std::string, std::string>>>(&value); map && map->empty()) return nullptr;
  return &value;
}

}  // namespace
}  // namespace uritemplate

std::expected<URITemplate, URITemplateError> URITemplate::parse(std::string_view text) {
  std::vector<Piece> pieces;
  std::string literal;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '{') {
      // The next brace must be the closing one, so "{a{b}" is unclosed.
      const auto close = text.find_first_of("{}", i + 1);
      if (close == std::string_view::npos || text[close] != '}') return std::unexpected(uritemplate::malformed(i, "unclosed expression"));
      auto expression = uritemplate::parseExpression(text.substr(i + 1, close - i - 1), i + 1);
      if (!expression) return std::unexpected(expression.error());
      // The literal run is flushed first, so pieces keep template order.
      if (!literal.empty()) pieces.emplace_back(std::exchange(literal, {}));
      pieces.emplace_back(std::move(*expression));
      i = close;
    } else if (c == '%') {
      if (!uritemplate::isPercentTriplet(text, i)) return std::unexpected(uritemplate::malformed(i, "bad percent-encoding"));
      literal.append(text.substr(i, 3));
      i += 2;
    } else if (c >= 0x80) {
      // Non-ASCII bytes are percent-encoded one byte at a time; a stray '}' fails as a forbidden
      // literal below.
      uritemplate::appendPercent(literal, c);
    } else if (uritemplate::isForbiddenLiteral(c)) {
      return std::unexpected(uritemplate::malformed(i, "character not allowed in a template"));
    } else {
      literal += static_cast<char>(c);
    }
  }
  if (!literal.empty()) pieces.emplace_back(std::move(literal));
  return URITemplate(std::string(text), std::move(pieces));
}

std::vector<std::string> URITemplate::variableNames() const {
  std::vector<std::string> names;
  for (const auto& piece : pieces_) {
    if (const auto* expression = std::get_if<Expression>(&piece)) {
      for (const auto& spec : expression->variables) names.push_back(spec.name);
    }
  }
  return names;
}

std::expected<std::string, URITemplateError> URITemplate::expand(const URITemplateVariables& variables) const {
  using Map = std::vector<std::pair<std::string, std::string>>;
  std::string out;
  for (const auto& piece : pieces_) {
    if (const auto* literal = std::get_if<std::string>(&piece)) {
      out += *literal;
      continue;
    }
    const auto& expression = std::get<Expression>(piece);
    const uritemplate::Operator op = uritemplate::operatorFor(expression.op);
    bool first = true;
    for (const auto& spec : expression.variables) {
      const auto* value = uritemplate::lookup(variables, spec.name);
      if (!value) continue;
      out += first ? op.first : op.separator;
      // first turns false only after a defined variable. An expression with none defined expands
      // to nothing, and "{?x,y}" with only y gives "?y=…", not "?&y=…".
      first = false;
      const auto enc = [&](std::string_view text) { return uritemplate::encoded(text, op.allowReserved); };
      // name=value, or name followed by the operator's empty mark.
      const auto named = [&](std::string_view name, std::string_view text) {
        return text.empty() ? std::string(name) + std::string(op.ifEmpty) : std::string(name) + "=" + enc(text);
      };

      if (const auto* text = std::get_if<std::string>(value)) {
        // The prefix counts code points before encoding: "{+x:3}" with x="héllo" gives "h%C3%A9l".
        const std::string_view shown = spec.prefix ? uritemplate::prefixOf(*text, spec.prefix) : std::string_view(*text);
        out += op.named ? named(spec.name, shown) : enc(shown);
        continue;
      }
      if (spec.prefix) {
        return std::unexpected(URITemplateError{URITemplateError::Kind::prefixOnComposite, spec.position,
                                                "a prefix modifier applies to texts only"});
      }
      std::vector<std::string> parts;
      if (const auto* list = std::get_if<std::vector<std::string>>(value)) {
        for (const auto& item : *list) {
          // For the list {"a","b"}: "{?l}" gives "?l=a,b", "{?l*}" gives "?l=a&l=b", and "{/l*}"
          // gives "/a/b".
          parts.push_back(spec.explode && op.named ? named(spec.name, item) : enc(item));
        }
      } else {
        for (const auto& [key, item] : std::get<Map>(*value)) {
          if (!spec.explode) {
            // Unexploded maps alternate keys and values: {("x","1"),("y","2")} in "{m}" gives
            // "x,1,y,2".
            parts.push_back(enc(key));
            parts.push_back(enc(item));
          } else if (op.named) {
            // An exploded map under a named operator puts each key in place of the variable's
            // name: "{;m*}" gives ";x=1;y=2".
            parts.push_back(named(enc(key), item));
          } else {
            parts.push_back(enc(key) + "=" + enc(item));
          }
        }
      }
      if (!spec.explode && op.named) out += spec.name + "=";
      const std::string_view joiner = spec.explode ? op.separator : std::string_view(",");
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += joiner;
        out += parts[i];
      }
    }
  }
  return out;
}

std::expected<std::string, URITemplateError> URITemplate::expand(
    const std::map<std::string, std::string, std::less<>>& variables) const {
  URITemplateVariables values;
  // Each text becomes a text value, so this form never reaches the prefix error or a list or map
  // expansion.
  for (const auto& [name, value] : variables) values.emplace(name, value);
  return expand(values);
}

}  // namespace platform
