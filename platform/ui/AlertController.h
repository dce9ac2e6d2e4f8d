#pragma once
// Alerts and action sheets. An alert is presented like any screen but leaves
// its presenter on display. Touching an action dismisses the alert, then
// runs the action's handler (which may present again).

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class BarButtonItem;
class TextField;

enum class AlertActionStyle { default_, cancel, destructive };
enum class AlertControllerStyle { actionSheet, alert };

std::string_view alertActionStyleName(AlertActionStyle style);

class AlertAction {
 public:
  using Handler = std::function<void(AlertAction&)>;

  AlertAction(std::string title, AlertActionStyle style, Handler handler = {})
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

  const std::string& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  const Handler& handler() const { return handler_; }

 private:
  std::string title_;
  AlertActionStyle style_;
  Handler handler_;
  bool enabled_ = true;
};

// Where a sheet points from on a large screen.
struct PopoverPresentationController {
  std::weak_ptr<View> sourceView;
  Rect sourceRect;
  std::weak_ptr<BarButtonItem> barButtonItem;
};

class AlertController : public ViewController {
 public:
  AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle preferredStyle);

  std::optional<std::string> alertTitle() const { return hasTitle_ ? std::optional<std::string>(title()) : std::nullopt; }
  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
  AlertControllerStyle preferredStyle() const { return style_; }

  void addAction(std::shared_ptr<AlertAction> action);
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
  // The actions as shown: in order, with a sheet's cancel action last.
  std::vector<std::shared_ptr<AlertAction>> displayedActions() const;
  std::shared_ptr<AlertAction> preferredAction() const { return preferred_; }
  void setPreferredAction(std::shared_ptr<AlertAction> action) { preferred_ = std::move(action); }

  // Alerts only; a sheet logs the request and adds nothing.
  void addTextField(const std::function<void(TextField&)>& configure = {});
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  PopoverPresentationController& popoverPresentationController() { return popover_; }

  // A touch on the displayed action numbered `number` (from 1), or on the
  // action of that object: dismisses the alert (animated), then runs the
  // handler. False for a disabled or unknown action.
  bool tapAction(std::size_t number);
  bool tapAction(const std::shared_ptr<AlertAction>& action);

  bool keepsPresenterVisible() const override { return true; }

 protected:
  std::string presentationJournalLine() const override;

 private:
  bool hasTitle_;
  std::optional<std::string> message_;
  AlertControllerStyle style_;
  std::vector<std::shared_ptr<AlertAction>> actions_;
  std::shared_ptr<AlertAction> preferred_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  PopoverPresentationController popover_;
};

}  // namespace platform
