#include "platform/ui/ScreenDescriber.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

void describeView(const View& view, std::string& out) {
  if (view.isHidden() || view.alpha() <= 0) return;
  if (dynamic_cast<const NavigationBar*>(&view) != nullptr) return;
  std::string line;
  if (const auto* field = dynamic_cast<const TextField*>(&view)) {
    line = "field";
    if (!field->placeholder().empty()) line += " " + inQuotes(field->placeholder());
    if (field->isSecureTextEntry()) line += " (secure)";
    else line += " text=" + inQuotes(field->text());
  } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
    line = "button " + inQuotes(button->title().empty() ? button->imageName() : button->title());
    if (!button->isEnabled()) line += " (disabled)";
    if (button->isSelected()) line += " (selected)";
  } else if (const auto* label = dynamic_cast<const Label*>(&view)) {
    if (!label->text().empty()) line = "label " + inQuotes(label->text());
  } else if (const auto* image = dynamic_cast<const ImageView*>(&view)) {
    if (!image->imageName().empty()) line = "image " + inQuotes(image->imageName());
    else if (image->image()) line = "image";
  }
  if (!line.empty()) {
    if (!view.accessibilityIdentifier().empty()) line += " id=" + view.accessibilityIdentifier();
    out += "  " + line + "\n";
  }
  for (const auto& subview : view.subviews()) describeView(*subview, out);
}

std::string itemText(const BarButtonItem& item) {
  std::string text = "[" + (item.title().empty() ? item.imageName() : item.title()) + "]";
  if (!item.isEnabled()) text += " (disabled)";
  return text;
}

}  // namespace

TopOfWindow topOfWindow(const Window& window) {
  TopOfWindow top;
  for (ViewController* screen = window.rootViewController().get(); screen != nullptr; screen = screen->presentedViewController()) {
    if (auto* alert = dynamic_cast<AlertController*>(screen)) top.alert = alert;
    else top.screen = screen;
  }
  top.content = top.screen;
  while (auto* navigation = dynamic_cast<NavigationController*>(top.content)) {
    if (navigation->topViewController() == nullptr) break;
    top.content = navigation->topViewController();
  }
  return top;
}

std::string describeScreen(Window& window) {
  window.layoutIfNeeded();
  const TopOfWindow top = topOfWindow(window);
  std::string out;
  if (top.content == nullptr) return "no screen\n";
  out += "screen " + top.content->className();
  if (!top.content->title().empty()) out += " " + inQuotes(top.content->title());
  out += "\n";
  if (auto* navigation = top.content->navigationController(); navigation != nullptr && !navigation->isNavigationBarHidden()) {
    NavigationItem& item = top.content->navigationItem();
    std::string bar = "bar";
    if (auto back = navigation->backButtonTitle(); back && item.leftBarButtonItems.empty()) bar += " < " + *back;
    for (const auto& left : item.leftBarButtonItems) bar += " " + itemText(*left);
    const std::string& title = item.title().empty() ? top.content->title() : item.title();
    bar += " | " + title + " |";
    for (const auto& right : item.rightBarButtonItems) bar += " " + itemText(*right);
    out += bar + "\n";
  }
  if (auto view = top.content->viewIfLoaded()) describeView(*view, out);
  if (top.alert != nullptr) {
    out += top.alert->preferredStyle() == AlertControllerStyle::alert ? "alert" : "sheet";
    if (auto title = top.alert->alertTitle()) out += " " + inQuotes(*title);
    out += "\n";
    if (const auto& message = top.alert->message()) out += "  " + *message + "\n";
    for (const auto& field : top.alert->textFields()) describeView(*field, out);
    std::size_t number = 1;
    for (const auto& action : top.alert->displayedActions()) {
      out += "  " + std::to_string(number++) + ". " + action->title();
      if (action->style() != AlertActionStyle::default_) out += " (" + std::string(alertActionStyleName(action->style())) + ")";
      if (!action->isEnabled()) out += " (disabled)";
      out += "\n";
    }
  }
  return out;
}

}  // namespace platform
