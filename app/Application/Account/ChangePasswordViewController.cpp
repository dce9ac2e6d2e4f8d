/*
 * Runs the change-password screen. loadView builds the column on the shared account layout, and
 * viewDidLoad fills it from the current user and wires the button, the fields and the keyboard
 * observer. savePasswordButtonDidTouch checks the fields locally before asking the user service.
 * viewDidLoad dereferences the views loadView creates, so loadView must come first, and the kept
 * top, bottom and header-height constraints are the ones the keyboard handlers move. A successful
 * change pops the screen, while a failed check or request shows an alert.
 */
#include "Application/Account/ChangePasswordViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountStyle.h"
#include "modules/common/Appearance.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/ScreenActions.h"
#include "Application/History/HistoryRules.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageLoader.h"
#include "services/common/User.h"
#include "services/user/UserService.h"

#include <utility>

namespace halvane {

void ChangePasswordViewController::loadView() {
  // Uses the default 180-point header; the three constraints are kept so the keyboard handlers can
  // move them.
  auto layout = makeAccountLayout();
  containerView = layout.containerView;
  headerImageView = layout.headerImageView;
  topLayoutConstraint = layout.top;
  bottomLayoutConstraint = layout.bottom;
  heightHeaderConstraint = layout.headerHeight;
  auto& panel = *containerView;
  profilImageButton = std::make_shared<platform::Button>();
  profilImageButton->setImageName("history_anonymous");
  // Each stack call puts the view 8 points below the lowest one so far, starting under the header.
  stack(panel, profilImageButton, 80);
  quorbImageButton = std::make_shared<platform::Button>();
  quorbImageButton->setHidden(true);
  // Hidden with zero height, it still adds an 8-point gap to the column.
  stack(panel, quorbImageButton, 0);
  profilNameLabel = std::make_shared<platform::Label>();
  stack(panel, profilNameLabel, 24);
  // Pairs each field member with its accessibility identifier, so one loop creates, secures and
  // stacks the three fields.
  const std::pair<std::shared_ptr<platform::FloatingLabelTextField>*, const char*> fields[] = {
      {&orldPasswordTextField, "password_old"}, {&newPasswordTextField, "password_new"}, {&confirmPasswordTextField, "password_confirm"}};
  for (const auto& [field, identifier] : fields) {
    *field = std::make_shared<platform::FloatingLabelTextField>();
    (*field)->setSecureTextEntry(true);
    (*field)->setAccessibilityIdentifier(identifier);
    stack(panel, *field);
  }
  savePasswordButton = std::make_shared<platform::Button>();
  stack(panel, savePasswordButton);
  setView(layout.root);
}

void ChangePasswordViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Without a current user the name, header and avatar stay as built.
  if (auto user = plexa::User::current()) {
    const auto header = historyHeader(user.get());
    profilNameLabel->setText(header.accountName);
    headerImageView->setImageNamed(header.headerImage);
    if (user->avatar()) {
      platform::RemoteImageLoader::Options options;
      // The avatar is fitted to the button's frame, which stack set to the panel width less 32 by
      // 80 points.
      options.fillAndCircle = profilImageButton->frame().size;
      platform::RemoteImageLoader::shared().setImage(*profilImageButton, *user->avatar(), options);
    }
  }
  setTitle(localized("CHANGEPASSWORD_TITLE"));
  configureField(*orldPasswordTextField, "CHANGEPASSWORD_OLD_PASSWORD_HINT");
  configureField(*newPasswordTextField, "CHANGEPASSWORD_NEW_PASSWORD_HINT");
  configureField(*confirmPasswordTextField, "CHANGEPASSWORD_CONFIRM_NEW_PASSWORD_HINT");
  savePasswordButton->setTitle(buttonTitle("CHANGEPASSWORD_BUTTON"));
  savePasswordButton->addTarget(this, "savePasswordButtonDidTouch:", platform::ControlEvent::touchUpInside,
                                weakAction(*this, &ChangePasswordViewController::savePasswordButtonDidTouch));
  // fieldDelegate needs this controller to be owned by a shared_ptr.
  for (const auto& field : {orldPasswordTextField, newPasswordTextField, confirmPasswordTextField})
    field->setDelegate(fieldDelegate(*this));
  keyboard_.observe(weakAction(*this, &ChangePasswordViewController::keybordWillShow),
                    weakAction(*this, &ChangePasswordViewController::keybordWillHide));
  applySystemColours(*view(), containerView.get(), {orldPasswordTextField, newPasswordTextField, confirmPasswordTextField});
  savePasswordButton->layer().borderColor = appearance().mainColor();
  savePasswordButton->setTitleColor(appearance().mainColor());
}

void ChangePasswordViewController::keybordWillShow(const platform::Notification& notification) {
  // Only the keyboard-up path also receives the header height constraint.
  followKeyboardUp(notification, view().get(), bottomLayoutConstraint.get(), topLayoutConstraint.get(),
                   heightHeaderConstraint.get());
}

void ChangePasswordViewController::keybordWillHide(const platform::Notification&) {
  followKeyboardDown(view().get(), bottomLayoutConstraint.get(), topLayoutConstraint.get());
}

void ChangePasswordViewController::savePasswordButtonDidTouch() {
  const std::string oldPassword = orldPasswordTextField->text();
  const std::string newPassword = newPasswordTextField->text();
  // Only the first failing check is reported, so the user fixes one field at a time.
  if (const auto failure = firstFailingPasswordCheck(oldPassword, newPassword, confirmPasswordTextField->text())) {
    // Maps the failing field back to its text field for the OK action's focus.
    std::shared_ptr<platform::FloatingLabelTextField> atFault = failure->field == PasswordField::old ? orldPasswordTextField
                                                                : failure->field == PasswordField::new_ ? newPasswordTextField
                                                                                                        : confirmPasswordTextField;
    auto alert = std::make_shared<platform::AlertController>(localized("ERROR_TITLE"), localized(failure->messageKey),
                                                             platform::AlertControllerStyle::alert);
    // The alert holds the field weakly; if the field is gone, OK focuses nothing.
    std::weak_ptr<platform::FloatingLabelTextField> weakField = atFault;
    alert->addAction(std::make_shared<platform::AlertAction>(
        localized("COMMON_DIALOG_OK_BUTTON"), platform::AlertActionStyle::default_, [weakField](platform::AlertAction&) {
          if (auto field = weakField.lock()) field->becomeFirstResponder();
        }));
    present(alert, true);
    return;
  }
  // Every field gives up focus before the request is sent.
  for (const auto& field : {orldPasswordTextField, newPasswordTextField, confirmPasswordTextField}) field->resignFirstResponder();
  // Without a user service the fields lose focus, but nothing is sent and no HUD shows.
  if (!userService) return;
  auto hud = showLoadingHUD(*view(), true);
  // The strong self keeps the controller alive until the completion runs, even after the
  // controller leaves the screen; shared_from_this needs shared ownership.
  auto self = std::static_pointer_cast<ChangePasswordViewController>(shared_from_this());
  // The service takes the new password first, then the old one.
  userService->changePassword(newPassword, oldPassword, [self, hud](std::expected<void, plexa::AuthError> result) {
    hud->hide(true);
    if (result) {
      // On success the screen pops only when it sits in a navigation stack; otherwise it stays.
      if (auto* navigation = self->navigationController()) navigation->popViewController(true);
      return;
    }
    // A failed request keeps the screen and shows the error through the change-password text
    // table.
    showErrorAlert(*self, result.error(), changePasswordErrorTexts());
  });
}

bool ChangePasswordViewController::textFieldShouldReturn(platform::TextField& field) {
  // Return moves the focus from old to new to confirmation, and from confirmation it submits as
  // the save button does.
  if (&field == orldPasswordTextField.get()) newPasswordTextField->becomeFirstResponder();
  else if (&field == newPasswordTextField.get()) confirmPasswordTextField->becomeFirstResponder();
  else if (&field == confirmPasswordTextField.get()) savePasswordButtonDidTouch();
  // Returns true for every field, including fields other than these three.
  return true;
}

void ChangePasswordViewController::touchesBegan(const std::vector<platform::Touch>&) {
  endEditing(*this);
}

}  // namespace halvane
