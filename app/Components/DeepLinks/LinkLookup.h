#pragma once
// How the deep-link grammars read a link's query: the item K is the first
// query item named exactly K (later ones are never consulted); the value of
// K is that item's value, absent when there is no such item or it has no
// value. Also the list and text readings and the checks both grammars
// share.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/URLComponents.h"
#include "services/common/URITypeError.h"

namespace halvane {

class LinkQuery {
 public:
  explicit LinkQuery(const platform::URLComponents& components)
      : items_(components.queryItems().value_or(std::vector<platform::URLQueryItem>{})) {}

  // The first item named `name`, or none.
  const platform::URLQueryItem* item(std::string_view name) const;
  std::optional<std::string> value(std::string_view name) const;
  // The value, or missingParameter for `name`.
  std::expected<std::string, plexa::URITypeError> required(std::string_view name) const;

 private:
  std::vector<platform::URLQueryItem> items_;
};

// `text` with every "%XX" decoded once; none when a "%" is not followed by
// two hexadecimal digits.
std::optional<std::string> strictlyPercentDecoded(std::string_view text);
// Split at every ",", empty pieces kept, nothing decoded.
std::vector<std::string> plainList(std::string_view text);
// Split at every ",", empty pieces dropped, each piece decoded once more; a
// piece with a malformed escape is dropped.
std::vector<std::string> cleanList(std::string_view text);

// "q" as the tag code and the workspace, when the item "q" exists: an
// absent or empty value is emptyParameter, a value without "," is
// invalidParameter (it names no workspace); pieces after the second are
// ignored. None when there is no item "q".
std::expected<std::optional<std::pair<std::string, std::string>>, plexa::URITypeError> pairingQuery(const LinkQuery& query);

// A tenant word becomes a host label of an endpoint: a non-empty one that is
// not a plain host label is invalidParameter for "tenant". The empty word is
// accepted.
std::expected<void, plexa::URITypeError> checkedTenant(std::string_view tenant);

}  // namespace halvane
