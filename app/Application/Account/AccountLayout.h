#pragma once
// The view skeleton of the account screens: a background panel under a
// header picture, placed by three constraints the keyboard handling moves
// (the panel's top and bottom margins and the header's height). Each screen
// adds its own views to the panel.

#include <memory>

namespace platform {
class ImageView;
class LayoutConstraint;
class View;
}  // namespace platform

namespace halvane {

struct AccountLayout {
  std::shared_ptr<platform::View> root;
  std::shared_ptr<platform::View> containerView;
  std::shared_ptr<platform::ImageView> headerImageView;
  std::shared_ptr<platform::LayoutConstraint> top;
  std::shared_ptr<platform::LayoutConstraint> bottom;
  std::shared_ptr<platform::LayoutConstraint> headerHeight;
};

// A screen-sized root with the panel (top margin 0, bottom margin 100) and a
// header of height `headerHeight` at the panel's top.
AccountLayout makeAccountLayout(double headerHeight = 180);

// Places `view` in the panel below the previous ones (a simple column).
void stack(platform::View& panel, std::shared_ptr<platform::View> view, double height = 44);

}  // namespace halvane
