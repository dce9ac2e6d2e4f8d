#pragma once
// The confirmation asked before an attribute is deleted, on the thing
// screen and in the attribute editor: titled "THING_ATTRIBUTE_DELETE", its
// message naming the key, with a destructive Delete and a Cancel.

#include <functional>
#include <memory>
#include <string>

namespace platform {
class AlertController;
}

namespace halvane {

std::shared_ptr<platform::AlertController> deleteAttributeAlert(const std::string& key, std::function<void()> onDelete);

}  // namespace halvane
