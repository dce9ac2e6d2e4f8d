/*
 * Maps service error types onto ThingError and renders its texts. server_ holds a ServerError
 * exactly when the kind is server, which lets the server branches dereference it.
 */
#include "services/thing/ThingError.h"

namespace plexa {

ThingError ThingError::init(std::string_view type, const std::optional<nlohmann::json>& params)
{
    // Only a conflict whose field is the unique-id-and-workspace index means a duplicate. A
    // conflict on any other field stays a server error.
    if (type == "rq:type#resource-conflict-exception" && params && params->is_object()) {
        const auto field = params->find("field");
        if (field != params->end() && field->is_string() && field->get_ref<const std::string&>() == "uniqueId_1_workspace_1")
            return duplicateUniqueId();
    }
    return server(ServerError::init(type, params));
}

AlertMessages ThingError::localizedAlertMessages(
    const std::function<std::optional<AlertMessages>(const ThingError&)>& override_) const
{
    if (override_)
        if (auto messages = override_(*this)) return *messages;
    if (kind_ == Kind::duplicateUniqueId) return {"", "Unique ID already exist"};
    return server_->localizedAlertMessages();
}

std::string ThingError::description() const
{
    if (kind_ == Kind::duplicateUniqueId) return "duplicateUniqueId";
    return "server(" + server_->description() + ")";
}

} // namespace plexa
