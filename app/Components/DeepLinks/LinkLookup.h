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

// Split at every ",", empty pieces kept, nothing decoded.
std::vector<std::string> plainList(std::string_view text);
// Split at every ",", empty pieces dropped, each piece decoded once more; a
// piece with a malformed escape is dropped.
std::vector<std::string> cleanList(std::string_view text);

// The parameters of the cases both grammars share, read with the same keys,
// in the same order, with the same errors.
struct LinkPairing {
  std::string vxcode;
  std::string workspace;
  // Whether "q" gave them.
  bool fromQ = false;
};
// When the item "q" exists it alone decides: an absent or empty value is
// emptyParameter, a value without "," is invalidParameter (it names no
// workspace); its first piece is the code, its second the workspace, later
// ones are ignored. Otherwise the values of "vxcode", then "workspaceId".
std::expected<LinkPairing, plexa::URITypeError> linkPairing(const LinkQuery& query);

// Both grammars' form case.
struct LinkForm {
  std::string formTemplateId{};
  std::string thingId{};
  std::string tenant{};
  friend bool operator==(const LinkForm&, const LinkForm&) = default;
};
// The values of "id", "thingId", "tenant" in that order; a checked tenant.
std::expected<LinkForm, plexa::URITypeError> linkForm(const LinkQuery& query);

struct LinkServiceBook {
  std::string thingId;
  std::optional<std::string> thingName;
  std::string tenant;
  // The value of "formLabels", unread: each grammar splits it its own way.
  std::optional<std::string> formLabels;
};
// The values of "thingId", then "tenant" (checked); "thingName" and
// "formLabels" optional.
std::expected<LinkServiceBook, plexa::URITypeError> linkServiceBook(const LinkQuery& query);

// A tenant word becomes a host label of an endpoint: a non-empty one that is
// not a plain host label is invalidParameter for "tenant". The empty word is
// accepted.
std::expected<void, plexa::URITypeError> checkedTenant(std::string_view tenant);

}  // namespace halvane
