// Signature rows in a shown form: strokes become the value, reset and
// component reset empty it, a stored signature is shown and hidden again,
// read-only rows ignore touches, and the table holds still while signing.

#include "platform/ui/Screen.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "tindra/SignatureCell.h"
#include "FormTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tindra_signature_tests {

using namespace tindra;
using platform::Point;

// The alpha of pixel (x, y) of a picture.
int alphaAt(const platform::Image& picture, int x, int y) {
  // Pixels are RGBA bytes in row-major order, four per pixel, with alpha at offset 3. For a
  // picture 200 pixels wide, (50, 10) is byte (10*200+50)*4+3 = 8203. The size_t casts keep the
  // multiply out of int range.
  return picture.pixels()[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.pixelWidth()) + static_cast<std::size_t>(x)) * 4 + 3];
}

// screen is kept as a member so the form stays shown for the whole test.
class SignatureTest : public ::testing::Test {
 protected:
  test::FormFixture fixture{test::engineNibs()};
  int changes = 0;
  std::shared_ptr<TindraViewController> screen;

  // The counter is attached before the form is built, and the cell is only read after the form is
  // shown.
  std::shared_ptr<SignatureCell> show(const std::shared_ptr<SignatureComponent>& component, DisplayMode mode = DisplayMode::editing) {
    component->onChange([this](SignatureComponent&) { ++changes; });
    auto form = Form::make("F", mode);
    form << (Section::make("S") << component);
    screen = fixture.showForm(form);
    return std::dynamic_pointer_cast<SignatureCell>(component->baseCell());
  }
  // Touches on the signature view turn this flag off for the form's table.
  bool tableScrolls() const { return screen->formViewController()->tableView()->isScrollEnabled(); }
};

// Each stroke sets the value to a 1x picture of the whole drawing, sized like the view, and counts
// as one change.
TEST_F(SignatureTest, EachStrokeGivesThePictureOfTheWholeDrawing) {
  auto component = SignatureComponent::make("Sign");
  auto cell = show(component);
  ASSERT_NE(cell, nullptr);
  const auto area = cell->signatureView()->bounds().size;
  cell->signatureView()->stroke({{10, 10}, {60, 10}, {100, 12}});
  ASSERT_TRUE(component->value());
  const auto first = *component->value();
  EXPECT_EQ(first.pixelWidth(), static_cast<int>(area.width));
  EXPECT_EQ(first.pixelHeight(), static_cast<int>(area.height));
  EXPECT_EQ(first.scale(), 1);
  // The corner is clear, (50, 10) lies on the line from (10, 10) to (60, 10), and row 100 has not
  // been drawn yet.
  EXPECT_EQ(alphaAt(first, 0, 0), 0);
  EXPECT_EQ(alphaAt(first, 50, 10), 255);
  EXPECT_EQ(alphaAt(first, 50, 100), 0);

  cell->signatureView()->stroke({{10, 100}, {100, 100}});
  const auto both = *component->value();
  EXPECT_EQ(alphaAt(both, 50, 10), 255);
  EXPECT_EQ(alphaAt(both, 50, 100), 255);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(tableScrolls());
  EXPECT_EQ(cell->signatureView()->backgroundColor(), platform::SystemColors::tertiarySystemGroupedBackground());
}

TEST_F(SignatureTest, ResetEmptiesDrawingAndValueAndHidesTheStoredPicture) {
  // Starts from a 4x4 solid picture as the stored value, which the image view shows.
  auto component = SignatureComponent::make("Sign", test::solidPicture(4, 4, 0), {});
  auto cell = show(component);
  EXPECT_FALSE(cell->signatureImageView()->isHidden()) << "a held signature is shown";
  EXPECT_EQ(cell->signatureImageView()->image(), component->value());
  // The texts are the localization keys themselves.
  EXPECT_EQ(cell->signatureLabel()->text(), "FORM_SIGNATURE_LABEL");
  EXPECT_EQ(cell->resetButton()->title(), "FORM_SIGNATURE_RESET");
  ASSERT_TRUE(cell->resetButton()->tap());
  EXPECT_TRUE(cell->signatureView()->path().isEmpty());
  EXPECT_EQ(component->value(), std::nullopt);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(cell->signatureImageView()->isHidden());

  // A single point still leaves a dot: alpha at (5, 5) is above half, while (9, 9), four pixels
  // away, stays clear.
  cell->signatureView()->stroke({{5, 5}});
  ASSERT_TRUE(component->value()) << "a touch without a move leaves a dot";
  EXPECT_GT(alphaAt(*component->value(), 5, 5), 128);
  EXPECT_EQ(alphaAt(*component->value(), 9, 9), 0);
  component->reset();
  EXPECT_EQ(component->value(), std::nullopt) << "a component reset ends with no signature, whatever the default";
  EXPECT_TRUE(cell->signatureView()->path().isEmpty());
  EXPECT_TRUE(cell->signatureImageView()->isHidden());
}

// Preview mode makes the row read-only.
TEST_F(SignatureTest, AReadOnlyRowIgnoresTouchesAndDisablesReset) {
  auto component = SignatureComponent::make("Sign");
  auto cell = show(component, DisplayMode::preview);
  cell->signatureView()->stroke({{10, 10}, {100, 10}});
  EXPECT_TRUE(cell->signatureView()->path().isEmpty());
  EXPECT_EQ(component->value(), std::nullopt);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(cell->resetButton()->tap());
}

TEST_F(SignatureTest, TheTableHoldsStillWhileAFingerIsDown) {
  auto component = SignatureComponent::make("Sign");
  auto cell = show(component);
  auto& view = *cell->signatureView();
  // nullptr converts to window coordinates, so the touch lands 20 points inside the view.
  const Point origin = view.convert(Point{0, 0}, nullptr);
  const std::vector<platform::Touch> touch{{{origin.x + 20, origin.y + 20}, &view, 1}};
  // Both endings run on the same view, and each must give scrolling back.
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "ended");
    view.touchesBegan(touch);
    EXPECT_FALSE(tableScrolls());
    EXPECT_EQ(view.backgroundColor(), platform::SystemColors::secondarySystemGroupedBackground());
    view.touchesMoved(touch);
    EXPECT_FALSE(tableScrolls());
    if (cancelled) view.touchesCancelled(touch);
    else view.touchesEnded(touch);
    EXPECT_TRUE(tableScrolls());
  }
}

}  // namespace tindra_signature_tests
