#pragma once
// A screen to open, with the parameters it needs. A feature's identity is its
// case alone: two features are equal when their cases are, whatever their
// payloads, and hash as their case names.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modules/document/controller/DocumentViewController.h"
#include "platform/media/Image.h"
#include "services/common/Service.h"
#include "services/store/Bucket.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace plexa {
struct FormDataDetails;
}

namespace halvane {

class Feature {
 public:
  struct Servicebook {
    std::string thing{};  // the thing's id
    std::optional<std::string> thingName{};
    std::optional<std::vector<std::string>> labels{};  // form labels
    std::optional<std::string> tenant{};
  };
  struct Folder {
    std::string path{};
    std::string tenant{};
    std::optional<plexa::Bucket> bucket{};
  };
  struct FormPreview {
    std::shared_ptr<const plexa::FormDataDetails> formData{};
    std::optional<std::string> reportName{};
    plexa::Tenant tenant = plexa::Tenant::Case::automatic;
  };
  struct Form {
    std::string formTemplateId{};
    std::string thingId{};
    std::string tenant{};
  };
  struct Document {
    DocumentViewController::Origin origin;
    std::optional<plexa::Bucket> bucket{};
    plexa::Tenant tenant = plexa::Tenant::Case::automatic;
  };
  struct Sniper {
    std::optional<platform::Image> image{};
  };
  struct Thing {
    std::string id{};
    std::string tenant{};
    std::optional<std::vector<std::string>> modules{};
    std::optional<std::vector<std::string>> attributesDisplayed{};
    std::optional<std::vector<std::string>> attributesHidden{};
    std::optional<bool> editable{};
    std::optional<std::vector<std::string>> attributesNavigable{};
  };
  struct Pairing {
    std::string vxcode{};  // the tag code to pair
    std::string workspace{};
    std::optional<std::vector<std::string>> labels{};
  };
  struct Things {
    std::optional<plexa::ThingFilter> filter{};
    std::optional<std::vector<plexa::ThingSort>> sorts{};
    std::optional<std::string> vxcode{};
    std::optional<std::string> title{};
    std::string workspace{};
  };
  struct ThingShapes {
    std::optional<plexa::ThingFilter> filter{};
    std::string workspace{};
  };
  struct Scanner {};

  using Case = std::variant<Servicebook, Folder, FormPreview, Form, Document, Sniper, Thing, Pairing, Things, ThingShapes,
                            Scanner>;
  enum class Kind { servicebook, folder, formPreview, form, document, sniper, thing, pairing, things, thingShapes, scanner };

  Feature(Servicebook value) : case_(std::move(value)) {}
  Feature(Folder value) : case_(std::move(value)) {}
  Feature(FormPreview value) : case_(std::move(value)) {}
  Feature(Form value) : case_(std::move(value)) {}
  Feature(Document value) : case_(std::move(value)) {}
  Feature(Sniper value) : case_(std::move(value)) {}
  Feature(Thing value) : case_(std::move(value)) {}
  Feature(Pairing value) : case_(std::move(value)) {}
  Feature(Things value) : case_(std::move(value)) {}
  Feature(ThingShapes value) : case_(std::move(value)) {}
  Feature(Scanner value) : case_(value) {}

  // A feature cannot be rebuilt from its name: always nothing.
  static std::optional<Feature> init(std::string_view rawValue);

  Kind kind() const { return static_cast<Kind>(case_.index()); }
  // The case's name: "servicebook", "folder", "formPreview", "form",
  // "document", "sniper", "thing", "pairing", "things", "thingShapes",
  // "scanner".
  std::string rawValue() const;
  const Case& value() const { return case_; }
  // The payload when the feature is of case T.
  template <class T>
  const T* as() const {
    return std::get_if<T>(&case_);
  }

  friend bool operator==(const Feature& a, const Feature& b) { return a.kind() == b.kind(); }

 private:
  Case case_;
};

}  // namespace halvane

template <>
struct std::hash<halvane::Feature> {
  std::size_t operator()(const halvane::Feature& feature) const noexcept {
    return std::hash<std::string>{}(feature.rawValue());
  }
};
