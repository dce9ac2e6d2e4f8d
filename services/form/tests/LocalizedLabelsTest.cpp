/*
 * Tests localizedValue over each label record type the form API produces. The last record's value
 * becomes the default, and every record with a language is kept under that language, a later
 * record replacing an earlier one for the same language. A record without a language enters only
 * as the default. Label and I18NStringFragment records built from the same pairs must read
 * identically.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/api/FormAPI.h"
#include "services/form/LocalizedLabels.h"

namespace plexa {
namespace {

using LabelRecord = std::pair<std::optional<std::string>, std::string>;

TEST(LocalizedLabelsTest, LastRecordIsTheDefaultAndLanguagesAreKept)
{
    using Label = FormAPI::FormTemplateFragment::Component::Label;
    struct Case {
        const char* what;
        std::vector<LabelRecord> records;
        LocalizedValue<std::string> expected;
    };
    // With no record the default is the empty string. In the duplicate case fr keeps D, the later
    // record, while en keeps C.
    const Case cases[] = {
        {"a language, then none", {{"fr", "A"}, {std::nullopt, "B"}}, LocalizedValue<std::string>("B", {{"fr", "A"}})},
        {"none, then a language", {{std::nullopt, "B"}, {"fr", "A"}}, LocalizedValue<std::string>("A", {{"fr", "A"}})},
        {"no record", {}, LocalizedValue<std::string>("")},
        {"a language twice", {{"fr", "A"}, {"en", "C"}, {"fr", "D"}}, LocalizedValue<std::string>("D", {{"fr", "D"}, {"en", "C"}})},
    };
    for (const auto& c : cases) {
        std::vector<Label> labels;
        std::vector<FormAPI::I18NStringFragment> strings;
        for (const auto& [language, value] : c.records) {
            labels.emplace_back(language, value);
            strings.emplace_back(language, value);
        }
        EXPECT_EQ(localizedValue(labels), c.expected) << c.what;
        EXPECT_EQ(localizedValue(strings), c.expected) << c.what;
    }

    // A title and a choice's label read the same way.
    using Title = FormAPI::FormTemplateFragment::Title;
    using OptionLabel = FormAPI::FormTemplateFragment::Component::AsSelectPicker::Option::Label;
    EXPECT_EQ(localizedValue(std::vector<Title>{Title("de", "Bericht"), Title(std::nullopt, "Report")}),
              LocalizedValue<std::string>("Report", {{"de", "Bericht"}}));
    EXPECT_EQ(localizedValue(std::vector<OptionLabel>{OptionLabel("fr", "Oui")}), LocalizedValue<std::string>("Oui", {{"fr", "Oui"}}));

    // A record built by hand without a value is left out; a language that is
    // not text counts as none.
    const std::vector<FormAPI::I18NStringFragment> odd{
        FormAPI::I18NStringFragment(ResultMap(nlohmann::json{{"__typename", "I18NString"}, {"language", "fr"}})),
        FormAPI::I18NStringFragment(ResultMap(nlohmann::json{{"__typename", "I18NString"}, {"language", 7}, {"value", "B"}}))};
    EXPECT_EQ(localizedValue(odd), LocalizedValue<std::string>("B"));
}

} // namespace
} // namespace plexa
