/*
 * Reads the halvane links: parse dispatches on the exact host to one of four readers, each working
 * from a single LinkQuery. Pairing, form and service book use the shared readers in LinkLookup.
 * The list case builds an attribute map from "key=value" text. An unknown host gives an empty
 * success.
 */
#include "Components/DeepLinks/HalvaneURI.h"

#include <array>

#include "Components/DeepLinks/LinkLookup.h"

namespace halvane {

namespace {

using plexa::URITypeError;
using HalvaneParsed = std::expected<std::optional<HalvaneURI>, URITypeError>;

// Empty pieces are dropped: "a;;b;" gives ["a", "b"] and "" gives nothing. The loop runs while
// start <= size so that the last piece is still read.
std::vector<std::string> halvaneSplitDroppingEmpty(std::string_view text, char separator) {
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
std::map<std::string, std::string> halvaneListAttributes(std::string_view values) {
  std::map<std::string, std::string> attributes;
  for (const auto& piece : halvaneSplitDroppingEmpty(values, ';')) {
    // The split drops empties, so "k==v" still counts as two parts and gives k → v, while "a=1=2"
    // and "=v" are dropped.
    const auto parts = halvaneSplitDroppingEmpty(piece, '=');
    if (parts.size() != 2) continue;
    auto key = platform::strictlyPercentDecoded(parts[0]);
    auto value = platform::strictlyPercentDecoded(parts[1]);
    if (!key || !value) continue;
    attributes.emplace(std::move(*key), std::move(*value));
  }
  return attributes;
}

HalvaneParsed halvanePairing(const LinkQuery& query) {
  auto pairing = linkPairing(query);
  if (!pairing) return std::unexpected(pairing.error());
  return HalvaneURI(HalvaneURI::Pairing{.workspace = std::move(pairing->workspace), .vxcode = std::move(pairing->vxcode)});
}

HalvaneParsed halvaneList(const LinkQuery& query, const platform::URLComponents& components) {
  // The path stands in for a missing title or values; a link always has one,
  // the empty path at least.
  const std::string path = components.path();
  // The title is taken as given, with no decoding, while the values are decoded piece by piece.
  std::string title = query.value("title").value_or(path);
  const std::string values = query.value("values").value_or(path);
  return HalvaneURI(HalvaneURI::List{.title = std::move(title), .attributes = halvaneListAttributes(values)});
}

HalvaneParsed halvaneForm(const LinkQuery& query) {
  auto form = linkForm(query);
  if (!form) return std::unexpected(form.error());
  return HalvaneURI(std::move(*form));
}

HalvaneParsed halvaneServiceBook(const LinkQuery& query) {
  auto book = linkServiceBook(query);
  if (!book) return std::unexpected(book.error());
  std::optional<std::vector<std::string>> formLabels;
  // Halvane splits the labels with plainList, which keeps empty pieces and does not decode them,
  // unlike the corvane service book.
  if (book->formLabels) formLabels = plainList(*book->formLabels);
  return HalvaneURI(HalvaneURI::ServiceBook{.thingId = std::move(book->thingId),
                                            .thingName = std::move(book->thingName),
                                            .tenant = std::move(book->tenant),
                                            .formLabels = std::move(formLabels)});
}

}  // namespace

HalvaneParsed HalvaneURI::parse(const std::string& host, const platform::URLComponents& components) {
  const LinkQuery query(components);
  if (host == "pairing") return halvanePairing(query);
  if (host == "list") return halvaneList(query, components);
  if (host == "form") return halvaneForm(query);
  if (host == "servicebook") return halvaneServiceBook(query);
  return std::nullopt;
}

std::string HalvaneURI::caseName() const {
  static constexpr std::array<const char*, std::variant_size_v<Case>> names = {"pairing", "list", "form", "serviceBook"};
  return names[case_.index()];
}

}  // namespace halvane
