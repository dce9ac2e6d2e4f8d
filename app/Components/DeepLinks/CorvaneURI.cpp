/*
 * Turns a link's host and query into one of ten CorvaneURI cases, or into nothing when the host is
 * unknown. CorvaneURI::parse picks a reader by exact host name. Each reader pulls values through
 * one LinkQuery built from the same components, and the pairing, form and service book readers
 * rely on the shared readers in LinkLookup for their keys and errors. A missing required item or a
 * bad tenant becomes a URITypeError. Filter, sort and list values that cannot be read only leave
 * their field absent, so the link still parses. The generic and web-hook cases read a second link
 * wrapped in the path.
 */
#include "Components/DeepLinks/CorvaneURI.h"

#include <array>
#include <chrono>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Components/DeepLinks/LinkLookup.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"

namespace halvane {

namespace {

using plexa::URITypeError;
using CorvaneParsed = std::expected<std::optional<CorvaneURI>, URITypeError>;

// Used both when the path fails to decode and when it decodes to the empty text.
constexpr const char* kCorvaneInvalidPathDescription = "The url path given is not valid or empty.";

// Carries the inner text so the error shows what failed to parse as a link.
URITypeError corvaneUnconvertiblePath(const std::string& inner) {
  return URITypeError::invalidParameter("path", "The url path given is not convertible to uri : " + inner + ".");
}

// The inner link of a generic or web-hook link: the link's path decoded once
// more, less its first character, read into components.
std::expected<platform::URLComponents, URITypeError> corvaneInnerLink(const platform::URLComponents& components) {
  const auto decoded = platform::strictlyPercentDecoded(components.path());
  if (!decoded || decoded->empty()) return std::unexpected(URITypeError::invalidParameter("path", kCorvaneInvalidPathDescription));
  const std::string inner = decoded->substr(1);
  auto read = platform::URLComponents::parse(inner);
  if (!read) return std::unexpected(corvaneUnconvertiblePath(inner));
  return std::move(*read);
}

// JSON dates as numbers of seconds since 1 January 2001, 00:00:00 UTC,
// counted in a double: the clock's count of nanoseconds reaches about 292
// years from 1970, not from 2001. A date the clock cannot hold is refused.
plexa::ThingFilter::DateForm corvaneReferenceDateForm() {
  using namespace std::chrono;
  // 2001-01-01 counted from the clock's 1970 epoch, 978307200 seconds. A date one minute after it
  // encodes as 60.0, and JSON 60 decodes by adding the offset back.
  static constexpr duration<double> reference = sys_days{year{2001} / January / 1}.time_since_epoch();
  plexa::ThingFilter::DateForm form;
  form.encode = [](plexa::TimePoint date) {
    return nlohmann::json((duration<double>(date.time_since_epoch()) - reference).count());
  };
  // Anything that is not a JSON number, or whose sum the calendar cannot turn into a date, is
  // couldNotConvert for "Date".
  form.decode = [](const nlohmann::json& value) -> std::expected<plexa::TimePoint, plexa::DecodingError> {
    const auto date =
        value.is_number() ? platform::Calendar::dateSince1970(value.get<double>() + reference.count()) : std::nullopt;
    if (!date) return std::unexpected(plexa::DecodingError::couldNotConvert(value, "Date"));
    return *date;
  };
  return form;
}

// Absent for a missing value, a malformed escape or text the bounded JSON parser does not return;
// each caller treats all three the same way.
std::optional<nlohmann::json> corvaneDecodedJSON(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto text = platform::strictlyPercentDecoded(*value);
  if (!text) return std::nullopt;
  auto json = platform::parseBoundedJSON(*text);
  if (!json) return std::nullopt;
  return std::move(*json);
}

// A filter that fails to read leaves the field empty rather than failing the whole link.
std::optional<plexa::ThingFilter> corvaneFilter(const std::optional<std::string>& value) {
  const auto json = corvaneDecodedJSON(value);
  if (!json) return std::nullopt;
  auto filter = plexa::ThingFilter::fromJSON(*json, corvaneReferenceDateForm());
  return filter ? std::optional(std::move(*filter)) : std::nullopt;
}

// The list is all or nothing: "[good, bad]" gives no sorts at all, not one, and so does a
// non-array value.
std::optional<std::vector<plexa::ThingSort>> corvaneSorts(const std::optional<std::string>& value) {
  const auto json = corvaneDecodedJSON(value);
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<plexa::ThingSort> sorts;
  for (const auto& element : *json) {
    auto sort = plexa::ThingSort::fromJSON(element);
    if (!sort) return std::nullopt;
    sorts.push_back(*sort);
  }
  return sorts;
}

// Keeps a missing item apart from an empty one: no item gives nothing, while an item with the
// empty value gives reading("").
std::optional<std::vector<std::string>> corvaneOptionalList(const std::optional<std::string>& value,
                                                     std::vector<std::string> (*reading)(std::string_view)) {
  if (!value) return std::nullopt;
  return reading(*value);
}

std::optional<plexa::Bucket> corvaneBucket(const LinkQuery& query) {
  const auto name = query.value("bucket");
  return name ? std::optional(plexa::Bucket::custom(*name)) : std::nullopt;
}

// Inner query items come first and the outer link's items are appended; an inner "?a=1" with an
// outer "?b=2" gives "?a=1&b=2". The joined text must still parse, or the case fails.
CorvaneParsed corvaneGeneric(const platform::URLComponents& components) {
  auto inner = corvaneInnerLink(components);
  if (!inner) return std::unexpected(inner.error());
  // Decoding cannot fail and the text cannot be empty at this point: corvaneInnerLink has just
  // decoded the same path and found it non-empty.
  const std::string innerText = platform::strictlyPercentDecoded(components.path())->substr(1);
  auto items = inner->queryItems().value_or(std::vector<platform::URLQueryItem>{});
  const auto outer = components.queryItems().value_or(std::vector<platform::URLQueryItem>{});
  items.insert(items.end(), outer.begin(), outer.end());
  inner->setQueryItems(items);
  const std::string link = inner->string();
  if (!platform::URLComponents::parse(link)) return std::unexpected(corvaneUnconvertiblePath(innerText));
  return CorvaneURI(CorvaneURI::Generic{link});
}

CorvaneParsed corvanePairing(const LinkQuery& query) {
  auto pairing = linkPairing(query);
  if (!pairing) return std::unexpected(pairing.error());
  // Labels come only with the long form.
  auto labels = pairing->fromQ ? std::nullopt : corvaneOptionalList(query.value("thingLabels"), cleanList);
  return CorvaneURI(CorvaneURI::Pairing{
      .workspace = std::move(pairing->workspace), .vxcode = std::move(pairing->vxcode), .labels = std::move(labels)});
}

// Only the workspace is required. The title is decoded once more, and a title with a malformed
// escape is dropped instead of raising an error.
CorvaneParsed corvaneThings(const LinkQuery& query) {
  auto workspace = query.required("workspaceId");
  if (!workspace) return std::unexpected(workspace.error());
  const auto title = query.value("title");
  return CorvaneURI(CorvaneURI::Things{.workspace = std::move(*workspace),
                                       .filter = corvaneFilter(query.value("filter")),
                                       .sorts = corvaneSorts(query.value("sort")),
                                       .vxcode = query.value("pairing"),
                                       .title = title ? platform::strictlyPercentDecoded(*title) : std::nullopt});
}

CorvaneParsed corvaneDocument(const LinkQuery& query, const platform::URLComponents& components) {
  // Here the tenant is optional but checked when it is given. The path comes from "p", falling
  // back to the link's own path.
  std::optional<std::string> tenant = query.value("tenant");
  if (tenant)
    if (auto checked = checkedTenant(*tenant); !checked) return std::unexpected(checked.error());
  return CorvaneURI(CorvaneURI::Document{.path = query.value("p").value_or(components.path()),
                                         .workspace = query.value("w"),
                                         .tenant = std::move(tenant),
                                         .bucket = corvaneBucket(query)});
}

CorvaneParsed corvaneFolder(const LinkQuery& query, const platform::URLComponents& components) {
  std::string path = query.value("path").value_or(components.path());
  // Unlike the document case, the folder case requires a tenant.
  auto tenant = query.required("tenant");
  if (!tenant) return std::unexpected(tenant.error());
  if (auto checked = checkedTenant(*tenant); !checked) return std::unexpected(checked.error());
  return CorvaneURI(CorvaneURI::Folder{.path = std::move(path), .tenant = std::move(*tenant), .bucket = corvaneBucket(query)});
}

CorvaneParsed corvaneForm(const LinkQuery& query) {
  auto form = linkForm(query);
  if (!form) return std::unexpected(form.error());
  return CorvaneURI(std::move(*form));
}

CorvaneParsed corvaneServiceBook(const LinkQuery& query) {
  auto book = linkServiceBook(query);
  if (!book) return std::unexpected(book.error());
  return CorvaneURI(CorvaneURI::ServiceBook{.thingId = std::move(book->thingId),
                                            .thingName = std::move(book->thingName),
                                            .tenant = std::move(book->tenant),
                                            .formLabels = corvaneOptionalList(book->formLabels, cleanList)});
}

CorvaneParsed corvaneWebhook(const platform::URLComponents& components) {
  auto inner = corvaneInnerLink(components);
  if (!inner) return std::unexpected(inner.error());
  // Unlike the generic case, the outer query is not merged in, and the method is always "GET".
  return CorvaneURI(CorvaneURI::Webhook{.uri = std::move(*inner), .method = "GET"});
}

CorvaneParsed corvaneThing(const LinkQuery& query) {
  auto id = query.required("id");
  if (!id) return std::unexpected(id.error());
  auto tenant = query.required("tenant");
  if (!tenant) return std::unexpected(tenant.error());
  if (auto checked = checkedTenant(*tenant); !checked) return std::unexpected(checked.error());
  // Lists here use plainList, so their pieces keep empty entries and are not decoded. Editable
  // defaults to the text "false", so it is always set: false unless linkFlag accepts the given
  // value.
  return CorvaneURI(CorvaneURI::Thing{.id = std::move(*id),
                                      .tenant = std::move(*tenant),
                                      .modules = corvaneOptionalList(query.value("modules"), plainList),
                                      .attributesDisplayed = corvaneOptionalList(query.value("attributesDisplayed"), plainList),
                                      .attributesHidden = corvaneOptionalList(query.value("attributesHidden"), plainList),
                                      .editable = linkFlag(query.value("editable").value_or("false")),
                                      .attributesNavigable = corvaneOptionalList(query.value("attributesNavigable"), plainList)});
}

CorvaneParsed corvaneScanner(const LinkQuery& query) {
  auto callback = query.required("callback");
  if (!callback) return std::unexpected(callback.error());
  return CorvaneURI(CorvaneURI::Scanner{.callback = std::move(*callback), .description = query.value("description")});
}

}  // namespace

// Examples: " +007" and "yes" give true; "0", "-000", "no" and "" give false, because after the
// zeros either nothing is left or the next character is not accepted.
bool linkFlag(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string CorvaneURI::scheme() { return platform::Bundle::main()->infoValue("PLEXA_URI_SCHEME").value_or("corvane"); }

// Hosts are compared exactly and case-sensitively, so "serviceBook" is unknown. An unknown host is
// a success holding nothing, not an error.
CorvaneParsed CorvaneURI::parse(const std::string& host, const platform::URLComponents& components) {
  const LinkQuery query(components);
  if (host == "generic") return corvaneGeneric(components);
  if (host == "pairing") return corvanePairing(query);
  if (host == "things") return corvaneThings(query);
  if (host == "document") return corvaneDocument(query, components);
  if (host == "folder") return corvaneFolder(query, components);
  if (host == "form") return corvaneForm(query);
  if (host == "servicebook") return corvaneServiceBook(query);
  if (host == "webhook") return corvaneWebhook(components);
  if (host == "thing") return corvaneThing(query);
  if (host == "scanner") return corvaneScanner(query);
  return std::nullopt;
}

std::string CorvaneURI::caseName() const {
  // Indexed by the variant's index, so this order must follow Case exactly.
  static constexpr std::array<const char*, std::variant_size_v<Case>> names = {
      "generic", "pairing", "things", "form", "document", "folder", "serviceBook", "webhook", "thing", "scanner"};
  return names[case_.index()];
}

}  // namespace halvane
