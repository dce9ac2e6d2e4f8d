/*
 * Hosts the sign-up form below a header picture. When the keyboard shows, the header collapses and
 * swaps its picture, and it springs back when the keyboard hides. loadView places the header and
 * puts the first child screen's view under it. viewDidLoad wires the keyboard observer and the
 * Done item. Done finds the child's form fields by id and validates them. It then registers the
 * account for the customer's tenant behind a loading overlay, and either switches to the scan page
 * or shows the auth error.
 */
#include "HVHomeSignInViewController.h"

#include "Application/Account/ScreenActions.h"
#include "Application/Account/SideScreenRules.h"
#include "Application/Account/AccountRules.h"
#include "HVSignInViewController.h"
#include "Halvane/ViewSwitching.h"
#include "modules/common/Appearance.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "services/user/UserService.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/Select.h"

#include <chrono>

namespace halvane {

namespace {

// Resting header height in points; keybordWillHide restores it and loadView starts with it.
constexpr double kHeaderHeight = 300;

// The first component of the form with the id, when it is a T.
template <class T>
std::shared_ptr<T> component(const tindra::Form& form, std::string_view id) {
  // Returns at the first matching id, so a later component with the same id is never reached. A
  // first match of another type gives null rather than the search going on.
  for (const auto& candidate : form.components())
    if (candidate && candidate->id() == id) return std::dynamic_pointer_cast<T>(candidate);
  return nullptr;
}

std::optional<std::string> textOf(const tindra::Form& form, std::string_view id) {
  auto field = component<tindra::FieldComponent>(form, id);
  // Empty when the id is missing, when the component is not a FieldComponent, or when the field
  // itself holds no value.
  return field ? field->value() : std::nullopt;
}

}  // namespace

void HVHomeSignInViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Screen::main().bounds());
  headerImage = std::make_shared<platform::ImageView>(platform::Rect(0, 0, root->bounds().width(), kHeaderHeight));
  headerImage->setImageNamed("signin_header");
  headerImage->setAccessibilityIdentifier("headerImage");
  headerImage->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(headerImage);
  // Kept as members: heightConstraint is the one moveHeader changes later.
  topConstraint = headerImage->topAnchor().constraintEqualTo(root->topAnchor(), 0);
  heightConstraint = headerImage->heightAnchor().constraintEqualToConstant(kHeaderHeight);
  std::vector<std::shared_ptr<platform::LayoutConstraint>> constraints{
      topConstraint, heightConstraint, headerImage->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
      headerImage->trailingAnchor().constraintEqualTo(root->trailingAnchor())};
  // The form fills the rest.
  if (!children().empty()) {
    // Only a child present when the view loads is placed here. Without one, only the header and
    // the Done item are laid out.
    auto formView = children().front()->view();
    formView->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(formView);
    bottomConstraint = root->bottomAnchor().constraintEqualTo(formView->bottomAnchor(), 0);
    constraints.push_back(bottomConstraint);
    // Pinning the form's top to the header's bottom makes the form follow when the header height
    // shrinks or grows.
    constraints.push_back(formView->topAnchor().constraintEqualTo(headerImage->bottomAnchor()));
    constraints.push_back(formView->leadingAnchor().constraintEqualTo(root->leadingAnchor()));
    constraints.push_back(formView->trailingAnchor().constraintEqualTo(root->trailingAnchor()));
  }
  // Activated together, after both views are inside root, because constraints between views need a
  // common ancestor.
  platform::LayoutConstraint::activate(constraints);
  doneButton_ = std::make_shared<platform::BarButtonItem>("Done", platform::BarButtonItemStyle::done);
  doneButton_->setAccessibilityIdentifier("doneButton");
  navigationItem().setRightBarButtonItem(doneButton_);
  setView(root);
}

void HVHomeSignInViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setNavigationBarOpaque(*this, false);
  setTitle("Sign in");
  keyboard_.observe(weakAction(*this, &HVHomeSignInViewController::keybordWillShow),
                    weakAction(*this, &HVHomeSignInViewController::keybordWillHide));
  doneButton_->setAction(weakAction(*this, &HVHomeSignInViewController::doneButtonDidTouch));
}

void HVHomeSignInViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto* navigation = navigationController()) {
    auto& bar = navigation->navigationBar();
    // The navigation bar is shared with the rest of the stack, so both the item tint and the title
    // colour are set again on every appearance.
    bar.setTintColor(appearance().mainColor());
    auto attributes = bar.titleTextAttributes();
    attributes.foregroundColor = appearance().mainColor();
    bar.setTitleTextAttributes(std::move(attributes));
  }
}

namespace {

// Sets the header's height and, in the shared spring, its picture.
void moveHeader(HVHomeSignInViewController& screen, double height, std::string image) {
  // The constant changes first; the layoutIfNeeded call inside the animation then moves the header
  // to it instead of jumping at the next layout pass.
  if (screen.heightConstraint) screen.heightConstraint->setConstant(height);
  std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
  // Both keyboard handlers share this one spring, so collapsing and restoring move alike.
  platform::View::animate(std::chrono::duration<double>(0.4), std::chrono::duration<double>(0), 0.7, 0.2,
                          platform::AnimationOptions::none, [weak, image = std::move(image)] {
                            // A screen released before the animation runs, or a controller of
                            // another type, is skipped.
                            auto self = std::dynamic_pointer_cast<HVHomeSignInViewController>(weak.lock());
                            if (!self) return;
                            if (self->headerImage) self->headerImage->setImageNamed(image);
                            self->view()->layoutIfNeeded();
                          });
}

}  // namespace

void HVHomeSignInViewController::keybordWillShow(const platform::Notification&) {
  // Collapses to the bar's bottom edge: a bar 44 high at y 20 gives 64. Without a navigation
  // controller the height stays 0 and the header disappears.
  double height = 0;
  if (auto* navigation = navigationController()) {
    const auto frame = navigation->navigationBar().frame();
    height = frame.height() + frame.origin.y;
  }
  moveHeader(*this, height, "history_header");
}

void HVHomeSignInViewController::keybordWillHide(const platform::Notification&) { moveHeader(*this, kHeaderHeight, "signin_header"); }

void HVHomeSignInViewController::doneButtonDidTouch() {
  // Each of these returns is silent: no child, a child of another type, no form, or any message
  // returned by validate(true).
  if (children().empty()) return;
  auto form = std::dynamic_pointer_cast<HVSignInViewController>(children().front());
  if (!form || !form->form()) return;
  if (!form->validate(true).empty()) return;
  const auto& values = *form->form();
  const auto email = textOf(values, "email");
  const auto password = textOf(values, "password");
  // E-mail and password must hold values; the other fields are passed as they are and may be
  // empty.
  if (!email || !password) return;
  // Without the user service nothing can be sent: no overlay, no request.
  if (!userService) return;
  SignUpValues entered{*email, textOf(values, "firstname"), textOf(values, "lastname"), textOf(values, "company"),
                       textOf(values, "phone"), std::nullopt};
  // Country is read through the select component's own cast; when that component is absent, the
  // country stays empty.
  if (auto country = component<tindra::SelectComponent>(values, "country")) entered.country = country->value();
  auto hud = showLoadingHUD(*view(), true);
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  userService->register_(signUpUser(entered), *password, plexa::Tenant::custom(std::string(kCustomerTenant)),
                         [weak, hud](std::expected<std::shared_ptr<plexa::User>, plexa::AuthError> result) {
                           // The overlay is hidden before the weak check, so it goes away even
                           // when the screen is already gone.
                           hud->hide(true);
                           auto self = weak.lock();
                           if (!self) return;
                           if (result) {
                             ViewSwitching::showScanScreen();
                           } else {
                             showErrorAlert(*self, result.error(), authErrorTexts());
                           }
                         });
}

}  // namespace halvane
