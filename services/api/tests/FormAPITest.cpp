/*
 * Tests the generated form operations and views: documents sent byte for byte with each fragment
 * appended once, enumerations that keep texts they do not list, inputs and variables that encode
 * only given values, and answers validated against selection lists then read through narrowed
 * component views. formTemplate builds one answer holding a component of every server type in
 * componentTypes order, from i18n and formComponent, and most tests copy and change it. narrowedAs
 * and occurrences reduce views and documents to values a test can compare; constructors and
 * factories are checked to write every selected key.
 */
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "services/api/FormAPI.h"

namespace plexa {
namespace {

using nlohmann::json;
namespace F = FormAPI;
using FormTemplateView = F::FormTemplateFragment;
using FormComponent = FormTemplateView::Component;
using ResolvedData = F::ResolvedFormTemplateQuery::Data;

static_assert(GraphQLOperation<F::GetAllFormTemplatesQuery>);
static_assert(GraphQLOperation<F::ResolvedFormTemplateQuery>);
static_assert(GraphQLOperation<F::SubmitFormDataMutation>);
static_assert(F::SubmitFormDataMutation::operationKind == OperationKind::mutation);
static_assert(F::ResolvedFormTemplateQuery::operationKind == OperationKind::query);

json i18n(json language, const std::string& value)
{
    // Pass JSON null as `language` for a string without a language, as the second label entry
    // does.
    return {{"__typename", "I18NString"}, {"language", std::move(language)}, {"value", value}};
}

// A component as the form service answers it: the common fields, the
// editable ones when `name` is given, then the type's own.
json formComponent(const std::string& typeName, const std::string& type, json own = json::object(),
                   std::optional<std::string> name = std::nullopt)
{
    // Every component gets a two-entry label, "fr" first and language-less second, and order 1;
    // the narrowing test checks both on each component.
    json component = {{"__typename", typeName},
                      {"type", type},
                      {"label", json::array({i18n("fr", "Libellé"), i18n(nullptr, "Label")})},
                      {"order", 1}};
    // Editable keys are added only when a name is given, with mandatory true and readOnly false;
    // Divider, Text and Image below get none.
    if (name) {
        component["mandatory"] = true;
        component["readOnly"] = false;
        component["name"] = *name;
    }
    // `own` is merged last, so a type's keys overwrite any common key of the same name.
    component.update(own);
    return component;
}

// One template with a component of each server type, in this order.
const std::vector<std::string> componentTypes{"Divider", "Text", "Image", "Barcode", "Checkbox", "DatePicker",
                                              "ImagePicker", "InputNumeric", "InputText", "SelectPicker", "Signature"};

// A complete, valid resolved template; its component positions match componentTypes, which tests
// use to index them.
json formTemplate()
{
    const json option = {{"__typename", "SelectPickerOption"}, {"label", json::array({i18n("fr", "Oui")})}, {"value", "yes"}};
    return {{"__typename", "FormTemplate"},
            {"id", "rq:formtemplate#1"},
            {"title", json::array({i18n("fr", "Rapport"), i18n(nullptr, "Report")})},
            {"workspace", {{"__typename", "WorkspaceEdge"}, {"nodeId", "rq:workspace#1"}}},
            {"components",
             json::array({
                 formComponent("Divider", "DIVIDER"),
                 formComponent("Text", "TEXT"),
                 formComponent("Image", "IMAGE", {{"urls", json::array({"https://files/a.png"})}}),
                 formComponent("Barcode", "BARCODE", {{"barcodeTypes", json::array({"QR", "UPC_E"})}, {"stringValue", "4006381333931"}},
                               "serial"),
                 formComponent("Checkbox", "CHECKBOX", {{"boolValue", nullptr}}, "checked"),
                 formComponent("DatePicker", "DATE_PICKER", {{"datePickerType", "DATE_HOUR"}, {"stringValue", "2024-05-06T07:08:09.010Z"}},
                               "when"),
                 // Narrowing follows "__typename", whatever "type" says.
                 formComponent("ImagePicker", "SIGNATURE", {{"sources", json::array({"CAMERA", "DRONE", "GALLERY"})}, {"values", nullptr}},
                               "photos"),
                 // Integers where the schema says Float.
                 formComponent("InputNumeric", "INPUT_NUMERIC", {{"min", 0}, {"max", 10}, {"step", 0.5}, {"floatValue", 3}}, "pressure"),
                 formComponent("InputText", "INPUT_TEXT", {{"inputTextType", "EMAIL"}, {"stringValue", "ada@example.com"}}, "email"),
                 formComponent("SelectPicker", "SELECT_PICKER", {{"options", json::array()}, {"stringValue", nullptr}}, "choice"),
                 formComponent("Signature", "SIGNATURE", {{"stringValue", "signature.png"}}, "signature"),
             })}};
}

// The names of the narrowing members of `component` that are present.
std::string narrowedAs(const FormComponent& component)
{
    // Names are joined by single spaces in a fixed order: a barcode gives "Barcode", one narrowing
    // as image and barcode would give "Image Barcode", and a divider or text component gives "".
    std::string names;
    const auto add = [&](bool present, const char* name) {
        if (present) names += (names.empty() ? "" : " ") + std::string(name);
    };
    add(component.asImage().has_value(), "Image");
    add(component.asBarcode().has_value(), "Barcode");
    add(component.asCheckbox().has_value(), "Checkbox");
    add(component.asDatePicker().has_value(), "DatePicker");
    add(component.asImagePicker().has_value(), "ImagePicker");
    add(component.asInputNumeric().has_value(), "InputNumeric");
    add(component.asInputText().has_value(), "InputText");
    add(component.asSelectPicker().has_value(), "SelectPicker");
    add(component.asSignature().has_value(), "Signature");
    return names;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search restarts one byte past each match, so overlaps count: "aa" occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(FormAPITest, DocumentsAreSentByteForByteWithTheirFragments)
{
    const auto& templateText = FormTemplateView::fragmentText();
    const auto& stringText = F::I18NStringFragment::fragmentText();
    // The exact size, with the prefix and suffix checks, catches any change to the fragment text.
    EXPECT_EQ(templateText.size(), 1249u);
    EXPECT_TRUE(templateText.starts_with("fragment FormTemplateFragment on FormTemplate {\n  __typename\n  id\n"));
    EXPECT_TRUE(templateText.ends_with("        floatValue: value\n      }\n    }\n  }\n}"));
    EXPECT_EQ(stringText, "fragment I18NStringFragment on I18NString {\n  __typename\n  language\n  value\n}");

    const F::GetAllFormTemplatesQuery all;
    EXPECT_EQ(all.documentText(),
              "query GetAllFormTemplates($workspace: RQRN) {\n  formTemplates(workspace: $workspace) {\n    __typename\n"
              "    id\n    name\n  }\n}");
    const F::ResolvedFormTemplateQuery resolved("rq:formtemplate#1", F::FormTemplateContext("rq:thing#1"));
    const F::SubmitFormDataMutation submit("rq:formtemplate#1", "rq:thing#1", {});

    struct Case {
        std::string name;
        std::string document;
        std::string full;
        std::size_t size;
    };
    for (const auto& c : {Case{all.operationName(), all.documentText(), all.fullDocument(), 123},
                          Case{resolved.operationName(), resolved.documentText(), resolved.fullDocument(), 174},
                          Case{submit.operationName(), submit.documentText(), submit.fullDocument(), 307}}) {
        // Each operation's document keeps its exact size and ends with its closing brace.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.document.size(), c.size);
        EXPECT_TRUE(c.document.ends_with("\n}"));
        // Only the resolved query spreads a fragment; the other two send their document text
        // unchanged.
        if (c.name != "ResolvedFormTemplate") {
            EXPECT_EQ(c.full, c.document);
        }
    }
    EXPECT_EQ(all.operationName(), "GetAllFormTemplates");
    EXPECT_EQ(resolved.operationName(), "ResolvedFormTemplate");
    EXPECT_EQ(submit.operationName(), "SubmitFormData");
    EXPECT_TRUE(submit.documentText().starts_with("mutation SubmitFormData("));

    // The document, then the template fragment, then the text fragment it
    // spreads three times, once; each starting right after the "}" before it.
    const auto full = resolved.fullDocument();
    // 1500 is 174 for the document, 1249 for the template fragment and 77 for the string fragment.
    EXPECT_EQ(full.size(), 1500u);
    EXPECT_EQ(full, resolved.documentText() + templateText + stringText);
    // Index 173 is the document's closing brace; the template fragment follows with no separator.
    EXPECT_EQ(full.substr(173, 10), "}fragment ");
    // 174 + 1249 - 1 = 1422 is the template fragment's closing brace, and the string fragment
    // starts right after it.
    EXPECT_EQ(full.substr(174 + 1249 - 1, 10), "}fragment ");
    // Spread three times in the template, the string fragment's text still appears once, since
    // fragments are collected once by name.
    EXPECT_EQ(occurrences(full, "fragment I18NStringFragment on"), 1u);
    EXPECT_EQ(occurrences(full, "...I18NStringFragment"), 3u);
}

TEST(FormAPITest, EnumerationsKeepTextsTheyDoNotList)
{
    EXPECT_EQ(F::ComponentType("DATE_PICKER"), F::ComponentType::datePicker);
    // Lower case, empty text and a trailing space all read as unknown; the raw text is kept and
    // the value equals unknown_ built from the same text.
    for (const std::string text : {"date_picker", "", "DATE_PICKER "}) {
        const F::ComponentType read(text);
        EXPECT_EQ(read.kind(), F::ComponentType::Case::unknown_) << text;
        EXPECT_EQ(read.rawValue(), text);
        EXPECT_EQ(read, F::ComponentType::unknown_(text));
    }
    // These pairs pin how server texts map to case names, including upcE and code_128.
    EXPECT_EQ(F::BarcodeType("UPC_E"), F::BarcodeType::upcE);
    EXPECT_EQ(F::BarcodeType("CODE_128"), F::BarcodeType::code_128);
    EXPECT_EQ(F::BarcodeType("EAN_13").rawValue(), "EAN_13");
    EXPECT_EQ(F::BarcodeType("PDF_417"), F::BarcodeType::pdf_417);
    EXPECT_EQ(F::BarcodeType("DATA_MATRIX"), F::BarcodeType::dataMatrix);
    EXPECT_EQ(F::DatePickerType("DATE_HOUR"), F::DatePickerType::dateHour);
    const auto barcodes = F::BarcodeType::allCases();
    // Counts are of listed cases; the first and last barcode cases pin the order allCases keeps.
    ASSERT_EQ(barcodes.size(), 11u);
    EXPECT_EQ(barcodes.front(), F::BarcodeType::aztec);
    EXPECT_EQ(barcodes.back(), F::BarcodeType::upcE);
    EXPECT_EQ(F::ComponentType::allCases().size(), 11u);
    EXPECT_EQ(F::InputTextType::allCases().size(), 5u);
    EXPECT_EQ(F::DatePickerType::allCases().size(), 3u);
    EXPECT_EQ(F::ImagePickerSource::allCases().size(), 2u);

    // One text, two types.
    EXPECT_EQ(F::ComponentType("TEXT"), F::ComponentType::text);
    // The same text read by two enumeration types gives each type's own case.
    EXPECT_EQ(F::InputTextType("TEXT"), F::InputTextType::text);

    const auto camera = F::ImagePickerSource::unknown_("CAMERA");
    // An unknown_ built from a listed text is not the listed case, although both raw texts match.
    EXPECT_NE(camera, F::ImagePickerSource::camera);
    EXPECT_EQ(camera.rawValue(), F::ImagePickerSource::camera.rawValue());
    // The hashes are equal while the values are not, so an unordered set keeps both; write sends
    // "CAMERA" for either.
    EXPECT_EQ(std::hash<F::ImagePickerSource>{}(camera), std::hash<F::ImagePickerSource>{}(F::ImagePickerSource::camera));
    EXPECT_EQ(std::unordered_set<F::ImagePickerSource>({camera, F::ImagePickerSource::camera}).size(), 2u);
    EXPECT_EQ(graphql::Enum<F::ImagePickerSource>::write(camera), "CAMERA");
}

TEST(FormAPITest, InputsEncodeOnlyWhatIsGiven)
{
    struct Case {
        const char* what;
        json encoded;
        json expected;
    };
    F::GeoLocationData place(45.764, 4.8357);
    place.setAltitude(null);
    place.setHorizontalAccuracy(12.5);
    place.setVerticalAccuracy(3.0);
    // Only given arguments are encoded: a null one gives a null key, an absent one no key, and a
    // given false or empty list is still sent.
    const Case cases[] = {
        {"context for a thing", F::FormTemplateContext("rq:thing#1").inputFields().jsonValue(), {{"thingId", "rq:thing#1"}}},
        {"context with a null user", F::FormTemplateContext("rq:thing#1", null).inputFields().jsonValue(),
         {{"thingId", "rq:thing#1"}, {"userId", nullptr}}},
        {"a float value", F::ComponentDataInput("pressure", absent, absent, 1.5).inputFields().jsonValue(),
         {{"name", "pressure"}, {"floatValue", 1.5}}},
        {"an empty list", F::ComponentDataInput("photos", absent, absent, absent, absent, std::vector<std::string>{}).inputFields().jsonValue(),
         {{"name", "photos"}, {"stringArrayValue", json::array()}}},
        {"a false value", F::ComponentDataInput("checked", absent, false).inputFields().jsonValue(), {{"name", "checked"}, {"boolValue", false}}},
        {"a place without altitude", place.inputFields().jsonValue(),
         {{"lat", 45.764}, {"lng", 4.8357}, {"altitude", nullptr}, {"horizontalAccuracy", 12.5}, {"verticalAccuracy", 3.0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, c.expected) << c.what;

    // provider was never set, so it is absent and left out, unlike altitude, which was set to
    // null.
    EXPECT_FALSE(place.inputFields().jsonValue().contains("provider"));
    EXPECT_TRUE(place.altitude().isNull());
    EXPECT_TRUE(place.provider().isAbsent());
    const F::ComponentDataInput value("serial", "SN-1");
    // entries holds six keys although only two are given; jsonValue drops the absent ones.
    EXPECT_EQ(value.inputFields().entries().size(), 6u);
    EXPECT_EQ(value.name(), "serial");
    EXPECT_EQ(value.stringValue().value(), "SN-1");
    EXPECT_TRUE(value.intValue().isAbsent());
}

TEST(FormAPITest, VariablesKeepEveryKeyAndSendOnlyValues)
{
    F::GetAllFormTemplatesQuery all;
    // The workspace variable exists as an absent entry, so an empty object is sent until it is
    // assigned.
    EXPECT_EQ(all.variables()->entries().size(), 1u);
    EXPECT_TRUE(all.variables()->contains("workspace"));
    EXPECT_EQ(all.variables()->jsonValue(), json::object());
    // Assigning the member after construction changes what the next variables() call encodes.
    all.workspace = "rq:workspace#1";
    EXPECT_EQ(all.variables()->jsonValue(), (json{{"workspace", "rq:workspace#1"}}));

    const F::ResolvedFormTemplateQuery resolved("rq:formtemplate#1", F::FormTemplateContext("rq:thing#1"));
    EXPECT_EQ(resolved.variables()->jsonValue(), (json{{"id", "rq:formtemplate#1"}, {"context", {{"thingId", "rq:thing#1"}}}}));

    F::SubmitFormDataMutation submit("rq:formtemplate#1", "rq:thing#1", {});
    // Four entries, but location is absent and not sent, while the empty data list is sent as an
    // empty array.
    EXPECT_EQ(submit.variables()->entries().size(), 4u);
    EXPECT_TRUE(submit.variables()->contains("location"));
    EXPECT_EQ(submit.variables()->jsonValue(),
              (json{{"formTemplateId", "rq:formtemplate#1"}, {"thingId", "rq:thing#1"}, {"data", json::array()}}));
    submit.data = {F::ComponentDataInput("serial", "SN-1")};
    submit.location = F::GeoLocationData(1.0, 2.0);
    // Each input in data sends only its given keys, and the location only its two coordinates.
    EXPECT_EQ(submit.variables()->jsonValue()["data"], json::array({{{"name", "serial"}, {"stringValue", "SN-1"}}}));
    EXPECT_EQ(submit.variables()->jsonValue()["location"], (json{{"lat", 1.0}, {"lng", 2.0}}));
}

TEST(FormAPITest, TemplateComponentsReadThroughTheirNarrowedViews)
{
    const json answer = {{"resolvedFormTemplate", formTemplate()}};
    const auto valid = graphql::validate(ResolvedData::selectionList(), answer);
    // On failure the error's description, which names the failing field's path, is printed.
    ASSERT_TRUE(valid) << valid.error().description();
    // The resolved template is read through its fragment view over the same map.
    const auto view = ResolvedData(ResultMap(answer)).resolvedFormTemplate()->fragments().formTemplateFragment();
    EXPECT_EQ(view.id(), "rq:formtemplate#1");
    EXPECT_EQ(view.workspace()->nodeId(), "rq:workspace#1");
    // The last title entry has a null language, which reads as absent.
    EXPECT_EQ(view.title()->back().fragments().i18NStringFragment().value(), "Report");
    EXPECT_FALSE(view.title()->back().fragments().i18NStringFragment().language());
    const auto components = *view.components();
    ASSERT_EQ(components.size(), componentTypes.size());

    // Each component narrows to its own server type's view alone.
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto& typeName = componentTypes[i];
        // Divider and Text have no narrowed view; every other component narrows only to the view
        // its "__typename" names.
        const bool narrowed = typeName != "Divider" && typeName != "Text";
        EXPECT_EQ(narrowedAs(components[i]), narrowed ? typeName : "") << typeName;
        EXPECT_EQ(components[i].order(), 1) << typeName;
        // Each label item is read through its string fragment.
        EXPECT_EQ(components[i].label()->front().fragments().i18NStringFragment().language(), "fr") << typeName;
    }
    EXPECT_EQ(components[0].type(), F::ComponentType::divider);
    EXPECT_EQ(components[2].asImage()->urls(), std::vector<std::string>{"https://files/a.png"});

    const auto barcode = *components[3].asBarcode();
    EXPECT_EQ(barcode.barcodeTypes(), (std::vector<F::BarcodeType>{F::BarcodeType::qr, F::BarcodeType::upcE}));
    EXPECT_EQ(barcode.stringValue(), "4006381333931");
    EXPECT_EQ(barcode.name(), "serial");
    EXPECT_EQ(barcode.mandatory(), true);

    const auto checkbox = *components[4].asCheckbox();
    EXPECT_EQ(checkbox.type(), F::ComponentType::checkbox);
    // A null boolValue reads as absent, while readOnly false reads as false.
    EXPECT_FALSE(checkbox.boolValue());
    EXPECT_EQ(checkbox.readOnly(), false);

    EXPECT_EQ(components[5].asDatePicker()->datePickerType(), F::DatePickerType::dateHour);

    // An image picker whose "type" says signature, with an unknown source kept in place.
    const auto picker = *components[6].asImagePicker();
    // type reads as sent, signature, while narrowing followed "__typename".
    EXPECT_EQ(picker.type(), F::ComponentType::signature);
    // The unlisted source stays in its position as an unknown case between the known ones.
    EXPECT_EQ(picker.sources(), (std::vector<F::ImagePickerSource>{F::ImagePickerSource::camera, F::ImagePickerSource::unknown_("DRONE"),
                                                                   F::ImagePickerSource::gallery}));
    // maxImages is not in the answer and values is null; both read as absent.
    EXPECT_FALSE(picker.maxImages());
    EXPECT_FALSE(picker.values());

    // Whole numbers where the schema says Float read as numbers, not absent.
    const auto numeric = *components[7].asInputNumeric();
    // Integers sent for Float fields read as doubles: 0 as 0.0, 10 as 10.0, 3 as 3.0.
    EXPECT_EQ(numeric.min(), 0.0);
    EXPECT_EQ(numeric.max(), 10.0);
    EXPECT_EQ(numeric.step(), 0.5);
    EXPECT_EQ(numeric.floatValue(), 3.0);

    EXPECT_EQ(components[8].asInputText()->inputTextType(), F::InputTextType::email);
    EXPECT_EQ(components[8].asInputText()->stringValue(), "ada@example.com");
    // An empty options list reads as a list; a null stringValue reads as absent.
    EXPECT_TRUE(components[9].asSelectPicker()->options()->empty());
    EXPECT_FALSE(components[9].asSelectPicker()->stringValue());
    EXPECT_EQ(components[10].asSignature()->stringValue(), "signature.png");
    EXPECT_EQ(components[10].asSignature()->name(), "signature");

    // A list of values that is there, even empty, is a list.
    auto withValues = formTemplate();
    // An empty values array and a present maxImages read as values, not absent.
    withValues["components"][6]["values"] = json::array();
    withValues["components"][6]["maxImages"] = 3;
    const auto listed = *FormTemplateView(ResultMap(withValues)).components()->at(6).asImagePicker();
    EXPECT_EQ(listed.values(), std::vector<std::string>{});
    EXPECT_EQ(listed.maxImages(), 3);

    // A missing template is no error; the query reads absent.
    const json none = {{"resolvedFormTemplate", nullptr}};
    // resolvedFormTemplate is nullable, so null validates and reads as absent.
    EXPECT_TRUE(graphql::validate(ResolvedData::selectionList(), none));
    EXPECT_FALSE(ResolvedData(ResultMap(none)).resolvedFormTemplate());
}

TEST(FormAPITest, AnswersMissingRequiredFieldsOrWithMistypedEnumerationsFail)
{
    struct Case {
        const char* what;
        std::size_t component;
        const char* key;
        json value; // null: the key is removed
    };
    // Each case changes one key of one component, indexed as in componentTypes: a required field
    // removed, or a value of the wrong kind written.
    const Case cases[] = {
        {"a select picker without options", 9, "options", nullptr},
        {"a checkbox without mandatory", 4, "mandatory", nullptr},
        {"an image without urls", 2, "urls", nullptr},
        {"a component without order", 0, "order", nullptr},
        {"a component without __typename", 1, "__typename", nullptr},
        {"a number for a type", 3, "type", 3},
        {"a number in the sources", 6, "sources", json::array({"CAMERA", 1})},
        {"a boolean for a date picker type", 5, "datePickerType", true},
        {"a null barcode type", 3, "barcodeTypes", json::array({nullptr})},
    };
    for (const auto& c : cases) {
        auto answer = json{{"resolvedFormTemplate", formTemplate()}};
        // A fresh answer per case; since a null value in the table means removal, a null inside a
        // list is written as an array, as in the last case.
        auto& component = answer["resolvedFormTemplate"]["components"][c.component];
        if (c.value.is_null())
            component.erase(c.key);
        else
            component[c.key] = c.value;
        // Every case must fail; the message names any that did not.
        EXPECT_FALSE(graphql::validate(ResolvedData::selectionList(), answer)) << c.what;
    }
    auto untitled = json{{"resolvedFormTemplate", formTemplate()}};
    // A title entry without value fails too: the key comes from a fragment spread, checked in the
    // same map as the entry's own keys.
    untitled["resolvedFormTemplate"]["title"][0].erase("value");
    EXPECT_FALSE(graphql::validate(ResolvedData::selectionList(), untitled));

    // Read by hand, a missing required field is an error of the read.
    auto options = formTemplate()["components"][9];
    options.erase("options");
    // Without validation the read itself reports the missing key: options() returns an error whose
    // description names it.
    const auto read = FormComponent(ResultMap(options)).asSelectPicker()->options();
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().description().find("options"), std::string::npos);

    const json templates = {{"formTemplates", json::array({{{"__typename", "FormTemplate"}, {"id", "rq:formtemplate#1"}}})}};
    // A list item missing name fails, so name is required in each item.
    EXPECT_FALSE(graphql::validate(F::GetAllFormTemplatesQuery::Data::selectionList(), templates));
    const json empty = {{"formTemplates", json::array()}};
    // An empty list has no item to check, so it validates and reads as empty.
    EXPECT_TRUE(graphql::validate(F::GetAllFormTemplatesQuery::Data::selectionList(), empty));
    EXPECT_TRUE(F::GetAllFormTemplatesQuery::Data(ResultMap(empty)).formTemplates()->empty());
    const json unsubmitted = {{"submitFormData", {{"__typename", "SubmitFormDataPayload"}, {"formData", nullptr}}}};
    // formData is non-null in the payload, so a null fails.
    EXPECT_FALSE(graphql::validate(F::SubmitFormDataMutation::Data::selectionList(), unsubmitted));
}

TEST(FormAPITest, FragmentViewsShareAndMergeTheTemplateMap)
{
    const ResolvedData::ResolvedFormTemplate resolved{ResultMap(formTemplate())};
    // Parent and fragment views read the same fields, so their maps are equal.
    EXPECT_EQ(resolved.fragments().formTemplateFragment().resultFields(), resolved.resultFields());

    // Written back, the fragment's keys replace the view's and the others stay.
    ResolvedData::ResolvedFormTemplate partial(ResultMap(json{{"__typename", "FormTemplate"}, {"id", "rq:formtemplate#0"}, {"name", "Kept"}}));
    auto fragments = partial.fragments();
    fragments.setFormTemplateFragment(FormTemplateView("rq:formtemplate#2", {FormTemplateView::Title(std::nullopt, "Report")},
                                               FormTemplateView::Workspace("rq:workspace#1"), {}));
    partial.setFragments(fragments);
    EXPECT_EQ(partial.resultFields().at("id"), "rq:formtemplate#2");
    EXPECT_EQ(partial.resultFields().at("name"), "Kept");
    // The empty component list written through the fragment reads back with size zero.
    EXPECT_EQ(partial.fragments().formTemplateFragment().components()->size(), 0u);

    // Setting no narrowed view changes nothing.
    auto divider = FormComponent::makeDivider(F::ComponentType::divider, {}, 0);
    const auto before = divider.resultFields();
    divider.setAsBarcode(std::nullopt);
    EXPECT_EQ(divider.resultFields(), before);
}

TEST(FormAPITest, ConstructorsAndFactoriesWriteEverySelectedKey)
{
    // Collects a view's keys sorted, so key sets compare without regard to order.
    const auto keys = [](const ResultView& view) {
        std::vector<std::string> names;
        for (const auto& [key, value] : view.resultFields().items())
            names.push_back(key);
        std::ranges::sort(names);
        return names;
    };
    // The factory writes every key the barcode branch selects, __typename included; stringValue
    // given as nullopt is written as a null key, not left out.
    const auto barcode = FormComponent::makeBarcode(F::ComponentType::barcode, {FormComponent::AsBarcode::Label("fr", "Code")}, 2, true,
                                                false, "serial", {F::BarcodeType::qr}, std::nullopt);
    EXPECT_EQ(barcode.typeName(), "Barcode");
    EXPECT_EQ(keys(barcode), (std::vector<std::string>{"__typename", "barcodeTypes", "label", "mandatory", "name", "order", "readOnly",
                                                       "stringValue", "type"}));
    EXPECT_TRUE(barcode.resultFields().at("stringValue").is_null());
    ASSERT_TRUE(barcode.asBarcode());
    EXPECT_FALSE(barcode.asBarcode()->stringValue());
    // The factory's output validates against the component selections.
    EXPECT_TRUE(graphql::validate(FormComponent::selectionList(), barcode.resultFields()));

    const auto divider = FormComponent::makeDivider(F::ComponentType::divider, {FormComponent::Label(std::nullopt, "Section")}, 0);
    // A divider has only the common keys.
    EXPECT_EQ(keys(divider), (std::vector<std::string>{"__typename", "label", "order", "type"}));
    EXPECT_EQ(divider.typeName(), "Divider");
    EXPECT_EQ(narrowedAs(divider), "");
    EXPECT_EQ(FormComponent::makeText(F::ComponentType::text, {}, 1).typeName(), "Text");

    const auto checkbox = FormComponent::makeCheckbox(F::ComponentType::checkbox, {}, 3, false, false, "checked", true);
    EXPECT_EQ(checkbox.asCheckbox()->boolValue(), true);
    // The four common keys plus mandatory, readOnly, name and boolValue.
    EXPECT_EQ(keys(checkbox).size(), 8u);
    const auto picker = FormComponent::makeSelectPicker(F::ComponentType::selectPicker, {}, 4, true, false, "choice",
                                                    {FormComponent::AsSelectPicker::Option({}, "yes")}, "yes");
    // Nested option views write their own __typename too.
    EXPECT_EQ(picker.asSelectPicker()->options()->front().typeName(), "SelectPickerOption");

    EXPECT_EQ(FormTemplateView::Workspace("rq:workspace#1").typeName(), "WorkspaceEdge");
    EXPECT_EQ(FormComponent::AsSelectPicker::Option({}, "yes").typeName(), "SelectPickerOption");

    const FormTemplateView::Title title(std::nullopt, "Report");
    EXPECT_EQ(title.typeName(), "I18NString");
    // A nullopt language is written as a null key and reads as absent through the fragment.
    EXPECT_TRUE(title.resultFields().at("language").is_null());
    EXPECT_FALSE(title.fragments().i18NStringFragment().language());
    EXPECT_EQ(title.fragments().i18NStringFragment().value(), "Report");

    const F::ResolvedFormTemplateQuery::Data nothing(std::nullopt);
    // The root view writes the operation type's __typename beside the null field.
    EXPECT_EQ(nothing.resultFields(), (json{{"__typename", "Query"}, {"resolvedFormTemplate", nullptr}}));
    const F::SubmitFormDataMutation::Data submitted(
        F::SubmitFormDataMutation::Data::SubmitFormDatum(F::SubmitFormDataMutation::Data::SubmitFormDatum::FormDatum("rq:formdata#1")));
    // Nested constructors write each level's __typename down to formData.
    EXPECT_EQ(submitted.resultFields(),
              (json{{"__typename", "Mutation"},
                    {"submitFormData",
                     {{"__typename", "SubmitFormDataPayload"}, {"formData", {{"__typename", "FormData"}, {"id", "rq:formdata#1"}}}}}}));
    EXPECT_EQ(F::GetAllFormTemplatesQuery::Data::FormTemplate("rq:formtemplate#1", "Report").typeName(), "FormTemplate");
}

} // namespace
} // namespace plexa
