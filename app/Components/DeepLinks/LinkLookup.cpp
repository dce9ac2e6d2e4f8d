/*
 * Query reading shared by both link grammars: LinkQuery copies a link's query items once and looks
 * names up in order. The list splitters and the pairing, form, service book and tenant readers
 * build on it, so both grammars report the same errors in the same order.
 */
#include "Components/DeepLinks/LinkLookup.h"

#include "services/common/Service.h"

namespace halvane {

namespace {

// Every comma splits and empty pieces are kept: "a,,b," gives ["a", "", "b", ""], and "" gives
// [""].
std::vector<std::string> linkSplitAtCommas(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    pieces.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

}  // namespace

// The pointer points into items_, so it is valid only while this LinkQuery lives.
const platform::URLQueryItem* LinkQuery::item(std::string_view name) const {
  for (const auto& item : items_)
    if (item.name == name) return &item;
  return nullptr;
}

std::optional<std::string> LinkQuery::value(std::string_view name) const {
  const auto* found = item(name);
  // An item with no value reads the same as a missing one.
  return found ? found->value : std::nullopt;
}

std::expected<std::string, plexa::URITypeError> LinkQuery::required(std::string_view name) const {
  auto found = value(name);
  if (!found) return std::unexpected(plexa::URITypeError::missingParameter(std::string(name)));
  return std::move(*found);
}

std::vector<std::string> plainList(std::string_view text) { return linkSplitAtCommas(text); }

std::vector<std::string> cleanList(std::string_view text) {
  std::vector<std::string> pieces;
  for (const auto& piece : linkSplitAtCommas(text)) {
    if (piece.empty()) continue;
    if (auto decoded = platform::strictlyPercentDecoded(piece)) pieces.push_back(std::move(*decoded));
  }
  return pieces;
}

std::expected<LinkPairing, plexa::URITypeError> linkPairing(const LinkQuery& query) {
  // Whether the item exists decides the form, not whether it has a value; "q" with no value is
  // emptyParameter, not a fall-back to "vxcode".
  if (query.item("q")) {
    const auto value = query.value("q");
    if (!value || value->empty()) return std::unexpected(plexa::URITypeError::emptyParameter("q"));
    const auto pieces = linkSplitAtCommas(*value);
    if (pieces.size() < 2)
      return std::unexpected(plexa::URITypeError::invalidParameter(
          "q", "The q parameter must hold the tag code and the workspace, separated by a comma."));
    // "X," splits into ["X", ""] and is accepted with an empty workspace; "X,W,Z" gives code X and
    // workspace W.
    return LinkPairing{.vxcode = pieces[0], .workspace = pieces[1], .fromQ = true};
  }
  auto vxcode = query.required("vxcode");
  if (!vxcode) return std::unexpected(vxcode.error());
  auto workspace = query.required("workspaceId");
  if (!workspace) return std::unexpected(workspace.error());
  return LinkPairing{.vxcode = std::move(*vxcode), .workspace = std::move(*workspace), .fromQ = false};
}

std::expected<LinkForm, plexa::URITypeError> linkForm(const LinkQuery& query) {
  auto id = query.required("id");
  if (!id) return std::unexpected(id.error());
  auto thingId = query.required("thingId");
  if (!thingId) return std::unexpected(thingId.error());
  auto tenant = query.required("tenant");
  if (!tenant) return std::unexpected(tenant.error());
  // Errors follow the reading order: a missing id is reported before a missing thingId or tenant,
  // and the tenant check comes last.
  if (auto checked = checkedTenant(*tenant); !checked) return std::unexpected(checked.error());
  return LinkForm{.formTemplateId = std::move(*id), .thingId = std::move(*thingId), .tenant = std::move(*tenant)};
}

std::expected<LinkServiceBook, plexa::URITypeError> linkServiceBook(const LinkQuery& query) {
  auto thingId = query.required("thingId");
  if (!thingId) return std::unexpected(thingId.error());
  auto tenant = query.required("tenant");
  if (!tenant) return std::unexpected(tenant.error());
  if (auto checked = checkedTenant(*tenant); !checked) return std::unexpected(checked.error());
  return LinkServiceBook{.thingId = std::move(*thingId),
                         .thingName = query.value("thingName"),
                         .tenant = std::move(*tenant),
                         .formLabels = query.value("formLabels")};
}

std::expected<void, plexa::URITypeError> checkedTenant(std::string_view tenant) {
  if (!tenant.empty() && !plexa::isHostLabel(tenant))
    return std::unexpected(plexa::URITypeError::invalidParameter("tenant", "The tenant must be a host name label."));
  return {};
}

}  // namespace halvane
