/*
 * Implements alerts and action sheets. The constructor keeps the message and style, records
 * whether a title was given, and sets an over-full-screen, cross-dissolve presentation. Actions
 * are stored in the order they are added. displayedActions moves a sheet's cancel actions to the
 * end, and both the numbered tapAction and the journal line use that order, so their numbers
 * agree. A tap checks the action, journals it, and runs its handler once the dismissal is done.
 */
#include "platform/ui/AlertController.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Journal.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace platform {

std::string_view alertActionStyleName(AlertActionStyle style) {
  switch (style) {
    case AlertActionStyle::default_: return "default";
    case AlertActionStyle::cancel: return "cancel";
    case AlertActionStyle::destructive: return "destructive";
  }
  // Reached only for a value outside the three named cases, which is shown as the default style.
  return "default";
}

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle preferredStyle)
    : hasTitle_(title.has_value()), message_(std::move(message)), style_(preferredStyle) {
  if (title) setTitle(std::move(*title));
  setModalPresentationStyle(ModalPresentationStyle::overFullScreen);
  setModalTransitionStyle(ModalTransitionStyle::crossDissolve);
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
  if (action) actions_.push_back(std::move(action));
}

std::vector<std::shared_ptr<AlertAction>> AlertController::displayedActions() const {
  std::vector<std::shared_ptr<AlertAction>> shown = actions_;
  if (style_ == AlertControllerStyle::actionSheet)
    std::ranges::stable_partition(shown, [](const auto& a) { return a->style() != AlertActionStyle::cancel; });
  return shown;
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  if (style_ != AlertControllerStyle::alert) {
    SystemLog::error("Text fields can only be added to an alert, not to an action sheet");
    return;
  }
  auto field = std::make_shared<TextField>();
  if (configure) configure(*field);
  textFields_.push_back(std::move(field));
}

bool AlertController::tapAction(std::size_t number) {
  const auto shown = displayedActions();
  // Numbers start at 1, so 0 or a number past the end gives false and nothing is journaled.
  if (number == 0 || number > shown.size()) return false;
  return tapAction(shown[number - 1]);
}

bool AlertController::tapAction(const std::shared_ptr<AlertAction>& action) {
  // Membership is checked by pointer in actions_, so an equal-looking action that belongs to
  // another controller is refused.
  if (!action || !action->isEnabled() || std::ranges::find(actions_, action) == actions_.end()) return false;
  Journal::record("tap " + action->title());
  // The captured self keeps the controller alive until the handler runs after the dismissal.
  // shared_from_this needs the controller to be owned by a shared_ptr.
  auto self = std::static_pointer_cast<AlertController>(shared_from_this());
  auto runHandler = [self, action] {
    if (action->handler()) action->handler()(*action);
  };
  // When presented, the handler runs as the dismissal's completion. Otherwise it runs at once,
  // inside this call.
  if (presentingViewController() != nullptr) dismiss(true, runHandler);
  else runHandler();
  return true;
}

std::string AlertController::presentationJournalLine() const {
  // Example: a sheet titled Photo with Share and Cancel gives: sheet "Photo": 1. Share 2. Cancel
  // (cancel).
  std::string line = std::string(style_ == AlertControllerStyle::alert ? "alert" : "sheet");
  if (hasTitle_) line += " \"" + title() + "\"";
  if (message_) line += " \"" + *message_ + "\"";
  line += ":";
  std::size_t number = 1;
  for (const auto& action : displayedActions()) {
    line += " " + std::to_string(number++) + ". " + action->title();
    if (action->style() != AlertActionStyle::default_) line += " (" + std::string(alertActionStyleName(action->style())) + ")";
  }
  return line;
}

}  // namespace platform
