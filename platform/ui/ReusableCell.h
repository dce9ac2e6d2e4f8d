#pragma once
// What table and collection cells share: the reuse identifier they are
// pooled under, the content view their subclasses fill, and the selected
// state.

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform {

class ReusableCell : public View {
 public:
  explicit ReusableCell(Rect frame = {}, std::string reuseIdentifier = {})
      : View(frame), reuseIdentifier_(std::move(reuseIdentifier)), contentView_(std::make_shared<View>()) {
    contentView_->setLayoutRule(LayoutRule::fillSuperview);
    addSubview(contentView_);
  }

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
  View& contentView() { return *contentView_; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool /*animated*/) { selected_ = selected; }
  // Called when the cell leaves the pool for another row or item.
  virtual void prepareForReuse() {}

 private:
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  bool selected_ = false;
};

}  // namespace platform
