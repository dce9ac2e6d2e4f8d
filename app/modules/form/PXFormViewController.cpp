/*
 * Runs the form-filling screen. viewDidLoad styles the bar, checks the identifiers, prepares the
 * reset snack bar and asks the form service for the resolved template, which showLoaded puts on
 * screen and marks as loaded. Sending goes through confirmSend and then sendForm; both check
 * isValidToSend, which refuses until loaded_ is set, and a successful send dismisses the screen.
 * confirmReset clears the form after a yes, and confirmExit offers to save a draft, leave without
 * saving or stay, whenever the form has changes. Each alert action and service callback holds the
 * screen weakly and does nothing once it is gone.
 */
#include "modules/form/PXFormViewController.h"

#include <chrono>

#include "modules/common/Appearance.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "modules/common/SnackBarView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "services/common/Plexa.h"
#include "services/common/Service.h"
#include "services/form/FormService.h"
#include "services/form/UnreadableDraftError.h"
#include "tindra/Form.h"

namespace halvane {

namespace formscreen {

bool hasIdentifiers(const std::optional<std::string>& formTemplateId, const std::optional<std::string>& thingId,
                    const std::optional<std::string>& tenant) {
  // A link's tenant goes into a host name: only a plain label is taken.
  return formTemplateId && thingId && tenant && plexa::isHostLabel(*tenant);
}

}  // namespace formscreen

namespace {

}  // namespace

// The service comes from the facade; a null one leaves the screen with its HUD hidden and nothing
// loaded.
PXFormViewController::PXFormViewController() : formService(plexa::Plexa::formService()) {}

PXFormViewController::PXFormViewController(std::shared_ptr<tindra::Form> with)
    : tindra::FormViewController(std::move(with)), formService(plexa::Plexa::formService()) {}

void PXFormViewController::viewDidLoad() {
  tindra::FormViewController::viewDidLoad();
  auto* navigation = navigationController();
  // The bar is styled only when the screen sits in a navigation controller: white buttons and a
  // white title on the appearance's main color.
  if (navigation) {
    auto& bar = navigation->navigationBar();
    bar.setTintColor(platform::Color{1, 1, 1, 1});
    bar.setBackgroundColor(appearance().mainColor());
    bar.setBarTintColor(appearance().mainColor());
    bar.setTitleTextAttributes({platform::Color{1, 1, 1, 1}, std::nullopt});
  }
  if (auto send = sendBarButton.lock()) send->setTitle(localized("FORM_SEND_SEND_BUTTON"));
  // Only the screen's own buttons close it.
  setModalInPresentation(true);
  // The HUD covers the navigation controller's view when there is one, so the bar is blocked too
  // while loading.
  auto hud = showLoadingHUD(navigation ? *navigation->view() : *view(), true);

  // When an identifier is missing or the tenant is not a plain host label, the screen both pops
  // and dismisses, which covers both the pushed and the presented case.
  if (!formscreen::hasIdentifiers(formTemplateId, thingId, tenant)) {
    hud->hide(true);
    if (navigation) navigation->popViewController(true);
    dismiss(true);
    return;
  }
  const auto weak = std::weak_ptr<ViewController>(weak_from_this());
  // The snack bar is made before the request so the callback can show it; its action only asks
  // whether to reset and does not reset at once.
  snackBar_ = SnackBarView::make(view(), localized("FORM_SNACKBAR_MESSAGE"),
                                 SnackBarView::ActionTitle::action(localized("FORM_SNACKBAR_ACTION")), [weak](SnackBarView&) {
                                   if (auto self = weak.lock()) static_cast<PXFormViewController&>(*self).confirmReset();
                                 });
  // No service: the HUD goes and the form stays unloaded, so sending is refused.
  if (!formService) return hud->hide(true);
  // hasIdentifiers has already checked all three values, so they are unwrapped here and the tenant
  // is passed as a custom tenant.
  formService->resolvedFormTemplate(
      *formTemplateId, *thingId, plexa::Tenant::custom(*tenant),
      [weak, hud](std::expected<std::shared_ptr<tindra::Form>, plexa::ServerError> result) {
        // The HUD is hidden before checking whether the screen still exists.
        hud->hide(true);
        auto self = std::static_pointer_cast<PXFormViewController>(weak.lock());
        if (!self) return;
        if (!result) {
          // The template came but the drafts kept could not be read: that is
          // told, never shown as a form without draft, and the form is still
          // there to be filled.
          auto withoutDraft = plexa::formWithoutDraft(result.error());
          // staysOpen is read before the form is moved into showLoaded; when it is true the
          // alert's button leaves the screen open, otherwise the button dismisses it.
          const bool staysOpen = withoutDraft != nullptr;
          if (withoutDraft) self->showLoaded(std::move(withoutDraft));
          return showErrorAlert(*self, result.error(), serverErrorTexts(), [weak, staysOpen](platform::AlertAction&) {
            if (auto screen = weak.lock(); screen && !staysOpen) screen->dismiss(true);
          });
        }
        // A restored draft is what changed the form on its arrival.
        const bool restored = *result && (*result)->hasChanges();
        // restored is read before the form is handed over, so it reflects the form exactly as it
        // arrived; a null form counts as not restored.
        self->showLoaded(*result);
        // A restored draft: the bar offers to start again.
        if (restored && self->snackBar_) self->snackBar_->show(std::chrono::duration<double>(3.0));
      });
}

// Reloading the table after setForm makes the rows show the new form's fields; setting loaded_ is
// what lets isValidToSend pass.
void PXFormViewController::showLoaded(std::shared_ptr<tindra::Form> loaded) {
  setForm(std::move(loaded));
  loaded_ = true;
  if (auto table = tableView()) table->reloadData();
}

bool PXFormViewController::isValidToSend() {
  // Until the template has arrived the form on screen is an empty stand-in.
  if (!loaded_ || !formTemplateId || !thingId) return false;
  // Validation only runs once the template and both identifiers are there; the tenant is checked
  // last, after the form's own errors.
  const auto errors = validate(true);
  return errors.empty() && tenant;
}

// An invalid form gets no confirmation at all; the alert offers cancel and send.
void PXFormViewController::confirmSend() {
  if (!isValidToSend()) return;
  auto confirm = std::make_shared<platform::AlertController>(localized("FORM_SEND_TITLE"), localized("FORM_SEND_CONFIRMATION_MESSAGE"),
                                                            platform::AlertControllerStyle::alert);
  confirm->addAction(std::make_shared<platform::AlertAction>(localized("FORM_SEND_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  confirm->addAction(std::make_shared<platform::AlertAction>(
      localized("FORM_SEND_SEND_BUTTON"), platform::AlertActionStyle::default_,
      [weak = std::weak_ptr<ViewController>(weak_from_this())](platform::AlertAction&) {
        // sendForm repeats the validity check itself, so the check also holds when it is called
        // without this alert.
        if (auto self = weak.lock()) static_cast<PXFormViewController&>(*self).sendForm();
      }));
  present(confirm, true);
}

void PXFormViewController::sendForm() {
  if (!isValidToSend() || !formService) return;
  auto* navigation = navigationController();
  auto hud = showLoadingHUD(navigation ? *navigation->view() : *view(), true);
  // The values are sent from the current form; the HUD stays up until the answer comes.
  formService->submitFormData(form(), *formTemplateId, tenant, *thingId,
                              [weak = std::weak_ptr<ViewController>(weak_from_this()), hud](std::expected<void, plexa::ServerError> result) {
                                hud->hide(true);
                                auto self = weak.lock();
                                if (!self) return;
                                // A refused submission keeps every value for another try.
                                if (!result) return showErrorAlert(*self, result.error(), serverErrorTexts());
                                // Only a successful submission closes the screen.
                                self->dismiss(true);
                              });
}

// Reached from both the snack bar and the reset button; the sheet is anchored at the reset button
// when it appears as a popover.
void PXFormViewController::confirmReset() {
  auto sheet = std::make_shared<platform::AlertController>(localized("FORM_RESET_CONFIRM_TITLE"), localized("FORM_RESET_CONFIRM_MESSAGE"),
                                                          platform::AlertControllerStyle::actionSheet);
  sheet->popoverPresentationController().barButtonItem = resetBarButtonItem;
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_NO_BUTTON"), platform::AlertActionStyle::cancel));
  sheet->addAction(std::make_shared<platform::AlertAction>(
      localized("COMMON_DIALOG_YES_BUTTON"), platform::AlertActionStyle::default_,
      [weak = std::weak_ptr<ViewController>(weak_from_this())](platform::AlertAction&) {
        auto self = std::static_pointer_cast<PXFormViewController>(weak.lock());
        // A form that is missing when the user confirms leaves nothing to reset.
        if (!self || !self->form()) return;
        // reset changes the form in place, so the table is reloaded to show the cleared values.
        self->form()->reset();
        if (auto table = self->tableView()) table->reloadData();
      }));
  present(sheet, true);
}

void PXFormViewController::confirmExit() {
  // No form or no changes: the screen closes at once without asking.
  if (!form() || !form()->hasChanges()) return dismiss(true);
  auto sheet = std::make_shared<platform::AlertController>(localized("FORM_EXIT_TITLE"), localized("FORM_EXIT_MESSAGE"),
                                                          platform::AlertControllerStyle::actionSheet);
  // The sheet is anchored at the first left bar item, when there is one.
  if (!navigationItem().leftBarButtonItems.empty())
    sheet->popoverPresentationController().barButtonItem = navigationItem().leftBarButtonItems.front();
  const auto weak = std::weak_ptr<ViewController>(weak_from_this());
  sheet->addAction(std::make_shared<platform::AlertAction>(
      localized("FORM_EXIT_SAVE_DRAFT"), platform::AlertActionStyle::default_, [weak](platform::AlertAction&) {
        auto self = std::static_pointer_cast<PXFormViewController>(weak.lock());
        if (!self) return;
        // The draft is saved under the template and thing ids, as empty strings when they are
        // missing; a missing service or form skips saving and goes straight to dismiss.
        if (self->formService && self->form() &&
            !self->formService->saveDraft(*self->form(), self->formTemplateId.value_or(""), self->thingId.value_or(""))) {
          // Nothing was kept: the form stays open with every value.
          auto error = std::make_shared<platform::AlertController>(localized("ERROR_TITLE"), localized("FORM_DRAFT_NOT_SAVED_MESSAGE"),
                                                                   platform::AlertControllerStyle::alert);
          error->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_OK_BUTTON"), platform::AlertActionStyle::cancel));
          return self->present(error, true);
        }
        self->dismiss(true);
      }));
  // Leaving without saving drops the changes and closes the screen.
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("FORM_EXIT_YES"), platform::AlertActionStyle::destructive,
                                                           [weak](platform::AlertAction&) {
                                                             if (auto self = weak.lock()) self->dismiss(true);
                                                           }));
  // Cancel leaves the form open as it is.
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("FORM_EXIT_NO"), platform::AlertActionStyle::cancel));
  present(sheet, true);
}

}  // namespace halvane
