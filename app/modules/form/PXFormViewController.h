#pragma once
// The form-filling screen: loads the template resolved for a thing with the
// user's last draft applied, lets the user fill, validate, confirm and send
// it, reset it, or leave with or without saving a draft. Root of the
// navigation screen that storyboard "Form" starts with; presented modally.

#include <memory>
#include <optional>
#include <string>

#include "tindra/FormViewController.h"

namespace platform {
class BarButtonItem;
}

namespace plexa {
class FormService;
}

namespace halvane {

class SnackBarView;

class PXFormViewController : public tindra::FormViewController {
 public:
  // The facade's form service.
  PXFormViewController();
  explicit PXFormViewController(std::shared_ptr<tindra::Form> with);

  std::shared_ptr<plexa::FormService> formService;
  std::optional<std::string> formTemplateId;
  std::optional<std::string> thingId;
  std::optional<std::string> tenant;
  std::weak_ptr<platform::BarButtonItem> exitBarButtonItem;
  std::weak_ptr<platform::BarButtonItem> resetBarButtonItem;
  std::weak_ptr<platform::BarButtonItem> sendBarButton;

  void viewDidLoad() override;

  void sendForm();
  void confirmReset();
  void confirmSend();
  void confirmExit();
  void exitBarButtonDidTouch() { confirmExit(); }
  void resetBarButtonDidTouch() { confirmReset(); }
  void sendBarButtonDidTouch() { confirmSend(); }

  // The bar offering to reset a restored draft; none until the form loads.
  const std::shared_ptr<SnackBarView>& snackBar() const { return snackBar_; }

 private:
  bool isValidToSend();
  // Puts the arrived form on screen.
  void showLoaded(std::shared_ptr<tindra::Form> loaded);
  std::shared_ptr<SnackBarView> snackBar_;
  // The template has arrived and is the form on screen.
  bool loaded_ = false;
};

namespace formscreen {
// The identifiers the screen needs: all three present and the tenant a
// plain host label.
bool hasIdentifiers(const std::optional<std::string>& formTemplateId, const std::optional<std::string>& thingId,
                    const std::optional<std::string>& tenant);
}  // namespace formscreen

}  // namespace halvane
