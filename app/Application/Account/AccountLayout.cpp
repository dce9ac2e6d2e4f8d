/*
 * Builds the account screens' skeleton of root, panel and header, and lays child views into the
 * panel as a fixed-frame column.
 */
#include "Application/Account/AccountLayout.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace halvane {

AccountLayout makeAccountLayout(double headerHeight) {
  AccountLayout layout;
  const auto bounds = platform::Screen::main().bounds();
  layout.root = std::make_shared<platform::View>(bounds);
  layout.containerView = std::make_shared<platform::View>(bounds);
  layout.root->addSubview(layout.containerView);
  layout.containerView->setTranslatesAutoresizingMaskIntoConstraints(false);
  layout.top = layout.containerView->topAnchor().constraintEqualTo(layout.root->topAnchor(), 0);
  // The constant puts the panel's bottom 100 points above the root's; keyboardHiddenLayout
  // restores the same 100.
  layout.bottom = layout.root->bottomAnchor().constraintEqualTo(layout.containerView->bottomAnchor(), 100);
  // The header gets a screen-wide frame, but only its height is constrained.
  layout.headerImageView = std::make_shared<platform::ImageView>(platform::Rect(0, 0, bounds.width(), headerHeight));
  layout.containerView->addSubview(layout.headerImageView);
  layout.headerImageView->setTranslatesAutoresizingMaskIntoConstraints(false);
  layout.headerHeight = layout.headerImageView->heightAnchor().constraintEqualToConstant(headerHeight);
  platform::LayoutConstraint::activate({layout.top, layout.bottom, layout.headerHeight});
  return layout;
}

void stack(platform::View& panel, std::shared_ptr<platform::View> view, double height) {
  double y = 0;
  // y ends as the lowest bottom edge among the panel's subviews, or 0 for an empty panel.
  for (const auto& existing : panel.subviews()) y = std::max(y, existing->frame().origin.y + existing->frame().height());
  // Insets of 16 on each side and an 8 gap: on a 320-wide panel whose lowest view ends at 120, the
  // frame is (16, 128, 288, height).
  view->setFrame(platform::Rect(16, y + 8, panel.frame().width() - 32, height));
  panel.addSubview(std::move(view));
}

}  // namespace halvane
