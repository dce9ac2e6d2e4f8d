/*
 * Builds the delete confirmation for an attribute. The key is formatted into the localized
 * message. Delete runs onDelete, and Cancel only closes the alert. The caller presents the alert
 * that is returned.
 */
#include "modules/thing/DeleteAttributeAlert.h"

#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"

namespace halvane {

std::shared_ptr<platform::AlertController> deleteAttributeAlert(const std::string& key, std::function<void()> onDelete) {
  const auto bundle = platform::Bundle::main();
  // The key is the single argument filled into the message template.
  const std::vector<platform::FormatArgument> arguments{key};
  auto alert = std::make_shared<platform::AlertController>(bundle->localizedString("THING_ATTRIBUTE_DELETE"),
                                                           platform::formatString(bundle->localizedString("THING_ATTRIBUTE_DELETE_CONFIRM_MESSAGE"), arguments),
                                                           platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<platform::AlertAction>(bundle->localizedString("COMMON_DIALOG_DELETE_BUTTON"),
                                                           platform::AlertActionStyle::destructive,
                                                           [onDelete = std::move(onDelete)](platform::AlertAction&) {
                                                             if (onDelete) onDelete();
                                                           }));
  // Cancel has no handler, so it only closes the alert.
  alert->addAction(std::make_shared<platform::AlertAction>(bundle->localizedString("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  return alert;
}

}  // namespace halvane
