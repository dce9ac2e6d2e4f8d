/*
 * Helpers on the view tree: a depth-first search for the focused view, a walk up to the enclosing
 * form cell, and a round, shadowed button style.
 */
#include "tindra/ViewExtensions.h"

#include "platform/ui/View.h"
#include "tindra/BaseCell.h"

namespace tindra {

platform::View* findFirstResponder(platform::View& view) {
  if (view.isFirstResponder()) return &view;
  for (const auto& subview : view.subviews())
    if (auto* found = findFirstResponder(*subview)) return found;
  return nullptr;
}

std::shared_ptr<BaseCell> enclosingCell(platform::View& view) {
  // Only the nearest table cell counts; if it is not a BaseCell, the result is null.
  for (platform::View* current = &view; current; current = current->superview())
    if (auto* cell = dynamic_cast<platform::TableViewCell*>(current))
      return std::dynamic_pointer_cast<BaseCell>(cell->shared_from_this());
  return nullptr;
}

void applyRoundButtonStyle(platform::View& button) {
  auto& layer = button.layer();
  // The radius uses the frame height at call time, so a later height change leaves it stale.
  layer.cornerRadius = button.frame().size.height / 2;
  layer.shadowColor = platform::Color{0, 0, 0, 0.25};
  layer.shadowOffset = platform::Size{0, 2};
  layer.shadowOpacity = 1;
  layer.shadowRadius = 5;
  layer.masksToBounds = false;
}

}  // namespace tindra
