#pragma once
// Form templates for the form service's tests, as the platform's answers
// hold them (response keys of the form documents, concrete type names).

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Locale.h"
#include "services/api/FormAPI.h"

namespace plexa::formtest {

using nlohmann::json;

inline json label(const std::string& text) { return json::array({{{"language", nullptr}, {"value", text}}}); }

// A component of the concrete type `typeName` with the server type `type`.
inline json component(const std::string& typeName, const std::string& type, int order, json label, json own = json::object())
{
    json made = {{"__typename", typeName}, {"type", type}, {"label", std::move(label)}, {"order", order}};
    made.update(own);
    return made;
}

// An editable component named `name`.
inline json editable(const std::string& typeName, const std::string& type, int order, const std::string& name, json own = json::object(),
                     bool mandatory = false, const std::string& text = "")
{
    json fields = {{"name", name}, {"mandatory", mandatory}, {"readOnly", false}};
    fields.update(own);
    return component(typeName, type, order, label(text.empty() ? name : text), std::move(fields));
}

inline json formTemplate(json components, json title = label("Inspection"))
{
    return {{"__typename", "FormTemplate"}, {"id", "rq:formtemplate#1"}, {"name", "Inspection"}, {"title", std::move(title)},
            {"workspace", {{"nodeId", "rq:workspace#1"}}}, {"components", std::move(components)}};
}

inline FormAPI::FormTemplateFragment fragment(json components, json title = label("Inspection"))
{
    return FormAPI::FormTemplateFragment(ResultMap(formTemplate(std::move(components), std::move(title))));
}

// The current locale and the preferred languages (the settings' and the
// system's, LANGUAGE) for one test, restored after it.
class LocaleScope {
public:
    LocaleScope(const std::string& identifier, std::vector<std::string> languages)
        : identifier_(platform::Locale::currentIdentifier()), languages_(platform::Locale::preferredLanguages())
    {
        if (const char* language = std::getenv("LANGUAGE")) systemLanguages_ = language;
        std::string list;
        for (const auto& language : languages) list += (list.empty() ? "" : ":") + language;
        setenv("LANGUAGE", list.c_str(), 1);
        platform::Locale::setCurrent(identifier);
        platform::Locale::setPreferredLanguages(std::move(languages));
    }
    ~LocaleScope()
    {
        platform::Locale::setCurrent(identifier_);
        platform::Locale::setPreferredLanguages(languages_);
        if (systemLanguages_)
            setenv("LANGUAGE", systemLanguages_->c_str(), 1);
        else
            unsetenv("LANGUAGE");
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    std::string identifier_;
    std::vector<std::string> languages_;
    std::optional<std::string> systemLanguages_;
};

} // namespace plexa::formtest
