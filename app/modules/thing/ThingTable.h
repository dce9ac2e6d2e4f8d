#pragma once
// The model behind the thing screen: from one thing and the options the
// screen was opened with, the sections of rows to show (picture, name,
// unique id, free attributes, add button), each row with its cell kind and
// the rights the signed-in user has on it. Built once, on the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/thing/ButtonTableViewCell.h"
#include "services/common/Localized.h"
#include "services/common/OptionSet.h"

namespace plexa {
class Thing;
}

namespace halvane {

class ThingTable {
 public:
  using Attribute = plexa::LocalizedAttribute<std::string>;

  // Which parts of a thing the screen shows.
  struct Modules : plexa::OptionSet<Modules, std::int64_t> {
    using OptionSet::OptionSet;
    // The union of the modules named exactly "image", "name", "uniqueId",
    // "attributes" and "buttons"; other names add nothing.
    explicit Modules(const std::vector<std::string>& names);

    static const Modules image;
    static const Modules name;
    static const Modules uniqueId;
    static const Modules attributes;
    static const Modules buttons;
  };

  // The cell that shows a row.
  enum class Display { image, valueOnly, attribute, button };

  class Row {
   public:
    Row(Display display, bool editable, bool deletable, bool navigable, Modules module)
        : display(display), editable(editable), deletable(deletable), navigable(navigable), module(module) {}
    virtual ~Row() = default;
    Display display;
    bool editable;
    bool deletable;
    // The value can be explored: listed with the things sharing it.
    bool navigable;
    Modules module;
  };
  class AttributeRow : public Row {
   public:
    AttributeRow(Display display, bool editable, bool deletable, bool navigable, Modules module, Attribute attribute)
        : Row(display, editable, deletable, navigable, module), attribute(std::move(attribute)) {}
    Attribute attribute;
  };
  // A picture or unique id the thing does not have.
  class EmptyRow : public Row {
   public:
    using Row::Row;
  };
  class ButtonRow : public Row {
   public:
    ButtonRow(Display display, bool editable, bool deletable, bool navigable, Modules module, std::string title,
              ButtonTableViewCell::ButtonType type)
        : Row(display, editable, deletable, navigable, module), title(std::move(title)), type(type) {}
    std::string title;
    ButtonTableViewCell::ButtonType type;
  };

  class Section {
   public:
    Section(std::optional<std::string> title, std::vector<std::shared_ptr<Row>> rows)
        : title(std::move(title)), rows(std::move(rows)) {}
    std::optional<std::string> title;
    std::vector<std::shared_ptr<Row>> rows;
  };

  // Without modules: image, name, unique id and attributes.
  static Modules defaultModules();

  ThingTable(std::shared_ptr<plexa::Thing> thing, std::optional<Modules> modules,
             const std::optional<std::vector<std::string>>& attributesDisplayed,
             const std::optional<std::vector<std::string>>& attributesHidden, bool editable,
             const std::vector<std::string>& attributesNavigable);

  // The thing has a workspace and the signed-in user manages things in it,
  // or the opener allowed editing.
  bool canEdit() const;
  // The thing has a workspace and the signed-in user manages things in it.
  bool canManage() const;
  // Editing allowed by the opener only.
  bool canEditValuesOnly() const;

  std::shared_ptr<plexa::Thing> thing;
  Attribute name;
  std::optional<Attribute> image;
  std::optional<Attribute> uniqueId;
  Modules modules;
  bool editable;
  std::vector<Attribute> attributes;
  std::vector<Section> sections;
};

inline constexpr ThingTable::Modules ThingTable::Modules::image{std::int64_t{1}};
inline constexpr ThingTable::Modules ThingTable::Modules::name{std::int64_t{2}};
inline constexpr ThingTable::Modules ThingTable::Modules::uniqueId{std::int64_t{4}};
inline constexpr ThingTable::Modules ThingTable::Modules::attributes{std::int64_t{8}};
inline constexpr ThingTable::Modules ThingTable::Modules::buttons{std::int64_t{16}};

// Whether the signed-in user may manage things in `workspace` (false with
// nobody signed in, no workspace list or no workspace).
bool userCanManageThings(const std::optional<std::string>& workspace);

}  // namespace halvane
