/*
 * Turns one thing and the screen's options into `sections`. The constructor copies the name,
 * picture and unique id, then builds the free attribute list: sorted by key, hidden keys dropped,
 * and, when a displayed list is given, only those keys in that list's order. It then adds sections
 * for the chosen modules. The picture section goes first, then the name, the unique id, the
 * attributes and, for managers, an add button. Each reserved attribute that gets its own section
 * is removed from the free list. Row rights come from `canEdit` and `canManage`, which read the
 * signed-in user through `userCanManageThings`.
 */
#include "modules/thing/ThingTable.h"

#include <algorithm>
#include <array>
#include <utility>

#include "modules/common/ErrorTexts.h"
#include "platform/foundation/TextOrdering.h"
#include "services/common/User.h"
#include "services/common/Workspace.h"
#include "services/thing/Thing.h"

namespace halvane {

namespace {

// Exact, linear match; an empty list matches nothing.
bool listed(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The title of a reserved attribute's section: the localized text under its
// reserved key, else the key itself.
std::string reservedTitle(const std::string& key, const char* reservedKey, const char* textKey) {
  return key == reservedKey ? localized(textKey) : key;
}

}  // namespace

ThingTable::Modules::Modules(const std::vector<std::string>& names) {
  // Each given name is compared with every known word, so unknown names are ignored and repeats
  // change nothing. For example, {"name", "buttons", "foo"} gives 2 | 16 = 18.
  static const std::array<std::pair<const char*, Modules>, 5> known = {{{"image", image},
                                                                         {"name", name},
                                                                         {"uniqueId", uniqueId},
                                                                         {"attributes", attributes},
                                                                         {"buttons", buttons}}};
  for (const auto& given : names)
    for (const auto& [word, module] : known)
      if (given == word) insert(module);
}

// 1 | 2 | 4 | 8 = 15; the buttons module is not included.
ThingTable::Modules ThingTable::defaultModules() { return Modules{Modules::image, Modules::name, Modules::uniqueId, Modules::attributes}; }

bool userCanManageThings(const std::optional<std::string>& workspace) {
  if (!workspace) return false;
  const auto user = plexa::User::current();
  if (!user || !user->workspaces()) return false;
  return plexa::canManageThing(*user->workspaces(), *workspace);
}

// `thing` must not be null: it is the first member initialized, and the next initializers already
// dereference it.
ThingTable::ThingTable(std::shared_ptr<plexa::Thing> thing_, std::optional<Modules> modules_,
                       const std::optional<std::vector<std::string>>& attributesDisplayed,
                       const std::optional<std::vector<std::string>>& attributesHidden, bool editable_,
                       const std::vector<std::string>& attributesNavigable)
    : thing(std::move(thing_)),
      name(thing->name()),
      image(thing->image()),
      uniqueId(thing->uniqueId()),
      modules(modules_.value_or(defaultModules())),
      editable(editable_) {
  // A thing without an attribute map leaves the free list empty.
  if (const auto& all = thing->attributes()) {
    for (const auto& [key, value] : *all) attributes.emplace_back(key, value);
    std::sort(attributes.begin(), attributes.end(),
              [](const Attribute& a, const Attribute& b) { return platform::textOrderedBefore(a.key(), b.key()); });
  }
  // Hidden keys are removed first, so a key that is both hidden and displayed stays hidden.
  if (attributesHidden)
    std::erase_if(attributes, [&](const Attribute& attribute) { return listed(*attributesHidden, attribute.key()); });
  if (attributesDisplayed) {
    std::erase_if(attributes, [&](const Attribute& attribute) { return !listed(*attributesDisplayed, attribute.key()); });
    // Every remaining key is in the displayed list, so its index is always smaller than the list's
    // size. For example, displayed {"b", "a"} gives b position 0 and a position 1, so b comes
    // first.
    const auto position = [&](const Attribute& attribute) {
      return std::find(attributesDisplayed->begin(), attributesDisplayed->end(), attribute.key()) - attributesDisplayed->begin();
    };
    // The stable sort keeps the key order from the text sort among attributes with equal
    // positions.
    std::stable_sort(attributes.begin(), attributes.end(),
                     [&](const Attribute& a, const Attribute& b) { return position(a) < position(b); });
  }
  // A reserved attribute shown in its own section is removed from the free list so it does not
  // appear twice. Without its module, it stays among the free attributes.
  const auto removeKey = [this](const std::string& key) {
    std::erase_if(attributes, [&](const Attribute& attribute) { return attribute.key() == key; });
  };
  // Computed once here and shared by every row except the add button, which is never editable.
  const bool canEditRows = canEdit();

  if (modules.contains(Modules::name)) {
    sections.emplace_back(reservedTitle(name.key(), "rq:name", "THING_NAME"),
                          std::vector<std::shared_ptr<Row>>{std::make_shared<AttributeRow>(
                              Display::valueOnly, canEditRows, false, listed(attributesNavigable, name.key()), Modules::name, name)});
    removeKey(name.key());
  }
  if (modules.contains(Modules::image)) {
    if (image) {
      // The picture section is built after the name but inserted at the front, so it always heads
      // the table.
      sections.insert(sections.begin(),
                      Section(reservedTitle(image->key(), "rq:image", "PICTURE"),
                              {std::make_shared<AttributeRow>(Display::image, canEditRows, false, false, Modules::image, *image)}));
      removeKey(image->key());
    } else {
      // With no picture attribute, there is no key to translate, so the section takes the
      // localized title and an EmptyRow.
      sections.insert(sections.begin(), Section(localized("PICTURE"), {std::make_shared<EmptyRow>(Display::image, canEditRows, false,
                                                                                                         false, Modules::image)}));
    }
  }
  if (modules.contains(Modules::uniqueId)) {
    if (uniqueId) {
      sections.emplace_back(reservedTitle(uniqueId->key(), "rq:uniqueId", "THING_UNIQUE_ID"),
                            std::vector<std::shared_ptr<Row>>{std::make_shared<AttributeRow>(
                                Display::valueOnly, canEditRows, false, listed(attributesNavigable, uniqueId->key()),
                                Modules::uniqueId, *uniqueId)});
      removeKey(uniqueId->key());
    } else {
      sections.emplace_back(localized("THING_UNIQUE_ID"),
                            std::vector<std::shared_ptr<Row>>{
                                std::make_shared<EmptyRow>(Display::valueOnly, canEditRows, false, false, Modules::uniqueId)});
    }
  }
  if (modules.contains(Modules::attributes)) {
    // Only managers can delete rows, and the add button section exists only for them and only with
    // the attributes module. The buttons module is set on that row but not tested here.
    const bool deletable = canManage();
    std::vector<std::shared_ptr<Row>> rows;
    for (const auto& attribute : attributes)
      rows.push_back(std::make_shared<AttributeRow>(Display::attribute, canEditRows, deletable,
                                                    listed(attributesNavigable, attribute.key()), Modules::attributes, attribute));
    sections.emplace_back(localized("THING_ATTRIBUTE"), std::move(rows));
    if (deletable)
      sections.emplace_back(std::nullopt, std::vector<std::shared_ptr<Row>>{std::make_shared<ButtonRow>(
                                              Display::button, false, false, false, Modules::buttons,
                                              localized("THING_ATTRIBUTE_ADD"), ButtonTableViewCell::ButtonType::add)});
  }
}

bool ThingTable::canManage() const { return userCanManageThings(thing->workspace()); }

bool ThingTable::canEdit() const { return thing->workspace() && (canManage() || editable); }

// A manager gets canEdit true and this false. A non-manager opened with `editable` gets both true.
// Without a workspace, both are false.
bool ThingTable::canEditValuesOnly() const { return thing->workspace() && !canManage() && editable; }

}  // namespace halvane
