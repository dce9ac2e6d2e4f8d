#include "services/form/FormValues.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"
#include "services/common/Date.h"
#include "services/common/MultipartData.h"
#include "services/form/FormDraft.h"
#include "tindra/Editable.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"

namespace plexa {

namespace {

template <class V>
std::shared_ptr<tindra::Editable<V>> editableOf(const std::shared_ptr<tindra::Component>& component)
{
    return std::dynamic_pointer_cast<tindra::Editable<V>>(component);
}

// FNV-1a, 64 bits: the same name for the same address in every process.
std::uint64_t stableHash(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The last path component of a URL path, without any separator; empty for
// "", "." and "..".
std::string lastPathComponent(std::string path)
{
    while (!path.empty() && path.back() == '/') path.pop_back();
    std::string component = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::erase_if(component, [](char c) { return c == '/' || c == '\\' || c == '\0'; });
    if (component == "." || component == "..") return {};
    // File names stay well under the usual 255-byte limit.
    if (component.size() > 100) component.resize(100);
    return component;
}

} // namespace

std::shared_ptr<tindra::Component> componentWithId(const tindra::Form& form, const std::optional<std::string>& id)
{
    for (const auto& component : form.components())
        if (component && component->id() == id) return component;
    return nullptr;
}

bool isSecureComponent(const tindra::Component& component)
{
    const auto* field = dynamic_cast<const tindra::FieldComponent*>(&component);
    return field && field->isSecure();
}

std::pair<std::vector<FormAPI::ComponentDataInput>, std::vector<std::shared_ptr<MultipartData>>>
formComponentValues(const tindra::Form& form)
{
    std::vector<FormAPI::ComponentDataInput> values;
    std::vector<std::shared_ptr<MultipartData>> attachments;
    for (const auto& component : form.components()) {
        if (!component || !component->id()) continue;
        const auto& name = *component->id();
        if (const auto text = editableOf<std::string>(component)) {
            if (text->value()) values.emplace_back(name, *text->value());
        } else if (const auto number = editableOf<float>(component)) {
            // Widened as it is: 0.1f goes out as 0.10000000149011612.
            if (number->value()) values.emplace_back(name, absent, absent, static_cast<double>(*number->value()));
        } else if (const auto flag = editableOf<bool>(component)) {
            if (flag->value()) values.emplace_back(name, absent, *flag->value());
        } else if (const auto date = editableOf<TimePoint>(component)) {
            if (date->value()) values.emplace_back(name, Date::rqFormat().string(*date->value()));
        }
    }
    return {std::move(values), std::move(attachments)};
}

void fillSubmittedValues(const std::vector<SubmittedDatum>& data, const tindra::Form& form)
{
    for (const auto& datum : data) {
        const auto name = datum.name();
        if (!name) continue;
        const auto component = componentWithId(form, *name);
        if (!component) continue;
        if (const auto text = editableOf<std::string>(component)) {
            text->setValue(datum.stringValue());
        } else if (const auto number = editableOf<float>(component)) {
            const auto value = datum.floatValue();
            number->setValue(value ? std::optional(static_cast<float>(*value)) : std::nullopt);
        } else if (const auto flag = editableOf<bool>(component)) {
            flag->setValue(datum.boolValue());
        } else if (const auto date = editableOf<TimePoint>(component)) {
            const auto text = datum.stringValue();
            date->setValue(text ? Date::rqFormat().date(*text) : std::nullopt);
        }
    }
}

void applyDraftValues(const std::vector<std::shared_ptr<FormDraftData>>& values, const tindra::Form& form)
{
    for (const auto& value : values) {
        if (!value) continue;
        const auto component = componentWithId(form, value->key());
        if (!component || isSecureComponent(*component)) continue;
        if (const auto text = editableOf<std::string>(component)) {
            text->setValue(value->stringValue());
        } else if (const auto number = editableOf<float>(component)) {
            number->setValue(static_cast<float>(value->floatValue()));
        } else if (const auto flag = editableOf<bool>(component)) {
            flag->setValue(value->boolValue());
        } else if (const auto date = editableOf<TimePoint>(component)) {
            const auto text = value->stringValue();
            date->setValue(text ? Date::rqFormat().date(*text) : std::nullopt);
        }
    }
}

std::filesystem::path attachmentsDirectory()
{
    return platform::Sandbox::documents() / "form" / "attachments";
}

bool isAttachmentName(std::string_view name)
{
    return platform::UUID::fromString(name).has_value();
}

std::filesystem::path attachmentFile(std::string_view name)
{
    return attachmentsDirectory() / (std::string(name) + "jpg");
}

std::optional<std::filesystem::path> downloadedPicturePath(const std::string& address)
{
    const auto url = platform::URL::parse(address);
    if (!url) return std::nullopt;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stableHash(address)));
    const auto component = lastPathComponent(url->path());
    return platform::Sandbox::caches() / "form-pictures" / (component.empty() ? std::string(hash) : std::string(hash) + "-" + component);
}

} // namespace plexa
