#include "Components/DeepLinks/HalvaneURI.h"

#include <array>

#include "Components/DeepLinks/LinkLookup.h"

namespace halvane {

namespace {

using plexa::URITypeError;
using HalvaneParsed = std::expected<std::optional<HalvaneURI>, URITypeError>;

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "key=value" pieces joined by ";": a piece that is not exactly one key and
// one value, or holds a malformed escape, is dropped; the first pair of a key
// wins.
std::map<std::string, std::string> listAttributes(std::string_view values) {
  std::map<std::string, std::string> attributes;
  for (const auto& piece : splitDroppingEmpty(values, ';')) {
    const auto parts = splitDroppingEmpty(piece, '=');
    if (parts.size() != 2) continue;
    auto key = strictlyPercentDecoded(parts[0]);
    auto value = strictlyPercentDecoded(parts[1]);
    if (!key || !value) continue;
    attributes.emplace(std::move(*key), std::move(*value));
  }
  return attributes;
}

HalvaneParsed parsePairing(const LinkQuery& query) {
  auto fromQ = pairingQuery(query);
  if (!fromQ) return std::unexpected(fromQ.error());
  if (*fromQ) return HalvaneURI(HalvaneURI::Pairing{.workspace = (*fromQ)->second, .vxcode = (*fromQ)->first});
  auto vxcode = query.required("vxcode");
  if (!vxcode) return std::unexpected(vxcode.error());
  auto workspace = query.required("workspaceId");
  if (!workspace) return std::unexpected(workspace.error());
  return HalvaneURI(HalvaneURI::Pairing{.workspace = std::move(*workspace), .vxcode = std::move(*vxcode)});
}

HalvaneParsed parseList(const LinkQuery& query, const platform::URLComponents& components) {
  // The path stands in for a missing title or values; a link always has one,
  // the empty path at least.
  const std::string path = components.path();
  std::string title = query.value("title").value_or(path);
  const std::string values = query.value("values").value_or(path);
  return HalvaneURI(HalvaneURI::List{.title = std::move(title), .attributes = listAttributes(values)});
}

HalvaneParsed parseForm(const LinkQuery& query) {
  auto id = query.required("id");
  if (!id) return std::unexpected(id.error());
  auto thingId = query.required("thingId");
  if (!thingId) return std::unexpected(thingId.error());
  auto tenant = query.required("tenant");
  if (!tenant) return std::unexpected(tenant.error());
  if (auto checked = checkedTenant(*tenant); !checked) return std::unexpected(checked.error());
  return HalvaneURI(HalvaneURI::Form{.formTemplateId = std::move(*id), .thingId = std::move(*thingId), .tenant = std::move(*tenant)});
}

HalvaneParsed parseServiceBook(const LinkQuery& query) {
  auto thingId = query.required("thingId");
  if (!thingId) return std::unexpected(thingId.error());
  auto tenant = query.required("tenant");
  if (!tenant) return std::unexpected(tenant.error());
  if (auto checked = checkedTenant(*tenant); !checked) return std::unexpected(checked.error());
  std::optional<std::vector<std::string>> formLabels;
  if (const auto labels = query.value("formLabels")) formLabels = plainList(*labels);
  return HalvaneURI(HalvaneURI::ServiceBook{.thingId = std::move(*thingId),
                                            .thingName = query.value("thingName"),
                                            .tenant = std::move(*tenant),
                                            .formLabels = std::move(formLabels)});
}

}  // namespace

HalvaneParsed HalvaneURI::parse(const std::string& host, const platform::URLComponents& components) {
  const LinkQuery query(components);
  if (host == "pairing") return parsePairing(query);
  if (host == "list") return parseList(query, components);
  if (host == "form") return parseForm(query);
  if (host == "servicebook") return parseServiceBook(query);
  return std::nullopt;
}

std::string HalvaneURI::caseName() const {
  static constexpr std::array<const char*, std::variant_size_v<Case>> names = {"pairing", "list", "form", "serviceBook"};
  return names[case_.index()];
}

}  // namespace halvane
