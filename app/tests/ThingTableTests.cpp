// The thing screen's table model: sections and rows from a thing and the
// opener's options, and the rights of the signed-in user on each row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/thing/ThingTable.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextOrdering.h"
#include "tests/ThingScreensTestSupport.h"

namespace halvane {
namespace {

using test::thingWith;
using Display = ThingTable::Display;
using Modules = ThingTable::Modules;

// Looks each key up in the main bundle's localized strings, so the expected titles follow whatever
// language the tests run in.
std::string tableText(const char* key) { return platform::Bundle::main()->localizedString(key); }

std::vector<std::string> sectionTitles(const ThingTable& table) {
  std::vector<std::string> titles;
  for (const auto& section : table.sections) titles.push_back(section.title.value_or("<none>"));
  return titles;
}

// Collects the keys of the rows of the attributes module, walking the sections in order. The
// static_cast takes every such row to be an AttributeRow.
std::vector<std::string> freeKeys(const ThingTable& table) {
  std::vector<std::string> keys;
  for (const auto& section : table.sections)
    for (const auto& row : section.rows)
      if (row->module == Modules::attributes) keys.push_back(static_cast<const ThingTable::AttributeRow&>(*row).attribute.key());
  return keys;
}

class ThingTableTest : public test::ThingScreensTest {};

// The fifth constructor argument is the opener's editable flag. For example, "editable only" can
// edit but not manage, so it is values only. "no workspace" has both the right and the flag but
// gets none of the three. The manage right counts only in the thing's own workspace.
TEST_F(ThingTableTest, RightsFollowTheWorkspaceTheManageRightAndTheOpenersPermission) {
  struct Case {
    const char* name;
    std::optional<std::string> workspace;
    bool manage;
    bool editable;
    bool canEdit, canManage, valuesOnly;
  };
  const Case cases[] = {
      {"no workspace", std::nullopt, true, true, false, false, false},
      {"manage right", "rq:workspace:1", true, false, true, true, false},
      {"editable only", "rq:workspace:1", false, true, true, false, true},
      {"neither", "rq:workspace:1", false, false, false, false, false},
      {"right in another workspace", "rq:workspace:2", true, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn("rq:user:halvane#1", c.manage ? allThingRights() : plexa::Privileges{});
    const ThingTable table(thingWith({{"size", "L"}}, c.workspace), std::nullopt, std::nullopt, std::nullopt, c.editable, {});
    EXPECT_EQ(table.canEdit(), c.canEdit);
    EXPECT_EQ(table.canManage(), c.canManage);
    EXPECT_EQ(table.canEditValuesOnly(), c.valuesOnly);
    for (const auto& section : table.sections)
      for (const auto& row : section.rows) {
        // The add button is skipped here and checked on its own below.
        if (row->display == Display::button) continue;
        EXPECT_EQ(row->editable, c.canEdit);
        // Only free attribute rows can be deleted, and only with the manage right.
        EXPECT_EQ(row->deletable, row->module == Modules::attributes && c.canManage);
      }
    // The add section is found as a last section that has no title.
    const bool hasAdd = !table.sections.empty() && !table.sections.back().title;
    EXPECT_EQ(hasAdd, c.canManage);
    if (hasAdd) {
      // The reference dynamic_cast throws if the first row is not a ButtonRow, which fails the
      // case.
      const auto& add = dynamic_cast<const ThingTable::ButtonRow&>(*table.sections.back().rows.at(0));
      EXPECT_EQ(add.title, tableText("THING_ATTRIBUTE_ADD"));
      EXPECT_EQ(add.type, ButtonTableViewCell::ButtonType::add);
      EXPECT_FALSE(add.editable || add.deletable || add.navigable);
    }
    // Each case signs in afresh, so signing out keeps one case's rights from leaking into the
    // next.
    signOut();
  }
  // Nobody signed in: no manage right anywhere.
  const ThingTable anonymous(thingWith({}), std::nullopt, std::nullopt, std::nullopt, false, {});
  EXPECT_FALSE(anonymous.canManage());
}

// With no displayed list, keys are sorted by code point: "B" (0x42), "a" (0x61), "f" (0x66), then
// é (U+00E9). A displayed list both filters and orders the keys. An empty list shows none. A
// hidden key is dropped even when it is displayed.
TEST_F(ThingTableTest, FreeAttributesAreFilteredAndOrderedByTheDisplayedAndHiddenKeys) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> displayed;
    std::optional<std::vector<std::string>> hidden;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"code-point order after composition", std::nullopt, std::nullopt, {"B", "a", "f", "\u00e9"}},
      {"displayed order", std::vector<std::string>{"f", "a"}, std::nullopt, {"f", "a"}},
      {"displayed empty", std::vector<std::string>{}, std::nullopt, {}},
      {"hidden wins over displayed", std::vector<std::string>{"a", "f"}, std::vector<std::string>{"a"}, {"f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "e" with a combining acute accent composes to U+00E9, after "f".
    const ThingTable table(thingWith({{"a", "1"}, {"f", "2"}, {"B", "3"}, {"e\u0301", "4"}}), std::nullopt, c.displayed, c.hidden, false, {});
    auto keys = freeKeys(table);
    // Keys are composed before the comparison, so the decomposed "e" plus accent matches U+00E9 in
    // whichever form the table keeps it.
    for (auto& key : keys) key = platform::canonicallyComposed(key);
    EXPECT_EQ(keys, c.keys);
    // The attribute section stays last and titled even when no key survives.
    EXPECT_EQ(sectionTitles(table).back(), tableText("THING_ATTRIBUTE"));
  }
}

TEST_F(ThingTableTest, ReservedAttributesHaveTheirOwnSectionsWhenTheirModuleIsShown) {
  auto thing = thingWith({{"rq:name", "Pump"}, {"rq:image", "pump.png"}, {"rq:uniqueId", "U-1"}, {"size", "L"}, {"color", "red"}});
  thing->setImage(plexa::LocalizedAttribute<std::string>("rq:image", "pump.png"));
  thing->setUniqueId(plexa::LocalizedAttribute<std::string>("rq:uniqueId", "U-1"));

  // Default modules give picture, name, unique id and attribute sections in that order. The
  // reserved keys stay out of the free attributes, leaving "color" and "size" sorted.
  const ThingTable all(thing, std::nullopt, std::nullopt, std::nullopt, false, {"rq:name"});
  EXPECT_EQ(sectionTitles(all), (std::vector<std::string>{tableText("PICTURE"), tableText("THING_NAME"), tableText("THING_UNIQUE_ID"),
                                                         tableText("THING_ATTRIBUTE")}));
  EXPECT_EQ(all.sections[0].rows[0]->display, Display::image);
  EXPECT_EQ(all.sections[1].rows[0]->display, Display::valueOnly);
  EXPECT_TRUE(all.sections[1].rows[0]->navigable);
  EXPECT_FALSE(all.sections[2].rows[0]->navigable);
  EXPECT_EQ(freeKeys(all), (std::vector<std::string>{"color", "size"}));

  // A reserved key whose module is off is listed among the free attributes.
  const ThingTable some(thing, Modules(std::vector<std::string>{"name", "attributes"}), std::nullopt, std::nullopt, false, {});
  EXPECT_EQ(sectionTitles(some), (std::vector<std::string>{tableText("THING_NAME"), tableText("THING_ATTRIBUTE")}));
  EXPECT_EQ(freeKeys(some), (std::vector<std::string>{"color", "rq:image", "rq:uniqueId", "size"}));

  // No modules at all: no section.
  EXPECT_TRUE(ThingTable(thing, Modules(std::vector<std::string>{"Image"}), std::nullopt, std::nullopt, false, {}).sections.empty());
}

// The name attribute's key "label" titles the name section itself. The absent picture and unique
// id still get an EmptyRow carrying their display kind. No attributes leaves the last section
// empty.
TEST_F(ThingTableTest, MissingPictureAndUniqueIdGiveEmptyRowsAndOtherKeysTitleTheirSections) {
  auto thing = plexa::Thing::init("rq:thing:2", "rq:workspace:1", plexa::LocalizedAttribute<std::string>("label", "Valve"), std::nullopt);
  const ThingTable table(thing, std::nullopt, std::nullopt, std::nullopt, false, {});
  EXPECT_EQ(sectionTitles(table), (std::vector<std::string>{tableText("PICTURE"), "label", tableText("THING_UNIQUE_ID"), tableText("THING_ATTRIBUTE")}));
  EXPECT_TRUE(dynamic_cast<const ThingTable::EmptyRow*>(table.sections[0].rows[0].get()));
  EXPECT_EQ(table.sections[0].rows[0]->display, Display::image);
  EXPECT_TRUE(dynamic_cast<const ThingTable::EmptyRow*>(table.sections[2].rows[0].get()));
  EXPECT_EQ(table.sections[2].rows[0]->display, Display::valueOnly);
  EXPECT_TRUE(table.sections[3].rows.empty());
}

TEST(ThingTableModulesTest, NamesAreComparedExactly) {
  EXPECT_EQ(Modules(std::vector<std::string>{"image", "Image", "pictures"}), Modules::image);
  // The flags for name, unique id, attributes and buttons are 2, 4, 8 and 16, so together they
  // make 30.
  EXPECT_EQ(Modules(std::vector<std::string>{"name", "uniqueId", "attributes", "buttons"}).rawValue, 2 + 4 + 8 + 16);
  EXPECT_TRUE(Modules(std::vector<std::string>{}).isEmpty());
  // 15 is below the buttons flag (16), so the default set never shows buttons.
  EXPECT_EQ(ThingTable::defaultModules().rawValue, 15);
}

}  // namespace
}  // namespace halvane
