#pragma once
// The table cell every form row is shown in. It holds the component it
// shows strongly; the component points back to its last cell weakly. The
// operations below are what the model and the form screen call on a cell;
// here they do nothing, and each kind of cell gives them its behaviour.

#include "platform/ui/TableView.h"

#include <memory>
#include <string>

namespace tindra {

class Component;
class FormViewController;

class BaseCell : public platform::TableViewCell {
 public:
  explicit BaseCell(std::string reuseIdentifier = {}) : platform::TableViewCell(std::move(reuseIdentifier)) {}

  virtual std::shared_ptr<Component> baseComponant() const { return baseComponant_; }
  virtual void setBaseComponant(std::shared_ptr<Component> component) { baseComponant_ = std::move(component); }

  // The first form screen up the responder chain; none outside one.
  virtual std::shared_ptr<FormViewController> formViewController() const;
  // Fills the cell's views from its component.
  virtual void setup() {}
  // The component went back to its default value.
  virtual void reset() {}
  // Right after setup() each time the screen binds the cell.
  virtual void update() {}
  // The user selected the cell's row.
  virtual void didSelect() {}
  // The component's validation errors were recomputed.
  virtual void onValidationChange() {}
  virtual bool cellCanBecomeFirstResponder() { return false; }
  virtual bool cellBecomeFirstResponder() { return becomeFirstResponder(); }
  virtual bool cellResignFirstResponder() { return resignFirstResponder(); }

 private:
  std::shared_ptr<Component> baseComponant_;
};

}  // namespace tindra
