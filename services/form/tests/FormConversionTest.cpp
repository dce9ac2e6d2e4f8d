/*
 * Checks how makeEngineForm turns a template fragment built by the formtest helpers into an engine
 * form in editing mode. It covers the order of rows, the sections that dividers open and the rows
 * that are dropped. It also covers labels and titles in the preferred language, the mark and
 * messages of mandatory fields, e-mail and number rules, and how picture sources, date modes and
 * barcode types map to engine settings. Most tests run a table of cases and compare a flat text or
 * the validate() messages. Each runs under a LocaleScope, because labels and number texts depend
 * on the languages and locale set there.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/MetadataObjectType.h"
#include "services/form/FormConversion.h"
#include "services/form/tests/FormTemplates.h"
#include "tindra/BarcodeFieldComponent.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/ImageComponent.h"
#include "tindra/PictureComponents.h"
#include "tindra/Select.h"
#include "tindra/SignatureComponent.h"
#include "tindra/SimpleComponents.h"

namespace plexa {
namespace {

using formtest::json;

// The same JSON list serves as the template's components, and the title defaults to one
// "Inspection" record.
std::shared_ptr<tindra::Form> convert(json components, json title = formtest::label("Inspection"))
{
    return makeEngineForm(formtest::fragment(std::move(components), std::move(title)), tindra::DisplayMode::editing);
}

// "section:row,row|section:..." with "~" for an unnamed section; a row is
// its id, else "img:" and its address for a picture, else its label.
std::string layout(const tindra::Form& form)
{
    std::string out;
    for (const auto& section : form) {
        // A "|" goes only between sections, so a form without any section gives the empty text, as
        // the image-without-addresses case expects.
        if (!out.empty()) out += "|";
        // An unnamed section shows as "~". Rows placed before the first divider land in such a
        // section.
        out += section->name().value_or("~") + ":";
        bool first = true;
        for (const auto& component : *section) {
            if (!first) out += ",";
            first = false;
            // An image row has no id, so it is shown by its address. The label is appended after
            // the address, and the image cases below expect nothing there.
            if (const auto image = std::dynamic_pointer_cast<tindra::ImageComponent>(component))
                out += "img:" + image->url().value_or("") + image->label();
            else
                out += component->id().value_or(component->label());
        }
    }
    return out;
}

// The order argument becomes the template's order field, which the conversion sorts on.
json textRow(const std::string& text, int order) { return formtest::component("Text", "TEXT", order, formtest::label(text)); }
// A divider opens a new section named by its label text.
json divider(const std::string& text, int order) { return formtest::component("Divider", "DIVIDER", order, formtest::label(text)); }

// Keeps validate()'s messages in their order, so a case can check which rule reports first.
std::vector<std::string> messages(const std::shared_ptr<tindra::Component>& component)
{
    std::vector<std::string> texts;
    for (const auto& error : component->validate()) texts.push_back(error.message());
    return texts;
}

TEST(FormConversionTest, OrdersComponentsAndOpensSectionsAtDividers)
{
    const formtest::LocaleScope locale("en_US", {"en"});
    struct Case {
        const char* what;
        json components;
        std::string layout;
    };
    // Each case gives the components as the template sends them and the layout text expected from
    // them.
    const Case cases[] = {
        {"equal orders keep the template's order", json::array({textRow("a", 1), textRow("b", 0), textRow("c", 1)}), "~:b,a,c"},
        {"dividers first, twice and last",
         json::array({divider("D1", 0), textRow("a", 1), divider("D2", 2), divider("D3", 3), textRow("b", 4), divider("D4", 5)}),
         "D1:a|D2:|D3:b|D4:"},
        {"rows before the first divider", json::array({textRow("a", 0), divider("D", 1), textRow("b", 2)}), "~:a|D:b"},
        {"an image with three addresses",
         json::array({formtest::component("Image", "IMAGE", 0, formtest::label("Pictures"), {{"urls", {"u1", "u2", "u3"}}})}),
         "~:img:u1,img:u2,img:u3"},
        {"an image without addresses", json::array({formtest::component("Image", "IMAGE", 0, formtest::label("P"), {{"urls", json::array()}})}), ""},
        {"an unknown type is skipped", json::array({textRow("a", 0), formtest::component("Text", "SLIDER", 1, formtest::label("s")), textRow("b", 2)}),
         "~:a,b"},
        {"a type whose view is absent is skipped",
         json::array({divider("D", 0), formtest::component("Text", "CHECKBOX", 1, formtest::label("c")), textRow("b", 2)}), "D:b"},
        {"a component lacking a required field is skipped",
         json::array({formtest::component("InputText", "INPUT_TEXT", 0, formtest::label("t"), {{"mandatory", false}, {"readOnly", false}, {"inputTextType", "TEXT"}}),
                      textRow("b", 1)}),
         "~:b"},
    };
    for (const auto& c : cases) EXPECT_EQ(layout(*convert(c.components)), c.layout) << c.what;
}

TEST(FormConversionTest, LabelsAndTitlesFollowThePreferredLanguage)
{
    // The records are fr, en and de, in that order. The last one, de, is therefore the default.
    const json labels = json::array({{{"language", "fr"}, {"value", "Nom"}}, {{"language", "en"}, {"value", "Name"}}, {{"language", "de"}, {"value", "Name (de)"}}});
    struct Case {
        std::vector<std::string> languages;
        json label;
        std::string expected;
    };
    // Each case gives the preferred languages, the label records used for the title and the
    // component, and the text expected for both.
    const Case cases[] = {
        {{"fr", "en"}, labels, "Nom"},
        {{"it"}, labels, "Name (de)"},
        {{"fr"}, json::array(), ""},
    };
    for (const auto& c : cases) {
        // The languages must be set before converting, because the labels are resolved during
        // makeEngineForm.
        const formtest::LocaleScope locale("en_US", c.languages);
        const auto form = convert(json::array({formtest::component("Text", "TEXT", 0, c.label)}), c.label);
        EXPECT_EQ(form->title(), c.expected);
        EXPECT_EQ(form->components().front()->label(), c.expected);
    }
}

TEST(FormConversionTest, MandatoryFieldsMarkTheLabelAndNameItInTheMessage)
{
    const formtest::LocaleScope locale("en_US", {"en"});
    // There are five mandatory fields of different kinds. Each starts with no value, and each
    // takes its label as its last argument.
    const auto form = convert(json::array({
        formtest::editable("InputText", "INPUT_TEXT", 0, "name", {{"inputTextType", "TEXT"}, {"stringValue", nullptr}}, true, "Name"),
        formtest::editable("Checkbox", "CHECKBOX", 1, "ok", {{"boolValue", nullptr}}, true, "Done"),
        formtest::editable("SelectPicker", "SELECT_PICKER", 2, "state", {{"options", json::array()}, {"stringValue", nullptr}}, true, "State"),
        formtest::editable("Signature", "SIGNATURE", 3, "sign", {{"stringValue", nullptr}}, true, "Sign"),
        formtest::editable("ImagePicker", "IMAGE_PICKER", 4, "photos", {{"sources", json::array()}, {"maxImages", nullptr}}, true, "Photos"),
    }));
    const auto components = form->components();
    ASSERT_EQ(components.size(), 5u);
    // A mandatory label gets " *", while the placeholder keeps the plain label and the message
    // names it.
    EXPECT_EQ(components[0]->label(), "Name *");
    EXPECT_EQ(std::dynamic_pointer_cast<tindra::FieldComponent>(components[0])->placeholder(), "Name");
    EXPECT_EQ(messages(components[0]), std::vector<std::string>{"The field Name is mandatory."});
    // A checkbox without a value starts off, which the required rule rejects.
    const auto done = std::dynamic_pointer_cast<tindra::SwitchComponent>(components[1]);
    EXPECT_EQ(done->value(), false);
    EXPECT_EQ(messages(done), std::vector<std::string>{"The field Done is mandatory."});
    done->setValue(true);
    EXPECT_TRUE(messages(done).empty());
    const auto state = std::dynamic_pointer_cast<tindra::SelectComponent>(components[2]);
    // A picker with no options and no stringValue starts with no chosen value, which the required
    // rule reports in its own wording.
    EXPECT_TRUE(state->values().empty());
    EXPECT_EQ(messages(state), std::vector<std::string>{"Choose a value for State."});
    EXPECT_EQ(messages(components[3]), std::vector<std::string>{"The signature is mandatory."});
    EXPECT_EQ(messages(components[4]), std::vector<std::string>{"Add at least one picture to Photos."});
}

TEST(FormConversionTest, EmailFieldsCheckTheAddressAfterTheRequiredRule)
{
    const formtest::LocaleScope locale("en_US", {"en"});
    struct Case {
        bool mandatory;
        std::optional<std::string> value;
        std::vector<std::string> expected;
    };
    // The two expected messages are kept in variables so a case can list them in the order
    // validate() gives them.
    const std::string required = "The field Mail is mandatory.";
    const std::string invalid = "The e-mail address is not valid.";
    // Each case gives whether the field is mandatory, the value set and the messages expected.
    const Case cases[] = {
        {false, "", {}},
        {false, std::nullopt, {}},
        {false, "not an address", {invalid}},
        {false, "ada@halvane.test", {}},
        {true, "", {required, invalid}},
        {true, "ada@halvane.test", {}},
    };
    for (const auto& c : cases) {
        // The EMAIL text type drives both the keyboard and the address rule checked below.
        const auto form = convert(json::array({formtest::editable("InputText", "INPUT_TEXT", 0, "mail",
                                                                  {{"inputTextType", "EMAIL"}, {"stringValue", nullptr}}, c.mandatory, "Mail")}));
        const auto field = std::dynamic_pointer_cast<tindra::FieldComponent>(form->components().front());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->keyboardType(), platform::KeyboardType::emailAddress);
        field->setValue(c.value);
        EXPECT_EQ(messages(field), c.expected) << c.mandatory << " " << c.value.value_or("(none)");
    }
}

TEST(FormConversionTest, NumberBoundsGiveTheRangeRuleAndTheTipInTheCurrentLocale)
{
    // Builds one INPUT_NUMERIC field from the given bounds, with a null floatValue so it starts
    // without a value.
    const auto number = [](json bounds) {
        bounds["floatValue"] = nullptr;
        const auto form = convert(json::array({formtest::editable("InputNumeric", "INPUT_NUMERIC", 0, "p", bounds, false, "Pressure")}));
        return std::dynamic_pointer_cast<tindra::DecimalFieldComponent>(form->components().front());
    };
    {
        const formtest::LocaleScope locale("en_US", {"en"});
        // With both bounds set, the tip shows them and the field gets a range rule.
        const auto field = number({{"min", 0}, {"max", 10}});
        EXPECT_EQ(field->tips(), "(min: 0, max: 10)");
        EXPECT_EQ(field->placeholder(), "Pressure");
        struct Case {
            float value;
            bool passes;
        };
        // The bounds are inclusive: 0 and 10 pass, while 10.5 and -0.5 fail.
        for (const auto& c : {Case{0, true}, Case{10, true}, Case{10.5f, false}, Case{-0.5f, false}}) {
            field->setValue(c.value);
            EXPECT_EQ(messages(field).empty(), c.passes) << c.value;
        }
        // The last value set, -0.5, is still in the field, so the range message can be read here.
        EXPECT_EQ(messages(field), std::vector<std::string>{"The value of Pressure must be between 0 and 10."});

        // One bound only: neither tip nor range.
        const auto open = number({{"min", 0}, {"max", nullptr}});
        EXPECT_FALSE(open->tips());
        open->setValue(1e6f);
        EXPECT_TRUE(messages(open).empty());
    }
    // fr_FR writes the bound 0.5 as "0,5" in both the tip and the message, with the locale's
    // decimal comma.
    const formtest::LocaleScope french("fr_FR", {"fr"});
    const auto field = number({{"min", 0.5}, {"max", 10}});
    EXPECT_EQ(field->tips(), "(min: 0,5, max: 10)");
    field->setValue(0.25f);
    EXPECT_EQ(messages(field), std::vector<std::string>{"The value of Pressure must be between 0,5 and 10."});
}

TEST(FormConversionTest, EnumerationsMapToTheEngineSettings)
{
    const formtest::LocaleScope locale("en_US", {"en"});
    using Source = platform::ImagePickerControllerSourceType;
    struct SourceCase {
        json sources;
        tindra::ImageSources expected;
    };
    // Each case gives the template's sources and the engine sources expected, in their order.
    const SourceCase sourceCases[] = {
        {{"GALLERY"}, {Source::photoLibrary, Source::savedPhotosAlbum}},
        {{"CAMERA", "GALLERY"}, {Source::camera, Source::photoLibrary, Source::savedPhotosAlbum}},
        {{"DRONE", "CAMERA"}, {Source::camera}},
        {json::array(), {}},
    };
    for (const auto& c : sourceCases) {
        const auto form = convert(json::array({formtest::editable("ImagePicker", "IMAGE_PICKER", 0, "photos", {{"sources", c.sources}, {"maxImages", 2}})}));
        const auto picker = std::dynamic_pointer_cast<tindra::MultipleImagePickerComponent>(form->components().front());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sources(), c.expected) << c.sources;
        EXPECT_EQ(picker->maxImages(), 2);
    }

    struct DateCase {
        const char* type;
        platform::DatePickerMode mode;
    };
    // DATE, HOUR and DATE_HOUR map to their modes. An unknown type such as WEEK falls back to date
    // and time.
    for (const auto& c : {DateCase{"DATE", platform::DatePickerMode::date}, DateCase{"HOUR", platform::DatePickerMode::time},
                          DateCase{"DATE_HOUR", platform::DatePickerMode::dateAndTime}, DateCase{"WEEK", platform::DatePickerMode::dateAndTime}}) {
        const auto form = convert(json::array({formtest::editable("DatePicker", "DATE_PICKER", 0, "when",
                                                                  {{"datePickerType", c.type}, {"stringValue", "2021-03-04T05:06:07.000Z"}})}));
        const auto date = std::dynamic_pointer_cast<tindra::DateFieldComponent>(form->components().front());
        ASSERT_TRUE(date) << c.type;
        EXPECT_EQ(date->mode(), c.mode) << c.type;
        // The ISO 8601 stringValue is read into a date, so each mode starts with a value.
        EXPECT_TRUE(date->value()) << c.type;
    }

    const auto form = convert(json::array({formtest::editable("Barcode", "BARCODE", 0, "code",
                                                              {{"barcodeTypes", {"QR", "TAPE", "EAN_13"}}, {"stringValue", "123"}}, false, "Code")}));
    const auto code = std::dynamic_pointer_cast<tindra::BarcodeFieldComponent>(form->components().front());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->types(), (std::vector<std::string>{platform::MetadataObjectType::qr, platform::MetadataObjectType::ean13}));
    EXPECT_EQ(code->value(), "123");
    EXPECT_EQ(code->placeholder(), "Code");
}

} // namespace
} // namespace plexa
