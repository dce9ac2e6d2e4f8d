/*
 * Turns form components into submission values with upload parts, and fills components back from a
 * submitted form or a saved draft. Components are matched by id and handled by type, checked in
 * order: picture lists, signatures, then editable text, number, flag and date fields. Pictures go
 * out as JPEG parts that the values name. On the way back they are downloaded to a hashed cache
 * path or loaded from the attachments folder, then handed to the main queue, which stores them
 * only while the component still exists. Text, numbers, flags and dates are set directly on the
 * calling thread.
 */
#include "services/form/FormValues.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"
#include "platform/media/Image.h"
#include "platform/ui/TableView.h"
#include "services/common/FileDownloadService.h"
#include "services/common/Date.h"
#include "services/common/MultipartData.h"
#include "services/common/Plexa.h"
#include "services/form/FormDraft.h"
#include "tindra/Editable.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/PictureComponents.h"
#include "tindra/SignatureComponent.h"

namespace plexa {

namespace {

template <class V>
std::shared_ptr<tindra::Editable<V>> editableOf(const std::shared_ptr<tindra::Component>& component)
{
    // Null unless the component is editable with exactly V, so a field of another value type falls
    // through to the next branch.
    return std::dynamic_pointer_cast<tindra::Editable<V>>(component);
}

// FNV-1a, 64 bits: the same name for the same address in every process.
std::uint64_t stableHash(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    // Each byte is XORed in before the multiply, the FNV-1a order; unsigned overflow wraps, which
    // the hash relies on.
    for (const unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The last component of a URL path as a file name: without separators,
// nothing for "." and "..", and well under the usual 255-byte limit.
std::string pictureFileComponent(std::string_view path)
{
    auto component = platform::lastPathComponent(path);
    // Separators are stripped, so the result cannot climb out of the cache folder.
    std::erase_if(component, [](char c) { return c == '/' || c == '\\' || c == '\0'; });
    if (component == "." || component == "..") return {};
    // With the 16-digit hash and a dash in front, a name is at most 117 bytes.
    if (component.size() > 100) component.resize(100);
    return component;
}

// A picture as an upload part: JPEG at quality 0.5, named by a new UUID
// text, its file name that text followed by "jpg". None when it cannot be encoded.
std::shared_ptr<MultipartData> picturePart(const platform::Image& picture)
{
    // Null means the image could not be encoded, and the caller skips the picture.
    auto jpeg = picture.jpegData(0.5);
    if (!jpeg) return nullptr;
    // A fresh UUID on every call, so the same picture sent twice becomes two parts with different
    // names.
    auto name = platform::UUID().uuidString();
    auto filename = name + "jpg";
    return std::make_shared<MultipartData>(std::move(*jpeg), std::move(name), std::move(filename), "image/jpeg");
}

// Hands a picture to the main queue, which stores it in the component (when
// the component still exists) and redraws its row.
template <class C>
void deliverPicture(const std::shared_ptr<C>& component, platform::Image picture, void (*store)(C&, platform::Image))
{
    // The component is held weakly, so a queued picture does not keep a closed form's component
    // alive.
    platform::DispatchQueue::main().async([weak = std::weak_ptr<C>(component), picture = std::move(picture), store]() mutable {
        const auto target = weak.lock();
        if (!target) return;
        store(*target, std::move(picture));
        target->reload(platform::TableViewRowAnimation::none);
    });
}

void appendPicture(tindra::MultipleImagePickerComponent& component, platform::Image picture)
{
    component.modifyValue([&](std::optional<std::vector<platform::Image>>& pictures) {
        // A list that is still none becomes an empty list first, so the first picture starts it.
        if (!pictures) pictures.emplace();
        pictures->push_back(std::move(picture));
    });
}

void setPicture(tindra::SignatureComponent& component, platform::Image picture) { component.setValue(std::move(picture)); }

// Downloads a picture of a submitted form; decodes it on the thread that
// completes the download, then delivers it. An address that is not an http
// or https URL, a failed download or an undecodable file changes nothing.
template <class C>
void downloadPicture(const std::string& address, const std::shared_ptr<C>& component, void (*store)(C&, platform::Image))
{
    // None when the address does not parse as a URL; nothing is downloaded then.
    const auto destination = downloadedPicturePath(address);
    if (!destination) return;
    // A failure to create the folder means no download at all.
    if (platform::Sandbox::createPrivateFolders(destination->parent_path())) return;
    const auto service = Plexa::downloadService();
    if (!service) return;
    (void)service->download(address, *destination, nullptr,
                            [destination = *destination, weak = std::weak_ptr<C>(component),
                             store](std::expected<std::filesystem::path, StoreError> result) {
                                // A notModified error still gives a file: the copy already at the
                                // destination.
                                std::optional<std::filesystem::path> file;
                                if (result)
                                    file = *result;
                                else if (result.error().kind() == StoreError::Kind::notModified)
                                    file = destination; // the copy there is current
                                if (!file) return;
                                auto picture = platform::Image::load(*file);
                                // Decoding happens before the component is checked; if it is gone,
                                // the decoded picture is dropped. deliverPicture checks again on
                                // the main queue, since the component can vanish in between.
                                const auto target = weak.lock();
                                if (!picture || !target) return;
                                deliverPicture(target, std::move(*picture), store);
                            });
}

} // namespace

std::shared_ptr<tindra::Component> componentWithId(const tindra::Form& form, const std::optional<std::string>& id)
{
    // Null entries are skipped and the first match wins; a nullopt id matches a component that has
    // no id.
    for (const auto& component : form.components())
        if (component && component->id() == id) return component;
    return nullptr;
}

bool isSecureComponent(const tindra::Component& component)
{
    const auto* field = dynamic_cast<const tindra::FieldComponent*>(&component);
    // Only field components can be secure; any other component counts as not secure.
    return field && field->isSecure();
}

std::pair<std::vector<FormAPI::ComponentDataInput>, std::vector<std::shared_ptr<MultipartData>>>
formComponentValues(const tindra::Form& form)
{
    std::vector<FormAPI::ComponentDataInput> values;
    std::vector<std::shared_ptr<MultipartData>> attachments;
    for (const auto& component : form.components()) {
        // A component without an id cannot be named in a value, so it is never sent.
        if (!component || !component->id()) continue;
        const auto& name = *component->id();
        // Pictures and signatures are tested before the editable casts, so each is sent as parts
        // rather than as a plain value.
        if (const auto pictures = std::dynamic_pointer_cast<tindra::MultipleImagePickerComponent>(component)) {
            // A list that is none or empty sends no value at all.
            if (!pictures->value() || pictures->value()->empty()) continue;
            std::vector<std::string> names;
            for (const auto& picture : *pictures->value()) {
                auto part = picturePart(picture);
                // A picture that cannot be encoded ends the list.
                if (!part) break;
                names.push_back(part->name());
                attachments.push_back(std::move(part));
            }
            // The value lists its part names in picture order. If the first picture fails to
            // encode, the value is still sent, with no names.
            values.emplace_back(name, absent, absent, absent, absent, std::move(names));
        } else if (const auto signature = std::dynamic_pointer_cast<tindra::SignatureComponent>(component)) {
            if (!signature->value()) continue;
            auto part = picturePart(*signature->value());
            if (!part) continue;
            // The signature's value is the name of the part that carries its image.
            values.emplace_back(name, part->name());
            attachments.push_back(std::move(part));
        } else if (const auto text = editableOf<std::string>(component)) {
            if (text->value()) values.emplace_back(name, *text->value());
        } else if (const auto number = editableOf<float>(component)) {
            // Widened as it is: 0.1f goes out as 0.10000000149011612.
            if (number->value()) values.emplace_back(name, absent, absent, static_cast<double>(*number->value()));
        } else if (const auto flag = editableOf<bool>(component)) {
            if (flag->value()) values.emplace_back(name, absent, *flag->value());
        } else if (const auto date = editableOf<TimePoint>(component)) {
            // Dates go out as text in the rqFormat form.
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
        if (const auto pictures = std::dynamic_pointer_cast<tindra::MultipleImagePickerComponent>(component)) {
            // Pictures already in the list are kept, and each download is appended when it is
            // delivered.
            for (const auto& address : datum.stringArrayValue().value_or(std::vector<std::string>{}))
                downloadPicture(address, pictures, &appendPicture);
        } else if (const auto signature = std::dynamic_pointer_cast<tindra::SignatureComponent>(component)) {
            if (const auto address = datum.stringValue()) downloadPicture(*address, signature, &setPicture);
        } else if (const auto text = editableOf<std::string>(component)) {
            // A datum without a string clears the field, so every named datum overwrites its
            // field.
            text->setValue(datum.stringValue());
        } else if (const auto number = editableOf<float>(component)) {
            const auto value = datum.floatValue();
            // The double is narrowed to float; a missing number clears the field.
            number->setValue(value ? std::optional(static_cast<float>(*value)) : std::nullopt);
        } else if (const auto flag = editableOf<bool>(component)) {
            flag->setValue(datum.boolValue());
        } else if (const auto date = editableOf<TimePoint>(component)) {
            const auto text = datum.stringValue();
            // When dateWithinRange gives none, the date is cleared.
            date->setValue(text ? Date::rqFormat().dateWithinRange(*text) : std::nullopt);
        }
    }
}

void applyDraftValues(const std::vector<std::shared_ptr<FormDraftData>>& values, const tindra::Form& form)
{
    for (const auto& value : values) {
        if (!value) continue;
        const auto component = componentWithId(form, value->key());
        // Secure fields are never filled from a draft.
        if (!component || isSecureComponent(*component)) continue;
        if (const auto pictures = std::dynamic_pointer_cast<tindra::MultipleImagePickerComponent>(component)) {
            for (const auto& name : value->stringArrayValue().value_or(std::vector<std::string>{})) {
                // Names come from the database: only UUID texts name a draft file.
                if (!isAttachmentName(name)) continue;
                // Loaded synchronously from the attachments folder; a file that cannot be loaded
                // is skipped.
                auto picture = platform::Image::load(attachmentFile(name));
                if (picture) deliverPicture(pictures, std::move(*picture), &appendPicture);
            }
        } else if (std::dynamic_pointer_cast<tindra::SignatureComponent>(component)) {
            // A signature is drawn again, never restored.
        } else if (const auto text = editableOf<std::string>(component)) {
            text->setValue(value->stringValue());
        } else if (const auto number = editableOf<float>(component)) {
            // floatValue is not optional here, so a draft entry always sets a number, narrowed to
            // float.
            number->setValue(static_cast<float>(value->floatValue()));
        } else if (const auto flag = editableOf<bool>(component)) {
            flag->setValue(value->boolValue());
        } else if (const auto date = editableOf<TimePoint>(component)) {
            const auto text = value->stringValue();
            date->setValue(text ? Date::rqFormat().dateWithinRange(*text) : std::nullopt);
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
    // Same name-plus-"jpg" shape as the file name picturePart gives an upload part.
    return attachmentsDirectory() / (std::string(name) + "jpg");
}

std::optional<std::filesystem::path> downloadedPicturePath(const std::string& address)
{
    const auto url = platform::URL::parse(address);
    if (!url) return std::nullopt;
    // 16 hex digits and the terminating NUL; zero padding gives a hash of 0xabc the text
    // "0000000000000abc".
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stableHash(address)));
    const auto component = pictureFileComponent(url->path());
    // For a path ending in "/img/a.jpg" the file is "<hash>-a.jpg" under caches/form-pictures.
    // When the path part is empty, for instance for "..", the hash alone names the file. Two
    // addresses sharing a last component still differ by their hash.
    return platform::Sandbox::caches() / "form-pictures" / (component.empty() ? std::string(hash) : std::string(hash) + "-" + component);
}

} // namespace plexa
