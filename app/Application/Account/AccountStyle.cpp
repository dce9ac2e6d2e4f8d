/*
 * Implements the shared looks and view chores of the account screens as free functions that act
 * only on the views and controllers passed in. underlineTermsMessage and presentTermsSheet work as
 * a pair, as the about screen uses them. The first makes the sentence tappable, and its tap
 * handler presents the second's sheet, whose actions perform a segue carrying the page link.
 * Screens given to fieldDelegate must be owned by a shared_ptr.
 */
#include "Application/Account/AccountStyle.h"
#include "modules/common/Appearance.h"

#include "Application/Account/AccountRules.h"
#include "modules/common/ErrorTexts.h"
#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace halvane {

void configureField(platform::FloatingLabelTextField& field, std::string_view key, std::string_view glyph) {
  // One lookup serves as both the floating title and the placeholder.
  const auto text = localized(key);
  field.setTitle(text);
  field.setPlaceholder(text);
  // With an empty glyph the field's icon settings are left as they are.
  if (!glyph.empty()) {
    field.setIconFont("MaterialIcons-Regular", 15);
    field.setIconText(std::string(glyph));
  }
}

void tintNavigationBar(platform::ViewController& screen) {
  auto* navigation = screen.navigationController();
  if (navigation == nullptr) return;
  navigation->navigationBar().setTintColor(appearance().mainColor());
  navigation->navigationBar().setTitleTextAttributes(platform::TextAttributes{appearance().mainColor(), std::nullopt});
}

void makeNavigationBarTransparent(platform::ViewController& screen) {
  auto* navigation = screen.navigationController();
  if (navigation == nullptr) return;
  auto& bar = navigation->navigationBar();
  bar.setBackgroundImage(platform::Image());
  bar.setShadowImage(platform::Image());
  bar.setTranslucent(true);
  navigation->view()->setBackgroundColor(platform::Color::clear());
}

void underlineTermsMessage(platform::Label& label, TextLookup lookup, platform::GestureRecognizer::Action onTap) {
  const std::string message = lookup("SIGNIN_TERMS_PRIVACY_MESSAGE");
  const auto ranges = termsRanges(message, lookup("SIGNIN_TERMS_BLUE_WORD"), lookup("SIGNIN_PRIVACY_BLUE_WORD"));
  // Without both words the label keeps its previous text and its interaction setting.
  if (!ranges) return;
  platform::AttributedString text{message, {}};
  for (const auto& range : {ranges->terms, ranges->privacy})
    text.runs.push_back(platform::TextAttributeRun{range, appearance().mainColor(), platform::UnderlineStyle::single});
  label.setAttributedText(std::move(text));
  label.setUserInteractionEnabled(true);
  // Each call adds one more tap recognizer to the label.
  label.addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(std::move(onTap)));
}

void presentTermsSheet(platform::ViewController& screen, const platform::View& anchor, TextLookup lookup,
                       const std::string& segueId) {
  auto sheet = std::make_shared<platform::AlertController>(std::nullopt, std::nullopt, platform::AlertControllerStyle::actionSheet);
  // These two fields place the sheet when it is shown as a popover.
  sheet->popoverPresentationController().sourceView = screen.view();
  sheet->popoverPresentationController().sourceRect = anchor.frame();
  std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
  // page takes segueId by reference, but each action keeps its own copy, so the actions do not
  // depend on the caller's string.
  const auto page = [weak, &segueId](std::string address) {
    return [weak, segueId, address](platform::AlertAction&) {
      // If the screen is gone by the time of the tap, the action does nothing.
      if (auto self = weak.lock()) self->performSegue(segueId, address);
    };
  };
  sheet->addAction(std::make_shared<platform::AlertAction>(lookup("SIGNIN_TERMS_BLUE_WORD"), platform::AlertActionStyle::default_,
                                                           page(lookup("SIGNIN_TERMS_LINK"))));
  sheet->addAction(std::make_shared<platform::AlertAction>(lookup("SIGNIN_PRIVACY_BLUE_WORD"), platform::AlertActionStyle::default_,
                                                           page(lookup("SIGNIN_PRIVACY_LINK"))));
  // The cancel action carries no handler.
  sheet->addAction(
      std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  screen.present(sheet, true);
}

void applySystemColours(platform::View& root, platform::View* panel,
                        std::initializer_list<std::shared_ptr<platform::FloatingLabelTextField>> fields) {
  const auto background = appearance().screenBackgroundColor();
  root.setBackgroundColor(background);
  if (panel != nullptr) panel->setBackgroundColor(background);
  // Null fields in the list are skipped.
  for (const auto& field : fields)
    if (field) field->setTextColor(appearance().labelTextColor());
}

void closeScreen(platform::ViewController& screen) {
  auto* navigation = screen.navigationController();
  // Pops only when the screen sits on a navigation stack without being its first controller, and
  // popping removes the stack's top. A stack root, or a screen with no stack, is dismissed
  // instead.
  if (navigation != nullptr && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() != &screen) {
    navigation->popViewController(true);
    return;
  }
  screen.dismiss(true);
}

void endEditing(platform::ViewController& screen) {
  const auto view = screen.viewIfLoaded();
  if (!view) return;
  auto& root = *view;
  auto* window = root.window();
  if (window == nullptr) return;
  // A first responder that is not a view leaves focused null, and the loop does nothing.
  auto* focused = dynamic_cast<platform::View*>(window->firstResponder());
  // Walks up from the focused view, and only a focus inside this screen's root is resigned, so
  // another screen's field keeps its focus.
  for (auto* view = focused; view != nullptr; view = view->superview()) {
    if (view == &root) {
      focused->resignFirstResponder();
      return;
    }
  }
}

std::weak_ptr<platform::TextFieldDelegate> fieldDelegate(platform::ViewController& screen) {
  auto* delegate = dynamic_cast<platform::TextFieldDelegate*>(&screen);
  // A screen that is not a delegate yields an expired pointer.
  if (delegate == nullptr) return {};
  // The aliasing constructor shares ownership of the whole screen while pointing at its delegate
  // base. shared_from_this throws std::bad_weak_ptr when the screen is not owned by a shared_ptr.
  return std::shared_ptr<platform::TextFieldDelegate>(screen.shared_from_this(), delegate);
}

}  // namespace halvane
