/*
 * Converts a form API template into a form for the form engine. makeEngineForm titles the form,
 * drops components without an order, sorts the rest by order and passes each to
 * addEngineComponent. That function resolves the label, picks a builder by the component type and
 * appends the result. A builder returns null when a field it needs is absent, and the component is
 * then skipped. Value builders share editableFields and configureEditable, so the id, editable
 * state, required rule and "*" mark on the label are applied the same way, with texts looked up in
 * validationTextsBundle.
 */
#include "services/form/FormConversion.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/StringFormat.h"
#include "services/common/Date.h"
#include "services/form/LocalizedLabels.h"
#include "platform/media/MetadataObjectType.h"
#include "tindra/BarcodeFieldComponent.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/ImageComponent.h"
#include "tindra/PictureComponents.h"
#include "tindra/Rules.h"
#include "tindra/Select.h"
#include "tindra/SignatureComponent.h"
#include "tindra/SimpleComponents.h"

namespace plexa {

namespace {

using Component = FormAPI::FormTemplateFragment::Component;

std::string validationText(std::string_view key)
{
    // The key itself is the fallback, so a text missing from the tables shows as its key.
    return validationTextsBundle()->localizedString(key, key);
}

// The looked-up text used as a format, the arguments as texts.
std::string validationMessage(std::string_view key, std::vector<platform::FormatArgument> arguments)
{
    return platform::formatString(validationText(key), arguments);
}

// The fields every editable view carries; none when one is missing.
struct EditableFields {
    std::string name;
    bool readOnly;
    bool mandatory;
};

template <class View>
std::optional<EditableFields> editableFields(const View& view)
{
    auto name = view.name();
    const auto readOnly = view.readOnly();
    const auto mandatory = view.mandatory();
    // Only absence is refused: false for readOnly or mandatory still gives fields.
    if (!name || !readOnly || !mandatory) return std::nullopt;
    return EditableFields{std::move(*name), *readOnly, *mandatory};
}

// Steps shared by every value component, after its own properties: the id,
// `editable`, then (for a mandatory one) the required rule formatted with the
// plain label (or unchanged) and the label's mark.
template <class C>
void configureEditable(C& component, const EditableFields& fields, const std::string& label, std::string_view requiredKey,
                       bool requiredTakesLabel = true)
{
    using Value = typename C::Value;
    // Set before the early return, so an optional field stays editable or not but gets no rule and
    // no mark.
    component.setEditable(!fields.readOnly);
    if (!fields.mandatory) return;
    // When requiredTakesLabel is true, the label fills the text's format argument; when it is
    // false, the text is used as it is.
    component.add(tindra::RequiredRule<Value>(requiredTakesLabel ? validationMessage(requiredKey, {label})
                                                                 : validationText(requiredKey)));
    // Set after the rule, so the message uses the plain label; for example, "Email" becomes "Email
    // *".
    component.setLabel(label + " *");
}

std::string bound(double value)
{
    // Used both in the range message and in the tips, so both show the same number style.
    return platform::NumberFormatter(platform::NumberFormatter::Style::decimal).string(value);
}

platform::DatePickerMode datePickerMode(const FormAPI::DatePickerType& type)
{
    switch (type.kind()) {
    case FormAPI::DatePickerType::Case::date: return platform::DatePickerMode::date;
    case FormAPI::DatePickerType::Case::hour: return platform::DatePickerMode::time;
    // Every kind other than date and hour gets the date-and-time mode.
    default: return platform::DatePickerMode::dateAndTime;
    }
}

std::optional<std::string> codeType(const FormAPI::BarcodeType& type)
{
    namespace T = platform::MetadataObjectType;
    using Case = FormAPI::BarcodeType::Case;
    switch (type.kind()) {
    case Case::aztec: return T::aztec;
    case Case::code_128: return T::code128;
    case Case::code_39: return T::code39;
    case Case::code_93: return T::code93;
    case Case::dataMatrix: return T::dataMatrix;
    case Case::ean_13: return T::ean13;
    case Case::ean_8: return T::ean8;
    case Case::itf: return T::itf14;
    case Case::pdf_417: return T::pdf417;
    case Case::qr: return T::qr;
    case Case::upcE: return T::upce;
    // A type with no platform counterpart gives none, and barcode leaves it out of the list the
    // component gets.
    default: return std::nullopt;
    }
}

std::shared_ptr<tindra::Component> barcode(const Component::AsBarcode& view, const std::string& label)
{
    const auto fields = editableFields(view);
    const auto types = view.barcodeTypes();
    if (!fields || !types) return nullptr;
    std::vector<std::string> codeTypes;
    for (const auto& type : *types)
        if (auto known = codeType(type)) codeTypes.push_back(std::move(*known));
    return tindra::BarcodeFieldComponent::make(label, view.stringValue(), [&](tindra::BarcodeFieldComponent& component) {
        component.setId(fields->name);
        component.setTypes(std::move(codeTypes));
        component.setBarcodeEditable(true);
        component.setPlaceholder(label);
        configureEditable(component, *fields, label, "FORM_VALIDATION_FIELD_MANDATORY");
    });
}

std::shared_ptr<tindra::Component> imagePicker(const Component::AsImagePicker& view, const std::string& label)
{
    const auto fields = editableFields(view);
    const auto sources = view.sources();
    if (!fields || !sources) return nullptr;
    tindra::ImageSources pickerSources;
    for (const auto& source : *sources) {
        switch (source.kind()) {
        case FormAPI::ImagePickerSource::Case::camera:
            pickerSources.push_back(platform::ImagePickerControllerSourceType::camera);
            break;
        case FormAPI::ImagePickerSource::Case::gallery:
            pickerSources.push_back(platform::ImagePickerControllerSourceType::photoLibrary);
            // Gallery adds two sources, the photo library and the saved photos album. Unknown
            // sources add nothing, so a list of only unknown ones gives an empty source list.
            pickerSources.push_back(platform::ImagePickerControllerSourceType::savedPhotosAlbum);
            break;
        default: break;
        }
    }
    return tindra::MultipleImagePickerComponent::make(label, std::nullopt, [&](tindra::MultipleImagePickerComponent& component) {
        component.setId(fields->name);
        component.setSources(std::move(pickerSources));
        // No limit without one (the engine's 0).
        component.setMaxImages(view.maxImages().value_or(0));
        configureEditable(component, *fields, label, "FORM_VALIDATION_PICKER_MANDATORY");
    });
}

std::shared_ptr<tindra::Component> signature(const Component::AsSignature& view, const std::string& label)
{
    const auto fields = editableFields(view);
    if (!fields) return nullptr;
    return tindra::SignatureComponent::make(label, std::nullopt, [&](tindra::SignatureComponent& component) {
        component.setId(fields->name);
        // The signature's required text is used without the label.
        configureEditable(component, *fields, label, "FORM_VALIDATION_SIGNATURE_MANDATORY", false);
    });
}

std::shared_ptr<tindra::Component> checkbox(const Component::AsCheckbox& view, const std::string& label)
{
    const auto fields = editableFields(view);
    if (!fields) return nullptr;
    // With no value, the switch starts off.
    return tindra::SwitchComponent::make(label, view.boolValue().value_or(false), [&](tindra::SwitchComponent& component) {
        component.setId(fields->name);
        configureEditable(component, *fields, label, "FORM_VALIDATION_FIELD_MANDATORY");
    });
}

std::shared_ptr<tindra::Component> datePicker(const Component::AsDatePicker& view, const std::string& label)
{
    const auto fields = editableFields(view);
    const auto type = view.datePickerType();
    if (!fields || !type) return nullptr;
    const auto text = view.stringValue();
    // The stored text is read with Date::rqFormat(); with no text there is no default date.
    const auto defaultDate = text ? Date::rqFormat().dateWithinRange(*text) : std::nullopt;
    return tindra::DateFieldComponent::make(label, defaultDate, [&](tindra::DateFieldComponent& component) {
        component.setId(fields->name);
        component.setMode(datePickerMode(*type));
        configureEditable(component, *fields, label, "FORM_VALIDATION_FIELD_MANDATORY");
    });
}

std::shared_ptr<tindra::Component> inputNumeric(const Component::AsInputNumeric& view, const std::string& label)
{
    const auto fields = editableFields(view);
    if (!fields) return nullptr;
    const auto value = view.floatValue();
    // The double value is narrowed to float, the value type of this field.
    const std::optional<float> defaultValue = value ? std::optional(static_cast<float>(*value)) : std::nullopt;
    const auto min = view.min();
    const auto max = view.max();
    return tindra::DecimalFieldComponent::make(label, defaultValue, [&](tindra::DecimalFieldComponent& component) {
        component.setId(fields->name);
        component.setPlaceholder(label);
        // Both bounds are needed; with only one, neither the rule nor the tips are added. The
        // message formats the float bounds and the tips format the doubles; for example, min 0 and
        // max 10 give "(min: 0, max: 10)".
        if (min && max) {
            const auto low = static_cast<float>(*min);
            const auto high = static_cast<float>(*max);
            component.add(tindra::RangeRule<float>(
                validationMessage("FORM_VALIDATION_INVALID_RANGE", {label, bound(low), bound(high)}), low, high));
            component.setTips("(min: " + bound(*min) + ", max: " + bound(*max) + ")");
        }
        configureEditable(component, *fields, label, "FORM_VALIDATION_FIELD_MANDATORY");
    });
}

std::shared_ptr<tindra::Component> inputText(const Component::AsInputText& view, const std::string& label)
{
    const auto fields = editableFields(view);
    const auto type = view.inputTextType();
    if (!fields || !type) return nullptr;
    const auto defaultValue = view.stringValue();
    // Paragraph text gets a multi-line area with no placeholder or keyboard setting; every other
    // kind gets a one-line field.
    if (type->kind() == FormAPI::InputTextType::Case::paragraph) {
        return tindra::TextAreaComponent::make(label, defaultValue, [&](tindra::TextAreaComponent& component) {
            component.setId(fields->name);
            configureEditable(component, *fields, label, "FORM_VALIDATION_FIELD_MANDATORY");
        });
    }
    return tindra::FieldComponent::make(label, defaultValue, [&](tindra::FieldComponent& component) {
        component.setId(fields->name);
        component.setPlaceholder(label);
        switch (type->kind()) {
        case FormAPI::InputTextType::Case::email: component.setKeyboardType(platform::KeyboardType::emailAddress); break;
        case FormAPI::InputTextType::Case::phone: component.setKeyboardType(platform::KeyboardType::phonePad); break;
        case FormAPI::InputTextType::Case::password: component.setIsSecure(true); break;
        default: break;
        }
        configureEditable(component, *fields, label, "FORM_VALIDATION_FIELD_MANDATORY");
        if (type->kind() == FormAPI::InputTextType::Case::email) {
            // Added after the required rule, with !mandatory as its last argument.
            component.add(tindra::PatternRule(tindra::PatternType::email{}, validationText("FORM_INPUT_TEXT_EMAIL_FORMAT_INVALID"),
                                              !fields->mandatory));
        }
    });
}

std::shared_ptr<tindra::Component> selectPicker(const Component::AsSelectPicker& view, const std::string& label)
{
    const auto fields = editableFields(view);
    const auto options = view.options();
    if (!fields || !options) return nullptr;
    tindra::Choices choices;
    for (const auto& option : *options) {
        auto value = option.value();
        // One option without a value drops the whole picker, while a missing option label only
        // leaves that title empty.
        if (!value) return nullptr;
        const auto title = option.label();
        choices.push_back(std::make_shared<tindra::StringSelectableValue>(title ? resolvedText(*title) : std::string(),
                                                                          std::move(*value)));
    }
    return tindra::SelectComponent::make(label, view.stringValue(), [&](tindra::SelectComponent& component) {
        component.setId(fields->name);
        component.setValues(std::move(choices));
        configureEditable(component, *fields, label, "FORM_VALIDATION_SELECT_MANDATORY");
    });
}

} // namespace

std::shared_ptr<const platform::Bundle> validationTextsBundle()
{
    // Looked for once: the bundle keeps its parsed strings tables between rules.
    static const auto besideLibrary =
        platform::Bundle::besideLibrary(reinterpret_cast<const void*>(&validationTextsBundle), "Corvane.bundle");
    // Falls back to the main bundle when none is found beside the library. The lookup is done
    // once, so a bundle that appears later is not seen.
    return besideLibrary ? besideLibrary : platform::Bundle::main();
}

void addEngineComponent(const Component& component, const std::shared_ptr<tindra::Form>& form)
{
    const auto labels = component.label();
    // An absent label gives an empty text.
    const std::string label = labels ? resolvedText(*labels) : std::string();
    const auto type = component.type();
    // A component without a type adds nothing.
    if (!type) return;

    using Case = FormAPI::ComponentType::Case;
    std::shared_ptr<tindra::Component> made;
    switch (type->kind()) {
    case Case::divider:
        // A divider starts a new section titled with the label and adds no component.
        form << tindra::Section::make(label);
        return;
    case Case::text:
        made = tindra::LabelComponent::make(label);
        break;
    case Case::image: {
        const auto view = component.asImage();
        if (!view) return;
        const auto urls = view->urls();
        if (!urls) return;
        // Adds one image component per URL, each with an empty title; the label is not shown.
        for (const auto& url : *urls)
            form << tindra::ImageComponent::make(std::string(), [&](tindra::ImageComponent& image) { image.setUrl(url); });
        return;
    }
    case Case::barcode:
        if (const auto view = component.asBarcode()) made = barcode(*view, label);
        break;
    case Case::imagePicker:
        if (const auto view = component.asImagePicker()) made = imagePicker(*view, label);
        break;
    case Case::signature:
        if (const auto view = component.asSignature()) made = signature(*view, label);
        break;
    case Case::checkbox:
        if (const auto view = component.asCheckbox()) made = checkbox(*view, label);
        break;
    case Case::datePicker:
        if (const auto view = component.asDatePicker()) made = datePicker(*view, label);
        break;
    case Case::inputNumeric:
        if (const auto view = component.asInputNumeric()) made = inputNumeric(*view, label);
        break;
    case Case::inputText:
        if (const auto view = component.asInputText()) made = inputText(*view, label);
        break;
    case Case::selectPicker:
        if (const auto view = component.asSelectPicker()) made = selectPicker(*view, label);
        break;
    // Other types, and a view that does not match its type, leave made null.
    default:
        break;
    }
    // A null builder result skips only this component; the rest of the form goes on.
    if (made) form << made;
}

std::shared_ptr<tindra::Form> makeEngineForm(const FormAPI::FormTemplateFragment& formTemplate, tindra::DisplayMode mode)
{
    const auto title = formTemplate.title();
    auto form = tindra::Form::make(title ? resolvedText(*title) : std::string(), mode);
    // With no components, the form has only its title.
    auto components = formTemplate.components().value_or(std::vector<Component>{});
    // A component without "order" is outside what the platform sends: skipped.
    std::erase_if(components, [](const Component& component) { return !component.order(); });
    // The stable sort keeps components with equal order in template order. The dereference is
    // valid because components without an order were removed above.
    std::ranges::stable_sort(components, {}, [](const Component& component) { return *component.order(); });
    for (const auto& component : components) addEngineComponent(component, form);
    return form;
}

} // namespace plexa
