// The engine's own resource bundle beside the library: its nibs make the
// engine's cells and its texts are English.

#include "platform/foundation/Bundle.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Window.h"
#include "tindra/FieldCells.h"
#include "tindra/Form.h"
#include "tindra/FormResources.h"
#include "tindra/FormViewController.h"
#include "tindra/Section.h"
#include "tindra/SimpleComponents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tindra_bundle_tests {

using namespace tindra;

// Checks that the engine finds its own bundle by name and that a text lookup gives the English
// text for a known key.
TEST(FormBundleTest, TheBundleBesideTheLibraryGivesCellsAndTexts) {
  const auto bundle = formResourceBundle();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->resourcePath().filename(), "Tindra.bundle");
  EXPECT_EQ(formLocalizedString("FORM_PICTURE_SELECT_OK"), "OK");
  // An unknown key comes back unchanged, so a missing text shows its key rather than an empty
  // label.
  EXPECT_EQ(formLocalizedString("FORM_NOT_A_KEY"), "FORM_NOT_A_KEY");
}

// Shows a form of two sections, checks that the screen description names the form, both sections
// and every row label, then types into the two fields, finding each by its placeholder.
TEST(FormBundleTest, ATwoSectionFormIsDescribedAndTypedInto) {
  platform::test::ScreenFixture fixture;
  int changes = 0;
  auto name = FieldComponent::make("Name", [](FieldComponent& f) { f.setPlaceholder("Your name"); })
                  ->onChange([&](FieldComponent&) { ++changes; });
  auto count = NumericFieldComponent::make("Badges", [](NumericFieldComponent& f) { f.setPlaceholder("How many"); });
  auto agree = SwitchComponent::make("Agree");
  auto form = Form::make("Sign up");
  form << (Section::make("Identity") << name << count) << (Section::make("Options") << agree);
  auto screen = std::make_shared<TindraViewController>(form);
  fixture.show(screen);
  fixture.settle();
  const auto text = fixture.describe();
  for (const char* shown : {"Sign up", "Identity", "Name", "Badges", "Options", "Agree"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  ASSERT_TRUE(fixture.driver().type("Your name", "Ada"));
  ASSERT_TRUE(fixture.driver().type("How many", "12"));
  EXPECT_EQ(name->value(), "Ada");
  // Typing the whole text "Ada" runs the change callback once, not once per character.
  EXPECT_EQ(changes, 1);
  // The numeric field parses the typed text "12" into the whole number 12.
  EXPECT_EQ(count->value(), 12);
  // The form screen sets its navigation bar to prefer large titles.
  EXPECT_TRUE(screen->navigationBar().prefersLargeTitles());
}

}  // namespace tindra_bundle_tests
