#pragma once
// The button row of the thing screen and of the attribute editor: one
// button, drawn in the main colour to add and in red to delete, whose touch
// goes to the cell's delegate.

#include <memory>
#include <string>

#include "platform/ui/TableView.h"

namespace platform {
class Button;
}

namespace halvane {

class ButtonTableViewCell;

class ButtonTableViewCellDelegate {
 public:
  virtual ~ButtonTableViewCellDelegate() = default;
  virtual void buttonTableViewCellDidTouch(ButtonTableViewCell& cell) = 0;
};

class ButtonTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "ButtonCell";
  enum class ButtonType { add, delete_ };

  explicit ButtonTableViewCell(std::string reuseIdentifier = "ButtonCell");

  ButtonType type = ButtonType::add;
  std::weak_ptr<platform::Button> button;
  std::weak_ptr<ButtonTableViewCellDelegate> delegate;

  void configure(const std::string& title, ButtonType type);
  // The button's action: tells the delegate, when there is one.
  void buttonDidTouch();

 private:
  std::shared_ptr<platform::Button> buttonView_;
};

}  // namespace halvane
