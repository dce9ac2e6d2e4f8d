/*
 * Tests of the toast label: its natural size is text size plus fixed insets, each draw reapplies
 * its style over earlier setters, and its rounded ends follow the height only at a layout pass.
 */
#include "ombrix/ToastLabel.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(ToastLabel, NaturalSizeAddsTheInsets) {
  ToastLabel toast;
  EXPECT_EQ(toast.intrinsicContentSize(), (platform::Size{32, 10})) << "empty text";
  toast.draw(toast.bounds());  // the style sets a 12-point font
  toast.setText("Scan");
  // Four characters of 6 points, one line of 14.4 points rounded up.
  EXPECT_EQ(toast.intrinsicContentSize(), (platform::Size{24 + 32, 15 + 10}));
  // Zeroing left and bottom shrinks the size by 16 and 5, so the insets are 16 on each side and 5
  // above and below.
  toast.leftInset = 0;
  toast.bottomInset = 0;
  EXPECT_EQ(toast.intrinsicContentSize(), (platform::Size{24 + 16, 15 + 5}));
}

TEST(ToastLabel, StyleOverridesAtEveryDraw) {
  ToastLabel toast({0, 0, 100, 30});
  toast.setTextColor({1, 0, 0, 1});
  toast.draw(toast.bounds());
  // The red set before drawing does not survive the draw.
  EXPECT_EQ(toast.textColor(), platform::Color::white(1, 1));
  EXPECT_EQ(toast.textAlignment(), platform::TextAlignment::center);
  EXPECT_EQ(toast.backgroundColor(), platform::Color::white(0, 0.6));
  EXPECT_EQ(toast.font(), platform::Font::systemFont(12, platform::FontWeight::light));
  // 100 by 30, less 16 on both sides and 5 above and below, leaves 68 by 20.
  EXPECT_EQ(toast.lastTextRect(), (platform::Rect{16, 5, 68, 20}));
}

TEST(ToastLabel, RoundEndsFollowTheHeight) {
  ToastLabel toast({0, 0, 100, 30});
  toast.layoutIfNeeded();
  EXPECT_TRUE(toast.layer().masksToBounds);
  EXPECT_EQ(toast.layer().cornerRadius, 15);
  toast.setFrame({0, 0, 100, 44});
  EXPECT_EQ(toast.layer().cornerRadius, 15) << "until the next layout pass";
  toast.layoutIfNeeded();
  // Half of the new height 44.
  EXPECT_EQ(toast.layer().cornerRadius, 22);
}

}  // namespace
}  // namespace ombrix
