/*
 * Unit tests for the generated store GraphQL client. They check that filter, query and sort inputs
 * emit only the fields set on them, and that enumerations keep raw server texts. They also check
 * that each operation's variables and document text, with its appended fragments, are exact, and
 * that answer maps are validated against selection lists and read through typed views. The helpers
 * resource and page build nlohmann::json answer trees, which tests copy, alter and wrap in
 * ResultMap. Each test builds its own inputs, so no state is shared between tests.
 */
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "services/api/StoreAPI.h"

namespace plexa {
namespace {

using nlohmann::json;
using Found = FindResourcesQuery::Data::Resource;

// These asserts stop compilation if any of these operation types no longer satisfies the
// GraphQLOperation concept, so a broken operation shape fails before any test runs.
static_assert(GraphQLOperation<FindResourcesQuery>);
static_assert(GraphQLOperation<StoreResourceMutation>);
static_assert(GraphQLOperation<DeleteResourcesMutation>);

// Builds a Resource answer with every field the resource fragment reads, including the nested link
// and metadata objects with their __typename values. Tests erase or replace keys on a copy to
// probe which fields validation requires.
json resource()
{
    return {{"__typename", "Resource"},
            {"id", "rq:resource#1"},
            {"name", "/docs/manual.pdf"},
            {"basename", "manual.pdf"},
            {"md5", "9e107d9d372bb6826bd81d3542a419d6"},
            {"creationDate", "2024-05-06T07:08:09.010Z"},
            {"lastUpdateDate", "2024-05-06T07:08:09Z"},
            {"link", {{"__typename", "Link"}, {"href", "https://files/manual.pdf"}}},
            {"displaySize", "1.2 MB"},
            {"type", "application/pdf"},
            {"metadata",
             {{"__typename", "MetadataSet"},
              {"attributes",
               json::array({{{"__typename", "Attribute"},
                             {"key", "title"},
                             {"values", json::array({{{"__typename", "I18NString"}, {"value", "Manual"}, {"language", "en"}}})}}})}}}};
}

// The total is taken as json so that a caller can pass a number beyond 2^53 or a string, and then
// check how the total validates and reads.
json page(json total)
{
    return {{"__typename", "Page"}, {"start", 0}, {"total", std::move(total)}, {"totalPages", 1}, {"hasNext", false}};
}

// The folder listing and the search of the folder screens.
ResourceFilter listingFilter(const std::string& path)
{
    // The listing excludes the entry named path + "blank"; for example, "/docs/" gives name_ne
    // "/docs/blank".
    ResourceFilter filter;
    filter.setNameNe(path + "blank");
    return filter;
}

// Three criteria are joined in one AND array in this order: name text, folder path, then the
// listing exclusion. The expected JSON array below depends on that order.
ResourceFilter searchFilter(const std::string& text, const std::string& path)
{
    ResourceFilter name, folder;
    name.setNameLike(text);
    folder.setNameLike(path);
    ResourceFilter filter;
    filter.setAnd(std::vector<ResourceFilter>{name, folder, listingFilter(path)});
    return filter;
}

TEST(StoreAPITest, QueryInputsEncodeOnlyWhatIsGiven)
{
    // A default input serializes to an empty object, because unset fields are absent rather than
    // null.
    EXPECT_EQ(ResourceFilter().inputFields().jsonValue(), json::object());
    EXPECT_EQ(ResourceQuery().inputFields().jsonValue(), json::object());
    EXPECT_EQ(LinkOptions().inputFields().jsonValue(), json::object());
    // The map still keeps a slot for each of the 43 fields when none is set; jsonValue emits only
    // the set ones.
    EXPECT_EQ(ResourceFilter().inputFields().entries().size(), 43u);

    EXPECT_EQ(listingFilter("/docs/").inputFields().jsonValue(), (json{{"name_ne", "/docs/blank"}}));
    EXPECT_EQ(searchFilter("man", "/docs/").inputFields().jsonValue(),
              (json{{"AND", json::array({{{"name_like", "man"}}, {{"name_like", "/docs/"}}, {{"name_ne", "/docs/blank"}}})}}));

    // Filters nest to any depth; a null criterion is sent as null.
    ResourceFilter inner;
    inner.setSizeGte(std::int64_t{123});
    // Passing null marks an explicit null, which is written as JSON null, unlike an absent field,
    // which is not written at all.
    inner.setExpirationDateExists(null);
    ResourceFilter middle;
    middle.setAnd(std::vector<ResourceFilter>{inner});
    ResourceFilter outer;
    outer.setOr(std::vector<ResourceFilter>{middle});
    // The int64 sizeGte value 123 is sent as the string "123", and each nesting level becomes an
    // array of objects under OR or AND.
    EXPECT_EQ(outer.inputFields().jsonValue(),
              (json{{"OR", json::array({{{"AND", json::array({{{"size_gte", "123"}, {"expirationDate_exists", nullptr}}})}}})}}));
    // Reading back through or_ and and_ returns the values that were set: sizeGte is 123 again,
    // expirationDateExists is null, and the never-set name reports absent.
    const auto readBack = outer.or_().value()->front().and_().value()->front();
    EXPECT_EQ(readBack.sizeGte().value(), 123);
    EXPECT_TRUE(readBack.expirationDateExists().isNull());
    EXPECT_TRUE(readBack.name().isAbsent());

    // Pagination(50, 50) encodes as start 50 and count 50, and SortDirection::desc is written as
    // "DESC" under the key name.
    const ResourceQuery query(Pagination(50, 50), "/docs/", listingFilter("/docs/"),
                              std::vector<ResourceSort>{ResourceSort(SortDirection::desc)});
    EXPECT_EQ(query.inputFields().jsonValue(), (json{{"page", {{"start", 50}, {"count", 50}}},
                                                     {"within", "/docs/"},
                                                     {"filter", {{"name_ne", "/docs/blank"}}},
                                                     {"sort", json::array({{{"name", "DESC"}}})}}));

    // An absent language is left out of the object, while a given one such as "fr" is written.
    EXPECT_EQ(MetadataSort("title", absent, SortDirection::asc).inputFields().jsonValue(),
              (json{{"key", "title"}, {"direction", "ASC"}}));
    EXPECT_EQ(MetadataSort("title", "fr", SortDirection::asc).inputFields().jsonValue(),
              (json{{"key", "title"}, {"language", "fr"}, {"direction", "ASC"}}));
    // The first argument is absent and so is omitted; DownloadMode::open is written as "OPEN".
    EXPECT_EQ(LinkOptions(absent, DownloadMode::open).inputFields().jsonValue(), (json{{"downloadMode", "OPEN"}}));
}

TEST(StoreAPITest, EnumerationsCompareRawTextsExactly)
{
    EXPECT_EQ(SortDirection("DESC"), SortDirection::desc);
    // Only the exact upper-case text maps to a known case. Lower or mixed case and the empty
    // string become unknown_ and keep their raw text.
    for (const std::string raw : {"desc", "Desc", ""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(SortDirection(raw).kind(), SortDirection::Case::unknown_);
        EXPECT_EQ(SortDirection(raw).rawValue(), raw);
    }
    EXPECT_EQ(DownloadMode("UNSPECIFIED"), DownloadMode::unspecified);
    // An unknown_ holding "ASC" compares unequal to the known asc case even though the texts
    // match. Building unknown_("x") directly equals parsing "x".
    EXPECT_NE(SortDirection::unknown_("ASC"), SortDirection::asc);
    EXPECT_EQ(SortDirection::unknown_("x"), SortDirection("x"));
    // allCases lists only the known cases, 2 sort directions and 3 download modes.
    EXPECT_EQ(SortDirection::allCases().size(), 2u);
    EXPECT_EQ(DownloadMode::allCases().size(), 3u);
}

TEST(StoreAPITest, OperationsSendTheirVariables)
{
    FindResourcesQuery find("rq:bucket#1");
    // There are two slots, bucketId and query. The unset query keeps its slot but is not sent.
    EXPECT_EQ(find.variables()->entries().size(), 2u);
    EXPECT_EQ(find.variables()->jsonValue(), (json{{"bucketId", "rq:bucket#1"}}));
    // Fields are public and variables reflects their current values, so the assigned query appears
    // on the next call.
    find.query = ResourceQuery(Pagination(0, 50));
    EXPECT_EQ(find.variables()->jsonValue(), (json{{"bucketId", "rq:bucket#1"}, {"query", {{"page", {{"start", 0}, {"count", 50}}}}}}));

    EXPECT_EQ(GetResourcesByLabelQuery("rq:bucket#1").variables()->jsonValue(), (json{{"id", "rq:bucket#1"}}));
    EXPECT_EQ(MoveResourceMutation("rq:resource#1", "/docs/new.pdf").variables()->jsonValue(),
              (json{{"id", "rq:resource#1"}, {"targetName", "/docs/new.pdf"}}));

    DeleteResourceMutation deletion("rq:resource#1");
    EXPECT_EQ(deletion.variables()->entries().size(), 2u);
    EXPECT_EQ(deletion.variables()->jsonValue(), (json{{"id", "rq:resource#1"}}));
    // The permanently flag starts absent and sends nothing; once set to false it is sent, because
    // false is a value and not absent.
    deletion.permanently = false;
    EXPECT_EQ(deletion.variables()->jsonValue(), (json{{"id", "rq:resource#1"}, {"permanently", false}}));
    // The filter is sent even when empty, as an empty object.
    EXPECT_EQ(DeleteResourcesMutation("rq:bucket#1", ResourceFilter()).variables()->jsonValue(),
              (json{{"bucketId", "rq:bucket#1"}, {"filter", json::object()}}));
    EXPECT_EQ(deletion.operationName(), "deleteResource");
    EXPECT_EQ(DeleteResourcesMutation("b", ResourceFilter()).operationName(), "deleteResources");

    // Absent overwrite leaves the server's default; false is sent.
    StoreResourceMutation store("rq:bucket#1", "part");
    EXPECT_EQ(store.variables()->jsonValue(), (json{{"bucketId", "rq:bucket#1"}, {"partName", "part"}}));
    store.overwrite = false;
    store.detectMediaType = true;
    // linkOptions is nested as its own input object, holding only downloadMode.
    store.linkOptions = LinkOptions(absent, DownloadMode::open);
    EXPECT_EQ(store.variables()->jsonValue(), (json{{"bucketId", "rq:bucket#1"},
                                                    {"partName", "part"},
                                                    {"overwrite", false},
                                                    {"detectMediaType", true},
                                                    {"linkOptions", {{"downloadMode", "OPEN"}}}}));
}

TEST(StoreAPITest, DocumentsAndTheFragmentsTheyAppend)
{
    const FindResourcesQuery find("b");
    const auto sent = find.fullDocument();
    // The 779 characters are the document text plus FolderFragment (68) plus ResourceFragment
    // (363), which leaves 348 for the document itself.
    EXPECT_EQ(sent.size(), 779u);
    EXPECT_EQ(FolderFragment::fragmentText().size(), 68u);
    EXPECT_EQ(ResourceFragment::fragmentText().size(), 363u);
    EXPECT_EQ(sent, find.documentText() + FolderFragment::fragmentText() + ResourceFragment::fragmentText());
    // At each join the closing brace of one piece is followed directly by the "f" of the next
    // "fragment", so no separator is inserted.
    EXPECT_EQ(sent.substr(find.documentText().size() - 1, 2), "}f");
    EXPECT_EQ(sent.substr(find.documentText().size() + FolderFragment::fragmentText().size() - 1, 2), "}f");

    // For an operation that spreads no fragment, fullDocument equals documentText. The lambda
    // checks that, then returns the length so each text size is pinned.
    const auto alone = [](const auto& operation) {
        EXPECT_EQ(operation.fullDocument(), operation.documentText()) << operation.operationName();
        return operation.documentText().size();
    };
    EXPECT_EQ(alone(GetResourcesByLabelQuery("b")), 286u);
    EXPECT_EQ(alone(MoveResourceMutation("r", "n")), 185u);
    EXPECT_EQ(alone(StoreResourceMutation("b", "p")), 557u);
    EXPECT_EQ(alone(DeleteResourceMutation("r")), 192u);
    EXPECT_EQ(alone(DeleteResourcesMutation("b", ResourceFilter())), 218u);
}

TEST(StoreAPITest, ListingAnswersReadThroughTheViews)
{
    const auto& selections = FindResourcesQuery::Data::selectionList();
    ASSERT_EQ(selections.size(), 1u);
    // With a null folders value and an empty resources array the answer is still valid; folders
    // reads as absent and resources as an empty list.
    const json empty = {{"resources", {{"__typename", "Resources"}, {"page", page(0)}, {"folders", nullptr}, {"resources", json::array()}}}};
    ASSERT_TRUE(graphql::validate(selections, empty));
    const auto listed = FindResourcesQuery::Data(ResultMap(empty)).resources();
    EXPECT_FALSE(listed->folders());
    EXPECT_EQ(listed->resources()->size(), 0u);

    // Above 32 bits and beyond the exact doubles.
    const std::int64_t large = (std::int64_t{1} << 53) + 1;
    // 2^53 + 1 has no exact double, so reading the same total back proves it is kept as an
    // integer.
    json full = {{"resources",
                  {{"__typename", "Resources"},
                   {"page", page(large)},
                   {"folders", json::array({{{"__typename", "Folder"}, {"name", "/docs/a/"}, {"basename", "a"}}})},
                   {"resources", json::array({resource()})}}}};
    ASSERT_TRUE(graphql::validate(selections, full));
    const auto data = FindResourcesQuery::Data(ResultMap(full)).resources();
    EXPECT_EQ(data->page()->total(), large);
    // Rows are read through fragments(), which expose the spread fragment's view over the same
    // row.
    EXPECT_EQ(data->folders()->front().fragments().folderFragment().basename(), "a");
    const auto file = data->resources()->front().fragments().resourceFragment();
    EXPECT_EQ(file.link()->href(), "https://files/manual.pdf");
    EXPECT_EQ(file.type(), "application/pdf");
    // A date without milliseconds reads like one with them.
    EXPECT_EQ(*file.creationDate() - *file.lastUpdateDate(), std::chrono::milliseconds(10));
    EXPECT_EQ(file.metadata()->attributes()->front().values()->front().language(), "en");

    // The same total written as a string fails validation; Int64 fields must arrive as JSON
    // numbers.
    full["resources"]["page"]["total"] = std::to_string(large);
    EXPECT_FALSE(graphql::validate(selections, full));
    // A hand-built map with a string total reads as absent instead of converting the string.
    EXPECT_FALSE(Found::Page(ResultMap(page("12"))).total());
    const json deleted = {{"deleteResources", {{"__typename", "DeleteResourcesPayload"}, {"total", large}}}};
    EXPECT_EQ(DeleteResourcesMutation::Data(ResultMap(deleted)).deleteResources()->total(), large);
    EXPECT_FALSE(graphql::validate(DeleteResourcesMutation::Data::selectionList(),
                                   json{{"deleteResources", {{"__typename", "DeleteResourcesPayload"}, {"total", "5"}}}}));
    // A null payload reads as absent.
    EXPECT_FALSE(DeleteResourceMutation::Data(ResultMap(json{{"deleteResource", nullptr}})).deleteResource());
}

TEST(StoreAPITest, ResourceFragmentOptionalsAndRequiredFields)
{
    const auto& selections = ResourceFragment::selectionList();
    auto withoutType = resource();
    // type may be missing: the answer still validates and the view reads it as absent. The same
    // holds below for a value's language.
    withoutType.erase("type");
    ASSERT_TRUE(graphql::validate(selections, withoutType));
    EXPECT_FALSE(ResourceFragment(ResultMap(withoutType)).type());
    withoutType["metadata"]["attributes"][0]["values"][0].erase("language");
    ASSERT_TRUE(graphql::validate(selections, withoutType));

    // Each of these keys is required, and removing any one of them makes validation fail.
    for (const auto* key : {"id", "md5", "creationDate", "link", "displaySize", "metadata"}) {
        SCOPED_TRACE(key);
        auto missing = resource();
        missing.erase(key);
        EXPECT_FALSE(graphql::validate(selections, missing));
    }
    auto badDate = resource();
    // A text without a time part is rejected as a Date.
    badDate["creationDate"] = "2024-05-06";
    EXPECT_FALSE(graphql::validate(selections, badDate));

    using Metadatum = ResourceFragment::Metadatum;
    // Passing std::nullopt for type stores JSON null under its key rather than dropping the key,
    // and the built map passes the same validation as a server answer.
    const ResourceFragment built("rq:resource#1", "/docs/manual.pdf", "manual.pdf", "9e107d9d372bb6826bd81d3542a419d6",
                                 *Date::init("2024-05-06T07:08:09.010Z"), *Date::init("2024-05-06T07:08:09Z"),
                                 ResourceFragment::Link("https://files/manual.pdf"), "1.2 MB", std::nullopt,
                                 Metadatum({Metadatum::Attribute("title", {})}));
    EXPECT_EQ(built.resultFields()["type"], nullptr);
    EXPECT_FALSE(built.type());
    EXPECT_EQ(built.metadata()->attributes()->front().values()->size(), 0u);
    ASSERT_TRUE(graphql::validate(selections, built.resultFields()));
    // A Date made with Date::init compares equal to the one read from the answer map.
    EXPECT_EQ(*built.creationDate(), *ResourceFragment(ResultMap(resource())).creationDate());

    // The nullopt folders value is stored as null, and wrapping the row in Data supplies the root
    // __typename "Query".
    const Found resources(Found::Page(0, 0, 0, false), std::nullopt, {});
    EXPECT_EQ(resources.resultFields()["folders"], nullptr);
    EXPECT_FALSE(resources.folders());
    EXPECT_EQ(FindResourcesQuery::Data(resources).resultFields()["__typename"], "Query");
    // The folder row inside the query and the standalone FolderFragment write identical maps.
    EXPECT_EQ(Found::Folder("/docs/a/", "a").resultFields(), FolderFragment("/docs/a/", "a").resultFields());
}

} // namespace
} // namespace plexa
