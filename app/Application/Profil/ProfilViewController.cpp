/*
 * Builds the profile screen in code, fills it from the current user and handles its edits.
 * loadView creates the shared account layout and stacks the avatar, name label, two name fields
 * and save button into its panel. viewDidLoad must come after it, because it wires delegates,
 * keyboard observation and button actions onto those members and then calls displayUser. Saving
 * the names and picking an avatar both write to the current user object first, then send it
 * through userService, and put the earlier values back when the platform refuses. The options
 * sheet leads to the change-password segue or, after a confirmation, to logging out and closing
 * the screen.
 */
#include "Application/Profil/ProfilViewController.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountStyle.h"
#include "modules/common/Appearance.h"
#include "Application/Account/AccountTexts.h"
#include "Application/Account/ScreenActions.h"
#include "Application/History/HistoryRules.h"
#include "modules/common/AvatarButton.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PushNotifications.h"
#include "services/auth/AuthError.h"
#include "services/common/Log.h"
#include "services/common/User.h"
#include "services/user/UserService.h"

namespace halvane {

void ProfilViewController::loadView() {
  // The layout supplies the root view, the panel and the three constraints that the keyboard
  // handlers move later; each is kept in a member because viewDidLoad and the keyboard callbacks
  // reach them only through these fields.
  auto layout = makeAccountLayout();
  containerView = layout.containerView;
  headerImageView = layout.headerImageView;
  topConstraintLayout = layout.top;
  bottomConstraintLayout = layout.bottom;
  heightHeaderConstraintLayout = layout.headerHeight;
  auto& panel = *containerView;
  profilImageButton = std::make_shared<AvatarButton>();
  profilImageButton->setAccessibilityIdentifier("profil_avatar");
  profilImageButton->setImageName("history_anonymous");
  // Views go into the panel in the order they are stacked here; the avatar and name label pass 80
  // and 24 to stack, while the fields and the save button take its default.
  stack(panel, profilImageButton, 80);
  profilNameLabel = std::make_shared<platform::Label>();
  stack(panel, profilNameLabel, 24);
  firstNameTextField = std::make_shared<platform::FloatingLabelTextField>();
  firstNameTextField->setAccessibilityIdentifier("profil_first_name");
  stack(panel, firstNameTextField);
  lastNameTextField = std::make_shared<platform::FloatingLabelTextField>();
  lastNameTextField->setAccessibilityIdentifier("profil_last_name");
  stack(panel, lastNameTextField);
  saveButton = std::make_shared<platform::Button>();
  stack(panel, saveButton);
  // Both bar items are made with an empty title, so only their images show.
  backButton = std::make_shared<platform::BarButtonItem>("");
  backButton->setImageName("close");
  backButton->setAccessibilityIdentifier("profil_back");
  optionsButton = std::make_shared<platform::BarButtonItem>("");
  optionsButton->setImageName("more");
  optionsButton->setAccessibilityIdentifier("profil_options");
  navigationItem().setLeftBarButtonItem(backButton);
  navigationItem().setRightBarButtonItem(optionsButton);
  // The root view is installed last, once every subview and bar item exists.
  setView(layout.root);
}

void ProfilViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  makeNavigationBarTransparent(*this);
  // Both fields share the same delegate, so the return key on either reaches
  // textFieldShouldReturn.
  firstNameTextField->setDelegate(fieldDelegate(*this));
  lastNameTextField->setDelegate(fieldDelegate(*this));
  setTitle(localized("PROFILE_TITLE"));
  saveButton->setTitle(buttonTitle("PROFILE_BUTTON"));
  // Both keyboard callbacks move the constraints stored by loadView, so loadView must have run
  // before this observation starts.
  keyboard_.observe(weakAction(*this, &ProfilViewController::keybordWillShow),
                    weakAction(*this, &ProfilViewController::keybordWillHide));
  saveButton->addTarget(this, "saveButtonDidTouch:", platform::ControlEvent::touchUpInside,
                        weakAction(*this, &ProfilViewController::saveButtonDidTouch));
  profilImageButton->addTarget(this, "profilImageButtonDidTouch:", platform::ControlEvent::touchUpInside,
                               weakAction(*this, &ProfilViewController::profilImageButtonDidTouch));
  backButton->setAction(weakAction(*this, &ProfilViewController::backButtonDidTouch));
  optionsButton->setAction(weakAction(*this, &ProfilViewController::optionsButtonDidTouch));
  // displayUser writes into the fields and views created by loadView, so it only works after them.
  displayUser();
  applySystemColours(*view(), containerView.get(), {firstNameTextField, lastNameTextField});
  // The save button's border and title both take the appearance's main colour.
  saveButton->layer().borderColor = appearance().mainColor();
  saveButton->setTitleColor(appearance().mainColor());
}

void ProfilViewController::displayUser() {
  // With no current user, both fields are still configured and emptied, but the method returns
  // before the name label, header picture and avatar, which keep whatever they showed before.
  auto user = plexa::User::current();
  configureField(*firstNameTextField, "PROFILE_FIRST_NAME_HINT");
  // A user without a first name shows an empty field, the same as having no user at all.
  firstNameTextField->setText(user ? user->firstName().value_or("") : "");
  configureField(*lastNameTextField, "PROFILE_LAST_NAME_HINT");
  lastNameTextField->setText(user ? user->lastName().value_or("") : "");
  if (!user) return;
  const auto header = historyHeader(user.get());
  profilNameLabel->setText(header.accountName);
  headerImageView->setImageNamed(header.headerImage);
  // Only a user with an avatar loads one; otherwise the button keeps its current image, which
  // starts as "history_anonymous".
  if (user->avatar()) profilImageButton->load(*user->avatar());
}

void ProfilViewController::keybordWillShow(const platform::Notification& notification) {
  // The header-height constraint is passed along with bottom and top; the hide handler passes only
  // bottom and top.
  followKeyboardUp(notification, view().get(), bottomConstraintLayout.get(), topConstraintLayout.get(),
                   heightHeaderConstraintLayout.get());
}

void ProfilViewController::keybordWillHide(const platform::Notification&) {
  followKeyboardDown(view().get(), bottomConstraintLayout.get(), topConstraintLayout.get());
}

void ProfilViewController::saveButtonDidTouch() {
  // With no signed-in user, the tap does nothing and shows no message.
  auto user = plexa::User::current();
  if (!user) return;
  const std::string firstName = firstNameTextField->text();
  const std::string lastName = lastNameTextField->text();
  // The check is by emptiness only, so a name made of spaces passes. The first empty field gets
  // focus and nothing is sent.
  if (firstName.empty()) {
    firstNameTextField->becomeFirstResponder();
    return;
  }
  if (lastName.empty()) {
    lastNameTextField->becomeFirstResponder();
    return;
  }
  firstNameTextField->resignFirstResponder();
  // Without a service, the check ends here, before the user object is changed, so the typed names
  // are not applied anywhere.
  if (!userService) return;
  // The request sends the user object itself: the names go on it first and
  // come back off it when the platform refuses them.
  auto previousFirst = user->firstName();
  auto previousLast = user->lastName();
  user->setFirstName(firstName);
  user->setLastName(lastName);
  // The HUD covers the view until the request's callback hides it, whether the request succeeds or
  // fails.
  auto hud = showLoadingHUD(*view(), true);
  // The callback holds this strong pointer, so the screen stays alive until the request answers.
  auto self = std::static_pointer_cast<ProfilViewController>(shared_from_this());
  userService->update(user, [self, hud, user, previousFirst, previousLast](
                                std::expected<std::shared_ptr<plexa::User>, plexa::AuthError> result) {
    if (result) {
      // The returned user is not read: displayUser fetches User::current() again and shows the
      // names already set on it.
      self->displayUser();
    } else {
      // The saved optionals are restored as they were, including absent names.
      user->setFirstName(previousFirst);
      user->setLastName(previousLast);
      self->displayUser();
      self->showError(result.error());
    }
    // The HUD is hidden only after the screen is refreshed and, on failure, after the alert has
    // been presented.
    hud->hide(true);
  });
}

void ProfilViewController::showError(const plexa::AuthError& error) {
  // The title and message are fixed English text rather than localized keys; the message puts the
  // error's description between a fixed prefix and a period.
  auto alert = std::make_shared<platform::AlertController>(std::string("Error"), "An error occured : " + error.description() + ".",
                                                           platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<platform::AlertAction>("OK", platform::AlertActionStyle::cancel));
  present(alert, true);
}

void ProfilViewController::optionsButtonDidTouch() {
  auto sheet = std::make_shared<platform::AlertController>(std::nullopt, std::nullopt, platform::AlertControllerStyle::actionSheet);
  // On a layout that shows it as a popover, the sheet is anchored to the first right bar item,
  // which loadView set to optionsButton; an empty list gives an empty anchor.
  sheet->popoverPresentationController().barButtonItem = navigationItem().rightBarButtonItems.empty()
                                                             ? std::shared_ptr<platform::BarButtonItem>()
                                                             : navigationItem().rightBarButtonItems.front();
  // A weak pointer keeps the sheet's action from holding the screen alive.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  sheet->addAction(std::make_shared<platform::AlertAction>(
      localized("PROFILE_ACTION_MENU_PASSWORD"), platform::AlertActionStyle::default_, [weakSelf](platform::AlertAction&) {
        // The segue runs only if the screen still exists when the action fires.
        if (auto self = weakSelf.lock()) self->performSegue("ChangePasswordSegue", self);
      }));
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("PROFILE_ACTION_MENU_LOGOUT"),
                                                           platform::AlertActionStyle::destructive,
                                                           weakAction(*this, &ProfilViewController::confirmLogout)));
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"),
                                                           platform::AlertActionStyle::cancel));
  present(sheet, true);
}

void ProfilViewController::confirmLogout() {
  auto alert = std::make_shared<platform::AlertController>(localized("LOGOUT_ALERT_TITLE"), localized("LOGOUT_ALERT_MESSAGE"),
                                                           platform::AlertControllerStyle::alert);
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("COMMON_DIALOG_YES_BUTTON"), platform::AlertActionStyle::destructive, [weakSelf](platform::AlertAction&) {
        // weak_from_this yields a ViewController, so the cast is needed to reach userService; if
        // the screen is gone or is another type, the tap does nothing.
        auto self = std::dynamic_pointer_cast<ProfilViewController>(weakSelf.lock());
        if (!self) return;
        // A session the device cannot remove stays, as it stays stored: the
        // person is told and remains signed in here.
        if (self->userService) {
          if (auto done = self->userService->logoutAsked(); !done) {
            showErrorAlert(*self, done.error(), authErrorTexts());
            return;
          }
        }
        // The crash recorder's user identifier is set to an empty string only after a successful
        // or skipped logout.
        platform::CrashRecorder::shared().setUserIdentifier(std::string());
        closeScreen(*self);
      }));
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_NO_BUTTON"),
                                                           platform::AlertActionStyle::cancel));
  present(alert, true);
}

void ProfilViewController::backButtonDidTouch() { closeScreen(*this); }

void ProfilViewController::profilImageButtonDidTouch() {
  auto picker = std::make_shared<platform::ImagePickerController>();
  picker->setSourceType(platform::ImagePickerControllerSourceType::photoLibrary);
  // Editing is turned on so the picker returns a cropped image, which is the only image
  // didFinishPickingMediaWithInfo accepts.
  picker->setAllowsEditing(true);
  // This aliasing pointer shares ownership of the whole screen but points at its picker-delegate
  // base, so the screen lives as long as the picker holds its delegate.
  picker->setDelegate(std::shared_ptr<platform::ImagePickerControllerDelegate>(shared_from_this(), this));
  present(picker, true);
}

void ProfilViewController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) { picker.dismiss(true); }

void ProfilViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                         const platform::ImagePickerInfo& info) {
  // The picker closes whatever it answered; without a crop nothing changes.
  picker.dismiss(true);
  if (!info.editedImage) return;
  // The picked image is copied into shared ownership so that the user object, the button and the
  // upload share one image.
  auto image = std::make_shared<platform::Image>(*info.editedImage);
  auto user = plexa::User::current();
  // The earlier avatar and button image are captured before anything changes, so that a refused
  // upload can restore both.
  auto previousAvatar = user ? user->downloadedAvatar() : nullptr;
  auto previousButtonImage = profilImageButton->image();
  // The new picture shows at once, before the upload answers.
  if (user) user->setDownloadedAvatar(image);
  profilImageButton->setImage(*image, platform::ControlState::normal);
  // With no user or no service, nothing is uploaded: the button keeps the new image, and the user
  // object changes only if it exists.
  if (!user || !userService) return;
  auto self = std::static_pointer_cast<ProfilViewController>(shared_from_this());
  const auto uploaded = [self, user, previousAvatar, previousButtonImage](std::expected<void, plexa::ServerError> result) {
    // Both outcomes are logged at debug level; the failure line includes the error's description.
    plexa::Log("Update user avatar : " + (result ? std::string("success") : "failure(" + result.error().description() + ")"),
               plexa::LogLevel::debug);
    if (result) return;
    // The platform kept the earlier picture: so does the screen.
    user->setDownloadedAvatar(previousAvatar);
    // The button gets back the exact image it showed before the pick.
    static_cast<platform::Button&>(*self->profilImageButton).setImage(previousButtonImage);
    showErrorAlert(*self, result.error(), serverErrorTexts());
  };
  userService->update(image, user, uploaded);
}

bool ProfilViewController::textFieldShouldReturn(platform::TextField& field) {
  // Return on the first field moves focus to the last one; return on the last runs the same path
  // as the save button; other fields only get true.
  if (&field == firstNameTextField.get()) lastNameTextField->becomeFirstResponder();
  else if (&field == lastNameTextField.get()) saveButtonDidTouch();
  return true;
}

void ProfilViewController::touchesBegan(const std::vector<platform::Touch>&) {
  // A touch anywhere on the screen ends editing, which dismisses the keyboard.
  endEditing(*this);
}

}  // namespace halvane
