/*
 * Lays out an action-menu entry as a 45-point round icon and a 25-point caption pill, both
 * translucent black with white content, placed 10 points apart. setup builds all constraints once,
 * from the entry and the label side given at construction. The caption's own size grows by its
 * insets so the pill fits its text. The button's intrinsic width counts the caption only when the
 * caption sits on the right.
 */
#include "modules/common/controller/menu/ActionMenu.h"

#include "platform/ui/LayoutConstraint.h"

namespace halvane {

using platform::LayoutConstraint;

void ActionMenuLabel::drawText(platform::Rect rect) {
  // Shrinks the drawing rectangle by the insets on each side; a 100-point-wide rect with 10-point
  // left and right insets draws the text in 80 points, starting 10 in.
  Label::drawText(platform::Rect(rect.origin.x + edgeInsets.left, rect.origin.y + edgeInsets.top,
                                 rect.width() - edgeInsets.left - edgeInsets.right,
                                 rect.height() - edgeInsets.top - edgeInsets.bottom));
}

std::optional<platform::Size> ActionMenuLabel::intrinsicContentSize() const {
  // An absent base size counts as zero, so an empty label still reports its insets as its size.
  auto size = Label::intrinsicContentSize().value_or(platform::Size{});
  return platform::Size{size.width + edgeInsets.left + edgeInsets.right, size.height + edgeInsets.top + edgeInsets.bottom};
}

// Ignores the offered size: the pill always sizes to its text plus insets, and the override above
// always returns a value.
platform::Size ActionMenuLabel::sizeThatFits(platform::Size) const { return *intrinsicContentSize(); }

ActionMenuButton::ActionMenuButton(ActionMenu entry, ActionMenuLabelPosition position)
    : action(std::move(entry)),
      labelPosition(position),
      icon(std::make_shared<platform::ImageView>()),
      label(std::make_shared<ActionMenuLabel>()) {
  setup();
}

ActionMenuButton::ActionMenuButton(platform::Rect frame)
    : Button(frame),
      action{"", std::nullopt, true, {}, std::nullopt},
      labelPosition(ActionMenuLabelPosition::right),
      icon(std::make_shared<platform::ImageView>()),
      label(std::make_shared<ActionMenuLabel>()) {
  setup();
}

void ActionMenuButton::setup() {
  const platform::Color dim = platform::Color::white(0, 0.65);
  const platform::Color white{1, 1, 1, 1};

  icon->setBackgroundColor(dim);
  // Rendering the image as a template lets the white tint colour it; an entry without an icon
  // leaves the image view empty.
  icon->setImage(action.icon ? std::optional(action.icon->withRenderingMode(platform::ImageRenderingMode::alwaysTemplate))
                             : std::nullopt);
  icon->setTintColor(white);
  icon->setContentMode(platform::ContentMode::center);
  icon->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(icon);
  icon->topAnchor().constraintEqualTo(topAnchor())->setActive(true);
  icon->bottomAnchor().constraintEqualTo(bottomAnchor())->setActive(true);
  icon->heightAnchor().constraintEqualTo(icon->widthAnchor(), 1, 0)->setActive(true);
  icon->heightAnchor().constraintEqualToConstant(ACTION_HEIGHT)->setActive(true);
  // The square's width: the layout model reads no constraint between two
  // dimensions of one view.
  icon->widthAnchor().constraintEqualToConstant(ACTION_HEIGHT)->setActive(true);

  label->setBackgroundColor(dim);
  label->setTextColor(white);
  label->setFont(platform::Font::systemFont(13, platform::FontWeight::light));
  label->setText(action.title);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(label);
  label->centerYAnchor().constraintEqualTo(icon->centerYAnchor())->setActive(true);
  label->heightAnchor().constraintEqualToConstant(ACTION_LABEL_HEIGHT)->setActive(true);

  // Right: the icon sits on the leading edge and the caption runs from 10 points after it to the
  // button's trailing edge. Left: the icon sits on the trailing edge and the caption ends 10
  // points before it, with no leading constraint, so the caption lies outside the button's bounds.
  if (labelPosition == ActionMenuLabelPosition::right) {
    icon->leadingAnchor().constraintEqualTo(leadingAnchor())->setActive(true);
    label->leadingAnchor().constraintEqualTo(icon->trailingAnchor(), 10)->setActive(true);
    label->trailingAnchor().constraintEqualTo(trailingAnchor())->setActive(true);
  } else {
    icon->trailingAnchor().constraintEqualTo(trailingAnchor())->setActive(true);
    label->trailingAnchor().constraintEqualTo(icon->leadingAnchor(), -10)->setActive(true);
  }

  // Half of each height makes the icon a circle and the caption a pill; masksToBounds clips the
  // content to those shapes.
  icon->layer().cornerRadius = ACTION_HEIGHT / 2;
  label->layer().cornerRadius = ACTION_LABEL_HEIGHT / 2;
  icon->layer().masksToBounds = true;
  label->layer().masksToBounds = true;
}

std::optional<platform::Size> ActionMenuButton::intrinsicContentSize() const {
  double width = ACTION_HEIGHT;
  // Example: a caption with text 40 points wide plus 20 points of insets reports 60, so the button
  // is 45 + 10 + 60 = 115 by 45.
  if (labelPosition == ActionMenuLabelPosition::right) width += 10 + label->intrinsicContentSize()->width;
  return platform::Size{width, ACTION_HEIGHT};
}

}  // namespace halvane
