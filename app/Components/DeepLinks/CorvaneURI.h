#pragma once
// The platform-wide link grammar. Its scheme comes from the configuration
// key "PLEXA_URI_SCHEME" (read anew at each use; "corvane" without it); its
// hosts name ten targets: a wrapped link, pairing, a thing list, a form, a
// document, a folder, a service book, a web hook call, a thing and a
// scanner with a callback. Resolved with plexa::URIResolver<CorvaneURI>.

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Components/DeepLinks/LinkLookup.h"
#include "platform/foundation/URLComponents.h"
#include "services/common/URITypeError.h"
#include "services/store/Bucket.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace halvane {

class CorvaneURI {
 public:
  struct Generic {
    std::string uri{};
    friend bool operator==(const Generic&, const Generic&) = default;
  };
  struct Pairing {
    std::string workspace{};
    std::string vxcode{};
    std::optional<std::vector<std::string>> labels{};
    friend bool operator==(const Pairing&, const Pairing&) = default;
  };
  struct Things {
    std::string workspace{};
    std::optional<plexa::ThingFilter> filter{};
    std::optional<std::vector<plexa::ThingSort>> sorts{};
    std::optional<std::string> vxcode{};
    std::optional<std::string> title{};
    friend bool operator==(const Things&, const Things&) = default;
  };
  using Form = LinkForm;
  struct Document {
    std::string path{};
    std::optional<std::string> workspace{};
    std::optional<std::string> tenant{};
    std::optional<plexa::Bucket> bucket{};
    friend bool operator==(const Document&, const Document&) = default;
  };
  struct Folder {
    std::string path{};
    std::string tenant{};
    std::optional<plexa::Bucket> bucket{};
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct ServiceBook {
    std::string thingId{};
    std::optional<std::string> thingName{};
    std::string tenant{};
    std::optional<std::vector<std::string>> formLabels{};
    friend bool operator==(const ServiceBook&, const ServiceBook&) = default;
  };
  struct Webhook {
    platform::URLComponents uri{};
    std::string method{};
    friend bool operator==(const Webhook&, const Webhook&) = default;
  };
  struct Thing {
    std::string id{};
    std::string tenant{};
    std::optional<std::vector<std::string>> modules{};
    std::optional<std::vector<std::string>> attributesDisplayed{};
    std::optional<std::vector<std::string>> attributesHidden{};
    std::optional<bool> editable{};
    std::optional<std::vector<std::string>> attributesNavigable{};
    friend bool operator==(const Thing&, const Thing&) = default;
  };
  struct Scanner {
    std::string callback{};
    std::optional<std::string> description{};
    friend bool operator==(const Scanner&, const Scanner&) = default;
  };
  using Case = std::variant<Generic, Pairing, Things, Form, Document, Folder, ServiceBook, Webhook, Thing, Scanner>;

  // From any of the cases.
  template <class T>
    requires std::constructible_from<Case, T>
  CorvaneURI(T value) : case_(std::move(value)) {}

  // The configured scheme, "corvane" by default.
  static std::string scheme();
  // The value the host and the query stand for; nothing when the host names
  // none of the ten targets.
  static std::expected<std::optional<CorvaneURI>, plexa::URITypeError> parse(const std::string& host,
                                                                              const platform::URLComponents& components);

  const Case& value() const { return case_; }
  // The case's name: "generic", "pairing", "things", "form", "document",
  // "folder", "serviceBook", "webhook", "thing" or "scanner".
  std::string caseName() const;

  friend bool operator==(const CorvaneURI&, const CorvaneURI&) = default;

 private:
  Case case_;
};

// A flag read the platform's way: after leading white space, an optional
// sign and leading zeros, true when the next character is Y, y, T, t or a
// digit 1 to 9; false otherwise (also for the empty text).
bool linkFlag(std::string_view text);

}  // namespace halvane
