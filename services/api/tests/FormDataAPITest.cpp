// The form service's submitted-form queries and the full template query: their
// documents, the list query's filter, sort and page inputs, and the answers
// read through their views.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/api/FormAPI.h"

namespace plexa {
namespace {

using nlohmann::json;
namespace F = FormAPI;
using namespace std::chrono_literals;
using ListData = F::GetAllFormDatasQuery::Data;
using OneData = F::GetFormDataQuery::Data;
using TemplateData = F::GetFormTemplateQuery::Data;
using TemplateComponent = TemplateData::FormTemplate::Component;

// Checks the generated form-data queries end to end: each operation meets GraphQLOperation, and
// its document and fragment-appended full document have fixed sizes and seams. Filter, sort and
// page inputs encode under the server's keys and travel only as variables. Answers that pass
// validation against each Data type's selection list read back through the typed views. Builders
// at the top make answer JSON that the tests copy and change one key at a time, to show which
// omissions or wrong types validation rejects and which only read as absent.
static_assert(GraphQLOperation<F::GetAllFormDatasQuery>);
static_assert(GraphQLOperation<F::GetFormDataQuery>);
static_assert(GraphQLOperation<F::GetFormTemplateQuery>);

// 2024-05-06T07:08:09.010Z
const TimePoint formDataMoment = std::chrono::sys_days{std::chrono::year(2024) / 5 / 6} + 7h + 8min + 9s + 10ms;

// Encodes one filter's input fields to JSON, so expectations can be written as plain JSON. A
// filter with nothing set yields an empty object.
json formDataFilterJSON(const F::FormDataFilter& filter)
{
    return filter.inputFields().jsonValue();
}

// Builds a filter with only thingId set, which encodes as {"thingId": id}. Used alone and as the
// nested members of the OR and AND cases.
F::FormDataFilter thingFilter(const std::string& thingId)
{
    F::FormDataFilter filter;
    filter.setThingId(thingId);
    return filter;
}

// One submitted form as the list answers it.
json formDataItem(json creationDate = "2024-05-06T07:08:09.010Z")
{
    // The default date carries milliseconds and is the text form of formDataMoment. The three data
    // entries cover a string value, an empty string array and a null string array, which the list
    // test reads back differently.
    return {{"__typename", "FormData"},
            {"id", "rq:formdata#1"},
            {"creationDate", std::move(creationDate)},
            {"formTemplate", {{"__typename", "FormTemplate"}, {"id", "rq:formtemplate#1"}, {"name", "Inspection"}}},
            {"user", {{"__typename", "FormDataUserSnapshotEdge"}, {"node", {{"__typename", "User"}, {"firstName", "Ada"}, {"lastName", "Lovelace"}}}}},
            {"data", json::array({{{"__typename", "ComponentData"}, {"name", "title"}, {"stringValue", "Pump check"}},
                                  {{"__typename", "ComponentData"}, {"name", "photos"}, {"stringArrayValue", json::array()}},
                                  {{"__typename", "ComponentData"}, {"name", "tags"}, {"stringArrayValue", nullptr}}})}};
}

// Wraps a page object and an items array in the formDatas envelope, so each case varies only those
// two parts.
json formDataList(json page, json items)
{
    return {{"formDatas", {{"__typename", "FormDatas"}, {"page", std::move(page)}, {"items", std::move(items)}}}};
}

// A template component of the full template query.
json templateComponent(const std::string& typeName, const std::string& type, json own = json::object())
{
    // Every component gets the four keys all types share: __typename, type, a one-entry label list
    // and order 1.
    json component = {{"__typename", typeName},
                      {"type", type},
                      {"label", json::array({{{"__typename", "I18NString"}, {"language", "fr"}, {"value", "Libellé"}}})},
                      {"order", 1}};
    // Only the three display types skip these input keys. Every other type gets mandatory,
    // readOnly and name, so removing "mandatory" from a select picker later must fail validation.
    if (typeName != "Divider" && typeName != "Text" && typeName != "Image") {
        component["mandatory"] = false;
        component["readOnly"] = false;
        component["name"] = "field";
    }
    // update() runs last, so the keys in own replace defaults, for example a null stringValue, or
    // add type-specific keys such as urls or sources.
    component.update(own);
    return component;
}

// The narrowing members of a full-template component that are present.
std::string templateNarrowedAs(const TemplateComponent& component)
{
    // Returns the names of every as...() view that yields a value, space-separated in a fixed
    // order. It returns "" when none match, as for Divider and Text. More than one name would show
    // a component narrowing to two views at once.
    std::string names;
    const auto add = [&](bool present, const char* name) {
        // The separator goes only before the second and later names, so a single match has no
        // stray space.
        if (present) names += (names.empty() ? "" : " ") + std::string(name);
    };
    add(component.asImage().has_value(), "Image");
    add(component.asBarcodeOrSelectPickerOrSignature().has_value(), "BarcodeOrSelectPickerOrSignature");
    add(component.asCheckbox().has_value(), "Checkbox");
    add(component.asDatePicker().has_value(), "DatePicker");
    add(component.asImagePicker().has_value(), "ImagePicker");
    add(component.asInputNumeric().has_value(), "InputNumeric");
    add(component.asInputText().has_value(), "InputText");
    return names;
}

TEST(FormDataAPITest, DocumentsAreSentByteForByteWithTheirFragments)
{
    // Keeps the fragment texts so the full documents can be rebuilt by plain concatenation below.
    const auto& templateText = F::FormTemplateFragment::fragmentText();
    const auto& stringText = F::I18NStringFragment::fragmentText();
    const F::GetAllFormDatasQuery list;
    const F::GetFormDataQuery one("rq:formdata#1", "report:pdf");
    const F::GetFormTemplateQuery whole("rq:formtemplate#1");

    struct Case {
        std::string name;
        std::string document;
        std::string full;
        std::size_t size;
        std::string firstLine;
    };
    // Each case pins the document length, its header with variable declarations, and its closing
    // braces. Any change to a selection changes the size and must be made here too.
    for (const auto& c : {Case{list.operationName(), list.documentText(), list.fullDocument(), 622,
                               "query GetAllFormDatas($query: FormDataQuery, $withTotal: Boolean = false) {\n"},
                          Case{one.operationName(), one.documentText(), one.fullDocument(), 414,
                               "query GetFormData($id: RQRN!, $reportName: CURIE!) {\n"},
                          Case{whole.operationName(), whole.documentText(), whole.fullDocument(), 981,
                               "query GetFormTemplate($id: RQRN!) {\n"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.document.size(), c.size);
        EXPECT_TRUE(c.document.starts_with(c.firstLine));
        EXPECT_TRUE(c.document.ends_with("\n  }\n}"));
    }
    EXPECT_EQ(list.operationName(), "GetAllFormDatas");
    EXPECT_EQ(one.operationName(), "GetFormData");
    EXPECT_EQ(whole.operationName(), "GetFormTemplate");
    // The list query spreads no fragment, so its full document is its own text.
    EXPECT_EQ(list.fullDocument(), list.documentText());
    // The total is asked for only when $withTotal is true, and that variable defaults to false in
    // the header.
    EXPECT_NE(list.documentText().find("      total @include(if: $withTotal)\n      hasNext\n"), std::string::npos);

    // The template fragment, then the text fragment only it spreads; each
    // fragment starts right after the "}" before it.
    const auto full = one.fullDocument();
    // The sizes add up: 414 for the document, 1249 for the template fragment and 77 for the string
    // fragment make 1740. The string fragment is appended once, after the fragment that uses it.
    EXPECT_EQ(full.size(), 1740u);
    EXPECT_EQ(full, one.documentText() + templateText + stringText);
    // Index 413 is the document's last character, its closing brace, so the template fragment
    // begins at 414 with no separator.
    EXPECT_EQ(full.substr(413, 10), "}fragment ");
    // 414 + 1249 - 1 = 1662 is the template fragment's closing brace, and the string fragment
    // begins right after it.
    EXPECT_EQ(full.substr(414 + 1249 - 1, 10), "}fragment ");

    const auto wholeFull = whole.fullDocument();
    EXPECT_EQ(wholeFull.size(), 1058u);
    // The template query uses only the string fragment: 981 + 77 = 1058.
    EXPECT_EQ(wholeFull, whole.documentText() + stringText);
    // The 44 characters are the closing brace at 980 followed by the 43-character fragment header.
    EXPECT_EQ(wholeFull.substr(980, 44), "}fragment I18NStringFragment on I18NString {");
}

TEST(FormDataAPITest, ListInputsEncodeUnderTheServerKeys)
{
    // Lets a braced list of filters become a vector without naming the type at each call.
    const auto filters = [](std::vector<F::FormDataFilter> list) { return list; };
    const json thing = {{"thingId", "rq:thing#1"}};
    const json other = {{"thingId", "rq:thing#2"}};
    const auto pair = filters({thingFilter("rq:thing#1"), thingFilter("rq:thing#2")});

    F::FormDataFilter ors, ands, or2, and2, ids, insensitive, exists, labels, noLabels, created;
    ors.setOr(pair);
    ands.setAnd(pair);
    // The _or2 and _and2 setters encode under their own keys, separate from OR and AND, as the
    // cases below expect.
    or2.set_or2(pair);
    and2.set_and2(pair);
    ids.setIdIn(std::vector<std::string>{"rq:formdata#1"});
    insensitive.setFormTemplateNameEqInsensitive("inspection");
    exists.setDataExists(F::ComponentDataExistsFilter("title", false));
    // An empty list and a null are different settings. The first encodes as [], the second as
    // null, and an unset field leaves the key out altogether.
    labels.setFormTemplateLabelsIn(std::vector<std::string>{});
    noLabels.setFormTemplateLabelsIn(null);
    // Dates encode as UTC text with millisecond precision, matching the date formDataItem uses by
    // default.
    created.setCreationDateGte(formDataMoment);
    F::FormDataSort newest;
    newest.setCreationDate(F::SortDirection::desc);

    struct Case {
        const char* what;
        json encoded;
        json expected;
    };
    // Each case pairs what the code encodes with the JSON the server expects. The description is
    // streamed into a failure so a failing row can be found.
    const Case cases[] = {
        {"a thing alone", formDataFilterJSON(thingFilter("rq:thing#1")), thing},
        {"or", formDataFilterJSON(ors), {{"OR", {thing, other}}}},
        {"and", formDataFilterJSON(ands), {{"AND", {thing, other}}}},
        {"_or2", formDataFilterJSON(or2), {{"_or2", {thing, other}}}},
        {"_and2", formDataFilterJSON(and2), {{"_and2", {thing, other}}}},
        {"ids", formDataFilterJSON(ids), {{"id_in", {"rq:formdata#1"}}}},
        {"name in any case", formDataFilterJSON(insensitive), {{"formTemplateName_eq_insensitive", "inspection"}}},
        {"a component without value", formDataFilterJSON(exists), {{"data_exists", {{"name", "title"}, {"exists", false}}}}},
        {"no labels", formDataFilterJSON(labels), {{"formTemplateLabels_in", json::array()}}},
        {"null labels", formDataFilterJSON(noLabels), {{"formTemplateLabels_in", nullptr}}},
        {"labels left out", formDataFilterJSON(F::FormDataFilter()), json::object()},
        {"created since", formDataFilterJSON(created), {{"creationDate_gte", "2024-05-06T07:08:09.010Z"}}},
        {"newest first", F::FormDataQuery(absent, absent, std::vector<F::FormDataSort>{newest}).inputFields().jsonValue(),
         {{"sort", json::array({{{"creationDate", "DESC"}}})}}},
        {"the first page", F::Pagination(0, 50).inputFields().jsonValue(), {{"start", 0}, {"count", 50}}},
        {"an empty query", F::FormDataQuery().inputFields().jsonValue(), json::object()},
        {"an unknown direction", F::FormDataSort(F::SortDirection("asc")).inputFields().jsonValue(), {{"formTemplateName", "asc"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, c.expected) << c.what;

    // Numbers both ways, zero included; every field has its entry.
    const auto page = F::Pagination(0, 50).inputFields().jsonValue();
    // Both numbers must be JSON integers, including a start of 0, not floats or strings.
    EXPECT_TRUE(page["start"].is_number_integer());
    EXPECT_TRUE(page["count"].is_number_integer());
    // Entries cover every declared field, set or not. The counts 55 and 10 fail as soon as a field
    // is added to or removed from the generated input types.
    EXPECT_EQ(F::FormDataFilter().inputFields().entries().size(), 55u);
    EXPECT_EQ(F::FormDataSort().inputFields().entries().size(), 10u);

    // A nested filter reads back as the filters it was given.
    const auto nested = ors.or_();
    // or_() gives a field wrapper whose value() must hold a vector. The last element is the second
    // filter built by thingFilter.
    ASSERT_TRUE(nested.value());
    ASSERT_EQ(nested.value()->size(), 2u);
    EXPECT_EQ(nested.value()->back().thingId().value(), "rq:thing#2");
    // Setting OR leaves AND absent rather than null, so it stays out of the encoded JSON.
    EXPECT_TRUE(ors.and_().isAbsent());
    EXPECT_TRUE(noLabels.formTemplateLabelsIn().isNull());

    const F::SortDirection lower("asc");
    // Raw values match case-sensitively: lowercase "asc" becomes the unknown case and does not
    // equal asc, while "DESC" maps to desc.
    EXPECT_EQ(lower.kind(), F::SortDirection::Case::unknown_);
    EXPECT_NE(lower, F::SortDirection::asc);
    EXPECT_EQ(F::SortDirection("DESC"), F::SortDirection::desc);
    // allCases lists only the known directions, in declared order, never the unknown case.
    EXPECT_EQ(F::SortDirection::allCases(), (std::vector<F::SortDirection>{F::SortDirection::asc, F::SortDirection::desc}));
}

TEST(FormDataAPITest, VariablesCarryTheQueryAndSearchedTextsOnly)
{
    F::GetAllFormDatasQuery list;
    // Both variables always have an entry, but while unset they encode to nothing, so the JSON is
    // an empty object.
    EXPECT_EQ(list.variables()->entries().size(), 2u);
    EXPECT_TRUE(list.variables()->contains("query"));
    EXPECT_TRUE(list.variables()->contains("withTotal"));
    EXPECT_EQ(list.variables()->jsonValue(), json::object());

    // A searched text with GraphQL syntax in it stays out of the document.
    const std::string searched = "pump\") { __schema { types { name } } } #";
    F::FormDataFilter named;
    named.setFormTemplateNameLike(searched);
    // Page(50, 25) encodes as start 50 and count 25, and the searched text goes in verbatim under
    // formTemplateName_like.
    list.query = F::FormDataQuery(F::Pagination(50, 25), named);
    list.withTotal = true;
    EXPECT_EQ(list.variables()->jsonValue(),
              (json{{"query", {{"page", {{"start", 50}, {"count", 25}}}, {"filter", {{"formTemplateName_like", searched}}}}}, {"withTotal", true}}));
    // Setting inputs never changes the document: the full text equals that of a fresh query, so
    // the searched text only ever travels as a variable.
    EXPECT_EQ(list.fullDocument(), F::GetAllFormDatasQuery().fullDocument());
    EXPECT_EQ(list.query->page().value()->inputFields().jsonValue()["start"], 50);

    // An id with a newline and a brace is also carried only as a variable and never appears in the
    // document.
    const F::GetFormDataQuery one("rq:formdata#1\n}", "report:pdf");
    EXPECT_EQ(one.variables()->jsonValue(), (json{{"id", "rq:formdata#1\n}"}, {"reportName", "report:pdf"}}));
    EXPECT_EQ(one.fullDocument().find("rq:formdata#1"), std::string::npos);
    EXPECT_EQ(F::GetFormTemplateQuery("rq:formtemplate#1").variables()->jsonValue(), (json{{"id", "rq:formtemplate#1"}}));
}

TEST(FormDataAPITest, ListAnswersReadThroughTheirViews)
{
    // Without the total, as the server answers when withTotal is off.
    auto plainUser = formDataItem();
    // A user node with only __typename still validates, which shows the name fields are optional.
    plainUser["user"]["node"] = {{"__typename", "User"}};
    plainUser["data"] = json::array();
    const auto withoutTotal = formDataList({{"__typename", "Page"}, {"hasNext", true}}, json::array({formDataItem(), plainUser}));
    ASSERT_TRUE(graphql::validate(ListData::selectionList(), withoutTotal));
    const auto page = ListData(ResultMap(withoutTotal)).formDatas();
    ASSERT_TRUE(page);
    // A total left out reads as an empty optional, not zero.
    EXPECT_FALSE(page->page()->total());
    EXPECT_EQ(page->page()->hasNext(), true);
    const auto items = *page->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].creationDate(), formDataMoment);
    EXPECT_EQ(items[0].formTemplate()->name(), "Inspection");
    EXPECT_EQ(items[0].user()->node()->lastName(), "Lovelace");
    const auto data = *items[0].data();
    EXPECT_EQ(data[0].stringValue(), "Pump check");
    // A value the answer never sent reads as absent, like a value sent as null in the third entry.
    // An empty array reads as an empty vector.
    EXPECT_FALSE(data[0].stringArrayValue());
    EXPECT_FALSE(data[0].intValue());
    EXPECT_EQ(data[1].stringArrayValue(), std::vector<std::string>{});
    EXPECT_FALSE(data[2].stringArrayValue());
    EXPECT_FALSE(items[1].user()->node()->firstName());
    EXPECT_FALSE(items[1].user()->node()->lastName());
    EXPECT_TRUE(items[1].data()->empty());

    // A total of 0 is kept and reads back as 0, not as a missing value.
    const auto counted = formDataList({{"__typename", "Page"}, {"total", 0}, {"hasNext", false}}, json::array());
    ASSERT_TRUE(graphql::validate(ListData::selectionList(), counted));
    EXPECT_EQ(ListData(ResultMap(counted)).formDatas()->page()->total(), 0);

    // A null root validates and reads as absent, unlike the nulls inside items tested below.
    EXPECT_FALSE(ListData(ResultMap(json{{"formDatas", nullptr}})).formDatas());
    EXPECT_TRUE(graphql::validate(ListData::selectionList(), json{{"formDatas", nullptr}}));

    // Dates with and without milliseconds; a calendar date alone, a missing
    // required field or a null entry fails the whole answer.
    const auto second = formDataList({{"__typename", "Page"}, {"hasNext", false}}, json::array({formDataItem("2024-05-06T07:08:09Z")}));
    ASSERT_TRUE(graphql::validate(ListData::selectionList(), second));
    // The date without milliseconds parses to the same second, so adding the missing 10ms gives
    // formDataMoment.
    EXPECT_EQ(*ListData(ResultMap(second)).formDatas()->items()->front().creationDate() + 10ms, formDataMoment);
    struct Case {
        const char* what;
        json answer;
    };
    auto noName = formDataItem();
    noName["data"][0].erase("name");
    auto noNode = formDataItem();
    noNode["user"]["node"] = nullptr;
    // Each answer breaks one rule: a date with no time part, a missing required hasNext, a null
    // where an item is required, a data entry with no name, a null user node, and a total sent as
    // a string.
    const Case failing[] = {
        {"a calendar date alone", formDataList({{"__typename", "Page"}, {"hasNext", false}}, json::array({formDataItem("2024-05-06")}))},
        {"a page without hasNext", formDataList({{"__typename", "Page"}, {"total", 3}}, json::array())},
        {"a null item", formDataList({{"__typename", "Page"}, {"hasNext", false}}, json::array({nullptr}))},
        {"a value without name", formDataList({{"__typename", "Page"}, {"hasNext", false}}, json::array({noName}))},
        {"a user without node", formDataList({{"__typename", "Page"}, {"hasNext", false}}, json::array({noNode}))},
        {"a total as text", formDataList({{"__typename", "Page"}, {"total", "3"}, {"hasNext", false}}, json::array())},
    };
    for (const auto& c : failing)
        EXPECT_FALSE(graphql::validate(ListData::selectionList(), c.answer)) << c.what;
}

TEST(FormDataAPITest, OneFormDataReadsItsTemplateValuesAndReport)
{
    const json templateMap = {{"__typename", "FormTemplate"},
                              {"id", "rq:formtemplate#1"},
                              {"title", json::array({{{"__typename", "I18NString"}, {"language", nullptr}, {"value", "Check"}}})},
                              {"workspace", {{"__typename", "WorkspaceEdge"}, {"nodeId", "rq:workspace#1"}}},
                              {"components", json::array()}};
    // The data entry carries both floatValue 2.5 and intValue 2. Each is read back through its own
    // accessor.
    json answer = {{"formData",
                    {{"__typename", "FormData"},
                     {"id", "rq:formdata#1"},
                     {"formTemplate", templateMap},
                     {"links", {{"__typename", "Links"}, {"link", {{"__typename", "Link"}, {"href", "https://files/report.pdf"}}}}},
                     {"data", json::array({{{"__typename", "ComponentData"}, {"name", "pressure"}, {"floatValue", 2.5}, {"intValue", 2}}})}}}};
    ASSERT_TRUE(graphql::validate(OneData::selectionList(), answer));
    const auto formData = OneData(ResultMap(answer)).formData();
    ASSERT_TRUE(formData);
    EXPECT_EQ(formData->links()->link()->href(), "https://files/report.pdf");
    EXPECT_EQ(formData->data()->front().floatValue(), 2.5);
    EXPECT_EQ(formData->data()->front().intValue(), 2);
    const auto fragment = formData->formTemplate()->fragments().formTemplateFragment();
    // The fragment view keeps the exact template object it was given, and its fields are reachable
    // only through fragments().
    EXPECT_EQ(fragment.resultFields(), templateMap);
    EXPECT_EQ(fragment.workspace()->nodeId(), "rq:workspace#1");

    // A null link validates and reads as absent. Removing the link key reads the same way, but
    // removing the whole links object fails validation.
    answer["formData"]["links"]["link"] = nullptr;
    ASSERT_TRUE(graphql::validate(OneData::selectionList(), answer));
    EXPECT_FALSE(OneData(ResultMap(answer)).formData()->links()->link());
    answer["formData"]["links"].erase("link");
    EXPECT_FALSE(OneData(ResultMap(answer)).formData()->links()->link());
    answer["formData"].erase("links");
    EXPECT_FALSE(graphql::validate(OneData::selectionList(), answer));
    EXPECT_FALSE(OneData(ResultMap(json{{"formData", nullptr}})).formData());

    // The inner link view takes the same-name rule's underscore.
    const OneData::FormDatum::Link noReport(std::nullopt);
    // Building a Links view from nullopt writes its __typename and an explicit null link, not a
    // missing key.
    EXPECT_EQ(noReport.resultFields(), (json{{"__typename", "Links"}, {"link", nullptr}}));
    const OneData::FormDatum::Link report(OneData::FormDatum::Link::Link_("https://files/report.pdf"));
    EXPECT_EQ(report.link()->typeName(), "Link");
}

TEST(FormDataAPITest, FullTemplateComponentsNarrowOnTheirServerType)
{
    // One component for each server type. Indexes 0 to 10 match the expected list below.
    const auto components = json::array({
        templateComponent("Divider", "DIVIDER"),
        templateComponent("Text", "TEXT"),
        templateComponent("Image", "IMAGE", {{"urls", json::array({"https://files/a.png"})}}),
        templateComponent("Barcode", "BARCODE", {{"stringValue", "4006381333931"}}),
        templateComponent("SelectPicker", "SELECT_PICKER", {{"stringValue", "yes"}}),
        templateComponent("Signature", "SIGNATURE", {{"stringValue", nullptr}}),
        templateComponent("Checkbox", "CHECKBOX", {{"boolValue", true}}),
        templateComponent("DatePicker", "DATE_PICKER", {{"datePickerType", "DATE"}}),
        // Narrowing follows "__typename", whatever "type" says.
        templateComponent("ImagePicker", "SIGNATURE", {{"sources", json::array({"CAMERA"})}, {"values", nullptr}}),
        templateComponent("InputNumeric", "INPUT_NUMERIC", {{"min", 0}, {"floatValue", 1.5}}),
        templateComponent("InputText", "INPUT_TEXT", {{"inputTextType", "EMAIL"}}),
    });
    const json answer = {{"formTemplate",
                          {{"__typename", "FormTemplate"},
                           {"id", "rq:formtemplate#1"},
                           {"name", "Inspection"},
                           {"workspace", {{"__typename", "WorkspaceEdge"}, {"nodeId", "rq:workspace#1"}}},
                           {"components", components}}}};
    ASSERT_TRUE(graphql::validate(TemplateData::selectionList(), answer));
    const auto read = TemplateData(ResultMap(answer)).formTemplate();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name(), "Inspection");
    const auto list = *read->components();
    // The three types that share stringValue narrow to one merged view. The display types Divider
    // and Text narrow to no view.
    const char* expected[] = {"", "", "Image", "BarcodeOrSelectPickerOrSignature", "BarcodeOrSelectPickerOrSignature",
                              "BarcodeOrSelectPickerOrSignature", "Checkbox", "DatePicker", "ImagePicker", "InputNumeric", "InputText"};
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(templateNarrowedAs(list[i]), expected[i]) << i;

    EXPECT_EQ(list[3].asBarcodeOrSelectPickerOrSignature()->stringValue(), "4006381333931");
    EXPECT_EQ(list[4].asBarcodeOrSelectPickerOrSignature()->name(), "field");
    EXPECT_FALSE(list[5].asBarcodeOrSelectPickerOrSignature()->stringValue());
    // type() still reports the "type" key as sent, here signature, while narrowing followed
    // __typename to ImagePicker.
    EXPECT_EQ(list[8].type(), F::ComponentType::signature);
    EXPECT_FALSE(list[8].asImagePicker()->values());
    // Optional keys that were never sent, such as maxImages and max, read as absent, like the null
    // values.
    EXPECT_FALSE(list[8].asImagePicker()->maxImages());
    EXPECT_EQ(list[9].asInputNumeric()->min(), 0.0);
    EXPECT_FALSE(list[9].asInputNumeric()->max());
    EXPECT_EQ(list[0].label()->front().fragments().i18NStringFragment().value(), "Libellé");

    EXPECT_FALSE(TemplateData(ResultMap(json{{"formTemplate", nullptr}})).formTemplate());
    struct Case {
        std::size_t component;
        const char* key;
    };
    // Each case removes one key that its component type requires, from Image urls to Divider
    // order. The answer is copied each time so only one key is missing per check.
    for (const auto& c : {Case{2, "urls"}, Case{4, "mandatory"}, Case{7, "datePickerType"}, Case{8, "sources"}, Case{10, "inputTextType"},
                          Case{0, "order"}}) {
        auto broken = answer;
        broken["formTemplate"]["components"][c.component].erase(c.key);
        EXPECT_FALSE(graphql::validate(TemplateData::selectionList(), broken)) << c.key;
    }
    auto unnamed = answer;
    unnamed["formTemplate"].erase("name");
    EXPECT_FALSE(graphql::validate(TemplateData::selectionList(), unnamed));
}

TEST(FormDataAPITest, FullTemplateFactoriesWriteEverySelectedKey)
{
    // Factory arguments follow the selection order: type, label, order, mandatory, readOnly, name,
    // then the type's own value.
    const auto checkbox = TemplateComponent::makeCheckbox(F::ComponentType::checkbox, {TemplateComponent::AsCheckbox::Label("fr", "Vu")}, 3,
                                                          false, false, "checked", std::nullopt);
    EXPECT_EQ(checkbox.typeName(), "Checkbox");
    // A nullopt boolValue is written as an explicit null key, which keeps the object valid against
    // the component selection list.
    ASSERT_TRUE(checkbox.resultFields().contains("boolValue"));
    EXPECT_TRUE(checkbox.resultFields().at("boolValue").is_null());
    ASSERT_TRUE(checkbox.asCheckbox());
    EXPECT_FALSE(checkbox.asCheckbox()->boolValue());
    EXPECT_EQ(checkbox.asCheckbox()->label()->front().fragments().i18NStringFragment().language(), "fr");
    EXPECT_TRUE(graphql::validate(TemplateComponent::selectionList(), checkbox.resultFields()));

    using Merged = TemplateComponent::AsBarcodeOrSelectPickerOrSignature;
    const auto signature = TemplateComponent::makeSignature(F::ComponentType::signature, {Merged::Label(std::nullopt, "Sign")}, 1, true,
                                                            false, "signature", "signature.png");
    EXPECT_EQ(signature.typeName(), "Signature");
    ASSERT_TRUE(signature.asBarcodeOrSelectPickerOrSignature());
    EXPECT_EQ(signature.asBarcodeOrSelectPickerOrSignature()->stringValue(), "signature.png");
    EXPECT_EQ(templateNarrowedAs(signature), "BarcodeOrSelectPickerOrSignature");
    // The merged view's own factories differ only in the type they write.
    const auto picker = Merged::makeSelectPicker(F::ComponentType::selectPicker, {}, 1, true, false, "signature", "signature.png");
    EXPECT_EQ(picker.typeName(), "SelectPicker");
    auto asSignature = picker.resultFields();
    asSignature["__typename"] = "Signature";
    asSignature["type"] = "SIGNATURE";
    asSignature["label"] = json::array({{{"__typename", "I18NString"}, {"language", nullptr}, {"value", "Sign"}}});
    // After __typename, type and label are replaced, the select-picker object equals the signature
    // object key for key.
    EXPECT_EQ(signature.resultFields(), asSignature);
    EXPECT_EQ(Merged::makeBarcode(F::ComponentType::barcode, {}, 0, false, false, "serial", std::nullopt).typeName(), "Barcode");

    EXPECT_EQ(TemplateComponent::makeDivider(F::ComponentType::divider, {TemplateComponent::Label(std::nullopt, "Part")}, 0).typeName(),
              "Divider");
    EXPECT_EQ(TemplateData::FormTemplate::Workspace("rq:workspace#1").typeName(), "WorkspaceEdge");
    // An empty Data writes the Query typename and a null formTemplate, the same shape as an answer
    // with no template found.
    EXPECT_EQ(TemplateData(std::nullopt).resultFields(), (json{{"__typename", "Query"}, {"formTemplate", nullptr}}));
}

} // namespace
} // namespace plexa
