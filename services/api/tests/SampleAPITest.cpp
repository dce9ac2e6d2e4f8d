// The generator's forms that the services' units do not use yet, through the
// unit generated from graphql/Sample.graphql.

#include <gtest/gtest.h>

#include "services/api/tests/SampleAPI.h"

namespace plexa::SampleAPI {
namespace {

using nlohmann::json;
using Component = ComponentsQuery::Data::Component;

// Checks that a selection over several server types lists every concrete type it may hold, in the
// order shown, and that an inline fragment on two of them becomes one shared view instead of one
// view per type.
TEST(SampleAPITest, TypeConditionsGiveOneViewPerGroupOfTypes)
{
    EXPECT_EQ(Component::serverTypeNames(), (std::vector<std::string>{"Image", "Barcode", "Signature", "Divider"}));
    EXPECT_EQ(Component::AsBarcodeOrSignature::serverTypeNames(), (std::vector<std::string>{"Barcode", "Signature"}));

    // A std::nullopt label is written into resultFields as a JSON null, not left out, and the enum
    // case upcE is stored as its wire text "UPC_E".
    const auto barcode = Component::makeBarcode("barcode", std::nullopt, true, "4006381333931", Symbology::upcE);
    EXPECT_EQ(barcode.resultFields(), (json{{"__typename", "Barcode"}, {"type", "barcode"}, {"label", nullptr},
                                            {"editable", true}, {"stringValue", "4006381333931"}, {"symbology", "UPC_E"}}));
    // Barcode is one of the two types in the shared fragment, so the shared view is present and
    // reads the symbology back as the same enum case; the Image view stays empty.
    ASSERT_TRUE(barcode.asBarcodeOrSignature());
    EXPECT_EQ(barcode.asBarcodeOrSignature()->symbology(), Symbology::upcE);
    EXPECT_FALSE(barcode.asImage());

    const auto divider = Component::makeDivider("divider", "Part 2");
    EXPECT_EQ(divider.resultFields(), (json{{"__typename", "Divider"}, {"type", "divider"}, {"label", "Part 2"}}));
    EXPECT_FALSE(divider.asImage());
    EXPECT_FALSE(divider.asBarcodeOrSignature());

    auto image = Component::makeImage("image", std::nullopt, {"https://files/1"});
    EXPECT_EQ(image.asImage()->urls(), std::vector<std::string>{"https://files/1"});
    // Clearing the Image view does not remove the fields the factory wrote: urls is still in
    // resultFields afterwards.
    image.setAsImage(std::nullopt);
    EXPECT_EQ(image.resultFields()["urls"], json::array({"https://files/1"}));
}

// Each check wraps one component in a one-element "components" array, so only that component's
// fields decide the result. editable is required on Signature and urls on Image, while label and
// stringValue may be missing; stringValue must be a string when it is present, and Divider fails
// without type.
TEST(SampleAPITest, AnswersAreCheckedPerConcreteType)
{
    const auto selections = ComponentsQuery::Data::selectionList();
    const auto check = [&](json component) {
        return graphql::validate(selections, json{{"components", json::array({std::move(component)})}}).has_value();
    };
    EXPECT_TRUE(check({{"__typename", "Divider"}, {"type", "divider"}}));
    EXPECT_TRUE(check({{"__typename", "Image"}, {"type", "image"}, {"urls", json::array()}}));
    EXPECT_FALSE(check({{"__typename", "Image"}, {"type", "image"}}));
    EXPECT_TRUE(check({{"__typename", "Signature"}, {"type", "signature"}, {"editable", false}, {"label", "Sign here"}}));
    EXPECT_FALSE(check({{"__typename", "Signature"}, {"type", "signature"}}));
    EXPECT_FALSE(check({{"__typename", "Signature"}, {"type", "signature"}, {"editable", false}, {"stringValue", 3}}));
    EXPECT_FALSE(check({{"__typename", "Divider"}}));
}

// Item selects only id, so each concrete type gets its own factory, and the map it builds holds
// just __typename and id.
TEST(SampleAPITest, InterfaceFieldsSelectingOnlyTheIdHaveOneFactoryPerType)
{
    EXPECT_EQ(ItemQuery::Data::Item::serverTypeNames(), (std::vector<std::string>{"Thing", "Quorb"}));
    EXPECT_EQ(ItemQuery::Data::Item::makeQuorb("rq:quorb#1").resultFields(), (json{{"__typename", "Quorb"}, {"id", "rq:quorb#1"}}));
    EXPECT_EQ(ItemQuery::Data::Item::makeThing("rq:thing#1").typeName(), "Thing");
}

// 9'007'199'254'740'993 is 2^53 + 1, the first integer a double cannot hold exactly, so equality
// here shows total is kept as an integer in both the accessor and resultFields.
TEST(SampleAPITest, NamesCppCannotTakeGetATrailingUnderscore)
{
    using Resource = ResourcesQuery::Data::Resource;
    // The nested selection of the same field is named Resource_ because a C++ class cannot have a
    // member with its own name; one level further down, the name Resource is allowed again.
    const Resource resource("1", true, 9'007'199'254'740'993, Resource::Resource_("2", Resource::Resource_::Resource("3")));
    EXPECT_EQ(resource.delete_(), true);
    EXPECT_EQ(resource.total(), 9'007'199'254'740'993);
    EXPECT_EQ(resource.resultFields()["total"], 9'007'199'254'740'993);
    EXPECT_EQ(resource.resource()->resource()->id(), "3");
    EXPECT_EQ(ResourcesQuery().variables(), std::nullopt);
    // Raw text builds the same enum value as the named case, and DEFAULT maps to default_ because
    // default is a C++ keyword.
    EXPECT_EQ(Symbology("CODE_128"), Symbology::code_128);
    EXPECT_EQ(Symbology::default_.rawValue(), "DEFAULT");
}

TEST(SampleAPITest, InputsUseServerKeysAndWireForms)
{
    // absent leaves a key out of the JSON and null sends it as null. 5'000'000'000 does not fit in
    // 32 bits and is sent as the string "5000000000". Page start is also sent as a string ("50"),
    // while count stays a number.
    Filter filter(std::vector<Filter>{Filter(absent, absent, "pump", absent, absent, Symbology::default_)}, null, absent, 5'000'000'000,
                  std::vector<std::string>{"manual"}, Symbology("QR"));
    ComponentsQuery query(filter, Pagination(50, 25));
    // The JSON uses server spellings such as "OR", "name_eq_insensitive" and "size_gte", while the
    // accessors below use C++ spellings such as or_(), nameEqInsensitive() and sizeGte().
    EXPECT_EQ(query.variables()->jsonValue(),
              (json{{"filter",
                     {{"OR", json::array({{{"name_eq_insensitive", "pump"}, {"kind", "DEFAULT"}}})},
                      {"_or2", nullptr},
                      {"size_gte", "5000000000"},
                      {"labels_in", json::array({"manual"})},
                      {"kind", "QR"}}},
                    {"page", {{"start", "50"}, {"count", 25}}}}));
    EXPECT_EQ(filter.sizeGte().value(), 5'000'000'000);
    EXPECT_EQ(filter.or_().value()->front().nameEqInsensitive().value(), "pump");
    EXPECT_TRUE(filter._or2().isNull());
    EXPECT_EQ(filter.kind(), Symbology("QR"));
    EXPECT_EQ(query.fullDocument(), query.documentText());
}

// fragmentText returns the fragment's source text. Because no operation spreads ResourceRow,
// ResourcesQuery's full document does not contain the fragment's name.
TEST(SampleAPITest, FragmentsNoOperationSpreadsAreGeneratedAndSentByNone)
{
    EXPECT_EQ(ResourceRow::fragmentText(), "fragment ResourceRow on Resource {\n  __typename\n  id\n}");
    EXPECT_EQ(ResourceRow("r1").resultFields(), (json{{"__typename", "Resource"}, {"id", "r1"}}));
    EXPECT_EQ(ResourcesQuery().fullDocument().find("ResourceRow"), std::string::npos);
}

} // namespace
} // namespace plexa::SampleAPI
