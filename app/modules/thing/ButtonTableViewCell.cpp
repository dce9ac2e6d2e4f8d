/*
 * Builds the button row. The constructor makes the button and routes its touch to buttonDidTouch.
 * configure sets the title and a colour chosen by the type, and a touch is passed on to the weak
 * delegate.
 */
#include "modules/thing/ButtonTableViewCell.h"

#include <utility>

#include "modules/common/Appearance.h"
#include "modules/thing/ThingRowCells.h"
#include "platform/ui/Control.h"
#include "platform/ui/Screen.h"

namespace halvane {

ButtonTableViewCell::ButtonTableViewCell(std::string reuseIdentifier) : platform::TableViewCell(std::move(reuseIdentifier)) {
  // buttonView_ keeps the button alive, while the public button is only a weak handle to it.
  buttonView_ = addRowView<platform::Button>(*this, {16, 8, 288, 28}, "button");
  buttonView_->addTarget(this, "buttonDidTouch:", platform::ControlEvent::touchUpInside,
                         [this](platform::Control&) { buttonDidTouch(); });
  button = buttonView_;
}

void ButtonTableViewCell::configure(const std::string& title, ButtonType type_) {
  type = type_;
  auto view = button.lock();
  if (!view) return;
  view->setTitle(title, platform::ControlState::normal);
  // Delete draws the title in system red; add draws it in the appearance's main colour.
  view->setTitleColor(type_ == ButtonType::delete_ ? platform::SystemColors::red() : appearance().mainColor(),
                      platform::ControlState::normal);
}

void ButtonTableViewCell::buttonDidTouch() {
  // With no delegate left, a touch does nothing.
  if (auto receiver = delegate.lock()) receiver->buttonTableViewCellDidTouch(*this);
}

}  // namespace halvane
