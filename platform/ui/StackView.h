#pragma once
// A stack: its arranged subviews one after another along an axis with a
// spacing, placed across the axis by the alignment. The stack writes the
// constraints for them and the constraint solver places them; hidden views
// take no room. With the fill distribution the last view stretches to the
// stack's end; with fill-equally all share the length.

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform {

enum class LayoutConstraintAxis { horizontal, vertical };
enum class StackViewAlignment { fill, leading, center, trailing };
enum class StackViewDistribution { fill, fillEqually, equalCentering };

class StackView : public View {
 public:
  explicit StackView(std::vector<std::shared_ptr<View>> arrangedSubviews = {});

  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
  void addArrangedSubview(std::shared_ptr<View> view);
  void removeArrangedSubview(const View& view);
  LayoutConstraintAxis axis() const { return axis_; }
  void setAxis(LayoutConstraintAxis axis) { axis_ = axis; setNeedsLayout(); }
  StackViewAlignment alignment() const { return alignment_; }
  void setAlignment(StackViewAlignment alignment) { alignment_ = alignment; setNeedsLayout(); }
  StackViewDistribution distribution() const { return distribution_; }
  void setDistribution(StackViewDistribution distribution) { distribution_ = distribution; setNeedsLayout(); }
  double spacing() const { return spacing_; }
  void setSpacing(double spacing) { spacing_ = spacing; setNeedsLayout(); }

  // The natural size: the arranged views' natural sizes and the spacing.
  std::optional<Size> intrinsicContentSize() const override;
  void layoutSubviews() override;

 private:
  void rebuildConstraints();

  std::vector<std::shared_ptr<View>> arranged_;
  LayoutConstraintAxis axis_ = LayoutConstraintAxis::horizontal;
  StackViewAlignment alignment_ = StackViewAlignment::fill;
  StackViewDistribution distribution_ = StackViewDistribution::fill;
  double spacing_ = 0;
  std::vector<std::shared_ptr<LayoutConstraint>> own_;
  std::vector<const View*> builtFor_;
  std::vector<double> builtSettings_;
};

}  // namespace platform
