#pragma once
// The application's own links: scheme "halvane", whose host names the
// target (pairing a tag with a workspace, a document list selected by
// attributes, a form to fill for a thing, the service book of a thing) and
// whose query items carry its parameters. Resolved with
// plexa::URIResolver<HalvaneURI>::resolve.

#include <concepts>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Components/DeepLinks/LinkLookup.h"
#include "platform/foundation/URLComponents.h"
#include "services/common/URITypeError.h"

namespace halvane {

class HalvaneURI {
 public:
  struct Pairing {
    std::string workspace{};
    std::string vxcode{};
    friend bool operator==(const Pairing&, const Pairing&) = default;
  };
  struct List {
    std::string title{};
    std::map<std::string, std::string> attributes{};
    friend bool operator==(const List&, const List&) = default;
  };
  using Form = LinkForm;
  struct ServiceBook {
    std::string thingId{};
    std::optional<std::string> thingName{};
    std::string tenant{};
    std::optional<std::vector<std::string>> formLabels{};
    friend bool operator==(const ServiceBook&, const ServiceBook&) = default;
  };
  using Case = std::variant<Pairing, List, Form, ServiceBook>;

  // From any of the cases.
  template <class T>
    requires std::constructible_from<Case, T>
  HalvaneURI(T value) : case_(std::move(value)) {}

  // "halvane", fixed.
  static std::string scheme() { return "halvane"; }
  // The value the host and the query stand for; nothing when the host is
  // not "pairing", "list", "form" or "servicebook".
  static std::expected<std::optional<HalvaneURI>, plexa::URITypeError> parse(const std::string& host,
                                                                              const platform::URLComponents& components);

  const Case& value() const { return case_; }
  // The case's name: "pairing", "list", "form" or "serviceBook".
  std::string caseName() const;

  friend bool operator==(const HalvaneURI&, const HalvaneURI&) = default;

 private:
  Case case_;
};

}  // namespace halvane
