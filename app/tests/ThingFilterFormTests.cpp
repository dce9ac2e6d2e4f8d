// The filter forms of the thing and thing-shape lists: how they fill from
// the opener's filters, how each field replaces the filters of its
// criterion, the title count, reset, and the hand-over on confirmation.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/thing/ThingShapesFilterViewController.h"
#include "modules/thing/ThingsFilterViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "tests/ThingScreensTestSupport.h"
#include "tindra/Editable.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/Select.h"

namespace halvane {
namespace {

using plexa::ThingFilter;
using Filters = std::vector<ThingFilter>;

std::string formKey(const char* key) { return platform::Bundle::main()->localizedString(key); }
// Builds the title with a count, as "<localized filter title> (n)".
std::string counted(std::size_t n) { return formKey("THINGS_FILTER") + " (" + std::to_string(n) + ")"; }

// A metadata filter for key "serial" with value "S-1", its middle argument left empty.
const ThingFilter kMetadata({.metadata = ThingFilter::MetadataFilter("serial", std::nullopt, "S-1")});

class ThingFilterFormTest : public test::ThingScreensTest {
 protected:
  template <class Screen>
  std::shared_ptr<Screen> open(Filters filters) {
    // Filters are set before the screen is shown so the form builds from them; confirmation stores
    // the handed-over list in handed.
    auto screen = std::make_shared<Screen>();
    screen->setFilters(std::move(filters));
    screen->setOnNewFilterValidated([this](Filters validated) { handed = std::move(validated); });
    screens.show(std::make_shared<platform::NavigationController>(screen));
    settle();
    return screen;
  }
  template <class C>
  std::shared_ptr<C> field(tindra::FormViewController& screen, const char* labelKey) {
    for (const auto& component : screen.form()->components())
      if (component->label() == formKey(labelKey))
        if (auto typed = std::dynamic_pointer_cast<C>(component)) return typed;
    return nullptr;
  }
  static std::vector<std::string> labels(tindra::FormViewController& screen) {
    std::vector<std::string> names;
    for (const auto& component : screen.form()->components()) names.push_back(component->label());
    return names;
  }

  std::optional<Filters> handed;
};

TEST_F(ThingFilterFormTest, EmptyFiltersGiveEmptyFieldsAndTheBareTitle) {
  auto screen = open<ThingsFilterViewController>({});
  // An empty list shows three fields; the pairing select starts at "all" and offers three values
  // with "pair" second.
  EXPECT_EQ(labels(*screen), (std::vector<std::string>{formKey("THINGS_FILTER_BY_NAME"), formKey("THINGS_FILTER_BY_UNIQUE_ID"),
                                                       formKey("THINGS_FILTER_BY_PAIRING")}));
  EXPECT_FALSE(field<tindra::FieldComponent>(*screen, "THINGS_FILTER_BY_NAME")->value());
  auto pairing = field<tindra::SelectComponent>(*screen, "THINGS_FILTER_BY_PAIRING");
  EXPECT_EQ(pairing->value(), "all");
  ASSERT_EQ(pairing->values().size(), 3u);
  EXPECT_EQ(pairing->values()[1]->value(), "pair");
  EXPECT_EQ(screen->title(), formKey("THINGS_FILTER"));
  EXPECT_TRUE(screen->filters().empty());
}

TEST_F(ThingFilterFormTest, FieldsFillFromTheFirstFilterAndReplaceEveryFilterOfTheirCriterion) {
  // Two name filters are given: the field shows the first, "a", and all five count toward the
  // title.
  auto screen = open<ThingsFilterViewController>({ThingFilter({.name_like = "a"}), kMetadata, ThingFilter({.name_like = "b"}),
                                                  ThingFilter({.uniqueId_like = "U"}), ThingFilter({.vxcode_exists = false})});
  auto name = field<tindra::FieldComponent>(*screen, "THINGS_FILTER_BY_NAME");
  EXPECT_EQ(name->value(), "a");
  EXPECT_EQ(field<tindra::FieldComponent>(*screen, "THINGS_FILTER_BY_UNIQUE_ID")->value(), "U");
  EXPECT_EQ(field<tindra::SelectComponent>(*screen, "THINGS_FILTER_BY_PAIRING")->value(), "unpair");
  // The attribute criterion, read-only.
  auto key = field<tindra::FieldComponent>(*screen, "KEY");
  auto value = field<tindra::FieldComponent>(*screen, "VALUE");
  ASSERT_TRUE(key && value);
  EXPECT_EQ(key->value(), "serial");
  EXPECT_EQ(value->value(), "S-1");
  EXPECT_FALSE(key->editable());
  EXPECT_EQ(key->section()->name(), formKey("THING_ATTRIBUTE"));
  EXPECT_EQ(screen->title(), counted(5));

  // A new name removes both "a" and "b" and appends "c" last: 5 - 2 + 1 = 4 filters.
  name->setValue("c");
  EXPECT_EQ(screen->filters(), (Filters{kMetadata, ThingFilter({.uniqueId_like = "U"}), ThingFilter({.vxcode_exists = false}),
                                        ThingFilter({.name_like = "c"})}));
  EXPECT_EQ(screen->title(), counted(4));
  // An empty name removes its filter and adds none, leaving 3.
  name->setValue("");
  EXPECT_EQ(screen->filters().size(), 3u);
  EXPECT_EQ(screen->title(), counted(3));
}

TEST_F(ThingFilterFormTest, PairingChoiceKeepsAtMostOneTagCriterion) {
  auto screen = open<ThingsFilterViewController>({});
  auto pairing = field<tindra::SelectComponent>(*screen, "THINGS_FILTER_BY_PAIRING");
  // "pair" maps to a tag filter that exists, "unpair" to one that does not, and "all" to none;
  // each choice replaces the previous one.
  pairing->setValue("pair");
  EXPECT_EQ(screen->filters(), Filters{ThingFilter({.vxcode_exists = true})});
  pairing->setValue("unpair");
  EXPECT_EQ(screen->filters(), Filters{ThingFilter({.vxcode_exists = false})});
  pairing->setValue("all");
  EXPECT_TRUE(screen->filters().empty());
}

TEST_F(ThingFilterFormTest, ResetKeepsTheAttributeAndTheOpenersOtherFilters) {
  const ThingFilter labels({.labels_in = std::vector<std::string>{"pump"}});
  auto screen = open<ThingsFilterViewController>({labels, kMetadata, ThingFilter({.name_like = "a"}), ThingFilter({.vxcode_exists = true})});
  // Reset drops the name and pairing filters but keeps the labels and metadata filters, leaving 2.
  screen->resetBarButtonItemDidTouch();
  EXPECT_EQ(screen->filters(), (Filters{labels, kMetadata}));
  EXPECT_EQ(screen->title(), counted(2));
  EXPECT_EQ(field<tindra::FieldComponent>(*screen, "KEY")->value(), "serial");
  // Done hands the current list to the callback, which has run once settled.
  screen->doneBarButtonItemDidTouch();
  settle();
  ASSERT_TRUE(handed);
  EXPECT_EQ(*handed, (Filters{labels, kMetadata}));
}

TEST_F(ThingFilterFormTest, ShapeFormHandsBackTheExternalIdLast) {
  auto screen = open<ThingShapesFilterViewController>({ThingFilter({.name_like = "boil"})});
  // The shape form has only name and external id fields; the new external-id filter is appended
  // after the name filter.
  EXPECT_EQ(labels(*screen), (std::vector<std::string>{formKey("THINGS_FILTER_BY_NAME"), formKey("THINGS_FILTER_BY_EXTERNAL_ID")}));
  EXPECT_EQ(field<tindra::FieldComponent>(*screen, "THINGS_FILTER_BY_NAME")->value(), "boil");
  field<tindra::FieldComponent>(*screen, "THINGS_FILTER_BY_EXTERNAL_ID")->setValue("EXT");
  EXPECT_EQ(screen->title(), counted(2));
  screen->doneBarButtonItemDidTouch();
  settle();
  ASSERT_TRUE(handed);
  EXPECT_EQ(*handed, (Filters{ThingFilter({.name_like = "boil"}), ThingFilter({.externalId_like = "EXT"})}));
  // Clearing the name removes its filter and adds none.
  field<tindra::FieldComponent>(*screen, "THINGS_FILTER_BY_NAME")->setValue(std::nullopt);
  EXPECT_EQ(screen->filters(), Filters{ThingFilter({.externalId_like = "EXT"})});
}

}  // namespace
}  // namespace halvane
