#pragma once
// A platform form template made into a form-engine form: the components in
// "order", one engine component (or section) each, with their settings,
// default values and validation rules. The rules' messages come from the
// library's "Corvane" strings table.

#include <memory>

#include "services/api/FormAPI.h"

namespace platform {
class Bundle;
}

namespace tindra {
class Form;
enum class DisplayMode;
} // namespace tindra

namespace plexa {

// A new form titled by the template's localized title, holding the
// template's components sorted by "order" (a stable sort).
std::shared_ptr<tindra::Form> makeEngineForm(const FormAPI::FormTemplateFragment& formTemplate, tindra::DisplayMode mode);

// Converts one template component and appends it to the form: a divider opens
// a section, an image adds one picture row per address, every other type adds
// one component to the last section. An unknown type, a component whose type
// view is absent, or one lacking a field its type requires adds nothing.
void addEngineComponent(const FormAPI::FormTemplateFragment::Component& component, const std::shared_ptr<tindra::Form>& form);

// The folder "Corvane.bundle" beside the library, looked for once, else the
// main bundle (the one current at each call).
std::shared_ptr<const platform::Bundle> validationTextsBundle();

} // namespace plexa
