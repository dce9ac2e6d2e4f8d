#pragma once
// Address templates with "{...}" expressions (RFC 6570, all four levels):
// simple, reserved ("+"), fragment ("#"), label ("."), path ("/"),
// parameter (";"), query ("?") and continuation ("&") expansion, prefix
// (":n") and explode ("*") modifiers, several variables per expression, and
// dotted variable names such as "thing.id".
//
// A template is read once from its text (a malformed one is refused) and
// expanded with a table of variables; each value is encoded by its
// operator's rules, so a value never adds a delimiter of its own where the
// operator does not allow it.

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

struct URITemplateError {
  enum class Kind {
    malformed,  // the text is no template
    prefixOnComposite,  // a ":n" modifier on a list or a map
  };
  Kind kind;
  // Where the fault lies in the template text (a byte offset).
  std::size_t position = 0;
  std::string message;
};

// A variable's value: a text, a list of texts, or a map of texts in its own
// order. An empty list or map counts as undefined, as a missing variable.
using URITemplateValue = std::variant<std::string, std::vector<std::string>, std::vector<std::pair<std::string, std::string>>>;
using URITemplateVariables = std::map<std::string, URITemplateValue, std::less<>>;

class URITemplate {
 public:
  static std::expected<URITemplate, URITemplateError> parse(std::string_view text);

  const std::string& text() const { return text_; }
  // The variable names of every expression, in order of appearance.
  std::vector<std::string> variableNames() const;

  std::expected<std::string, URITemplateError> expand(const URITemplateVariables& variables) const;
  // Every value a text.
  std::expected<std::string, URITemplateError> expand(const std::map<std::string, std::string, std::less<>>& variables) const;

  struct VarSpec {
    std::string name;
    std::size_t prefix = 0;  // 0: none
    bool explode = false;
    std::size_t position = 0;
  };
  struct Expression {
    char op = 0;  // 0 for simple expansion
    std::vector<VarSpec> variables;
  };
  // A literal text (already encoded) or an expression.
  using Piece = std::variant<std::string, Expression>;

 private:
  URITemplate(std::string text, std::vector<Piece> pieces) : text_(std::move(text)), pieces_(std::move(pieces)) {}

  std::string text_;
  std::vector<Piece> pieces_;
};

}  // namespace platform
