/*
 * Tests the conversion between an engine form built from a template and the records and picture
 * parts sent to the service, and back again. Forms come from formOf over the shared
 * valueComponents template. Each case fills components by id, calls formComponentValues and
 * compares the records as recordText renders them. Picture file naming is checked on
 * downloadedPicturePath. FormFillTest installs a download service over the fixture's network so
 * that fillSubmittedValues can fetch pictures from the test peer.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/Image.h"
#include "services/common/Date.h"
#include "services/common/DownloadService.h"
#include "services/common/MultipartData.h"
#include "services/common/Plexa.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/form/FormConversion.h"
#include "services/form/FormValues.h"
#include "services/form/tests/FormTemplates.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/PictureComponents.h"
#include "tindra/SignatureComponent.h"
#include "tindra/SimpleComponents.h"

namespace plexa {
namespace {

using formtest::json;

// A small picture, and the same as JPEG bytes.
platform::Image smallPicture(std::uint8_t red)
{
    // Sixteen bytes are 2×2 pixels of four channels each. Every channel, alpha included, takes the
    // given value, so different arguments give different pictures of the same size.
    return *platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, red));
}

// Builds the engine form from the test template fragment, in editing mode by default; the fill
// tests use preview instead.
std::shared_ptr<tindra::Form> formOf(json components, tindra::DisplayMode mode = tindra::DisplayMode::editing)
{
    return makeEngineForm(formtest::fragment(std::move(components)), mode);
}

template <class C>
std::shared_ptr<C> componentOf(const tindra::Form& form, const std::string& id)
{
    // Null when the component found is not a C.
    return std::dynamic_pointer_cast<C>(componentWithId(form, id));
}

bool isUpperCaseAttachmentName(const std::string& text)
{
    // 36 characters is the length of a hyphenated UUID. The text must also hold no lowercase ASCII
    // letter and must pass isAttachmentName.
    return text.size() == 36 && std::ranges::none_of(text, [](char c) { return c >= 'a' && c <= 'z'; }) && isAttachmentName(text);
}

// What one record carries, as "name: kind=value" with every value field it sets.
std::string recordText(const FormAPI::ComponentDataInput& record)
{
    // A record without a name shows as "?".
    std::string out = record.name().value_or("?") + ":";
    if (record.stringValue().hasValue()) out += " string=" + *record.stringValue().value();
    if (record.boolValue().hasValue()) out += std::string(" bool=") + (*record.boolValue().value() ? "true" : "false");
    // std::to_string prints six decimals, hence 0.500000 in the expectations.
    if (record.floatValue().hasValue()) out += " float=" + std::to_string(*record.floatValue().value());
    // The int field is reported whenever it is not absent, null included, and its value is not
    // shown. No expected record contains it, so every case also checks that no int is sent.
    if (!record.intValue().isAbsent()) out += " int";
    if (record.stringArrayValue().hasValue()) out += " array=" + std::to_string(record.stringArrayValue().value()->size());
    return out;
}

// Eight components in form order; the Text at order 7 has no name and takes no value. Only
// pressure starts with a value, 0.5, and the untouched checkbox yields false, which is why the
// defaults case expects exactly those two records.
const json valueComponents = json::array({
    formtest::editable("InputText", "INPUT_TEXT", 0, "title", {{"inputTextType", "TEXT"}, {"stringValue", nullptr}}),
    formtest::editable("Checkbox", "CHECKBOX", 1, "leak", {{"boolValue", nullptr}}),
    formtest::editable("InputNumeric", "INPUT_NUMERIC", 2, "pressure", {{"min", nullptr}, {"max", nullptr}, {"floatValue", 0.5}}),
    formtest::editable("InputText", "INPUT_TEXT", 3, "note", {{"inputTextType", "PARAGRAPH"}, {"stringValue", nullptr}}),
    formtest::editable("DatePicker", "DATE_PICKER", 4, "when", {{"datePickerType", "DATE_HOUR"}, {"stringValue", nullptr}}),
    formtest::editable("ImagePicker", "IMAGE_PICKER", 5, "photos", {{"sources", {"CAMERA"}}, {"maxImages", nullptr}}),
    formtest::editable("Signature", "SIGNATURE", 6, "sign", {{"stringValue", nullptr}}),
    formtest::component("Text", "TEXT", 7, formtest::label("Read me")),
});

TEST(FormValuesTest, ReadsBackOneRecordPerValueInFormOrder)
{
    const formtest::LocaleScope locale("en_US", {"en"});
    struct Case {
        const char* what;
        std::function<void(tindra::Form&)> fill;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        // A checkbox always has a value; a field without one is not sent.
        {"defaults", [](tindra::Form&) {}, {"leak: bool=false", "pressure: float=0.500000"}},
        {"an empty text is sent as such",
         [](tindra::Form& form) { componentOf<tindra::FieldComponent>(form, "title")->setValue(std::string()); },
         {"title: string=", "leak: bool=false", "pressure: float=0.500000"}},
        {"texts, a switch and a widened number",
         [](tindra::Form& form) {
             componentOf<tindra::FieldComponent>(form, "title")->setValue(std::string("Pump"));
             componentOf<tindra::SwitchComponent>(form, "leak")->setValue(true);
             componentOf<tindra::DecimalFieldComponent>(form, "pressure")->setValue(0.1f);
             componentOf<tindra::TextAreaComponent>(form, "note")->setValue(std::string("ok"));
         },
         {"title: string=Pump", "leak: bool=true", "pressure: float=0.100000", "note: string=ok"}},
        {"midnight one hour east of GMT is 23:00 the day before",
         [](tindra::Form& form) {
             // The +01:00 offset is converted to UTC: midnight on 2021-03-04 at +01:00 is
             // 2021-03-03 23:00Z, the string the record carries.
             componentOf<tindra::DateFieldComponent>(form, "when")->setValue(Date::rqFormat().date("2021-03-04T00:00:00.000+01:00"));
         },
         {"leak: bool=false", "pressure: float=0.500000", "when: string=2021-03-03T23:00:00.000Z"}},
        {"an empty picture list adds nothing",
         [](tindra::Form& form) { componentOf<tindra::MultipleImagePickerComponent>(form, "photos")->setValue(std::vector<platform::Image>{}); },
         {"leak: bool=false", "pressure: float=0.500000"}},
    };
    for (const auto& c : cases) {
        // A fresh form for each case, so no value set by one case carries into the next.
        const auto form = formOf(valueComponents);
        c.fill(*form);
        // formComponentValues returns the records and the file parts. None of these cases sets a
        // picture, so parts stays empty.
        const auto [records, parts] = formComponentValues(*form);
        std::vector<std::string> texts;
        for (const auto& record : records) texts.push_back(recordText(record));
        EXPECT_EQ(texts, c.records) << c.what;
        EXPECT_TRUE(parts.empty()) << c.what;
    }
    // Widened as it is.
    const auto form = formOf(valueComponents);
    componentOf<tindra::DecimalFieldComponent>(*form, "pressure")->setValue(0.1f);
    // Index 1 is pressure, because title is unset and leak comes first. 0.1f widened to double is
    // 0.10000000149011612, so the float is passed on without being rounded to the nearest decimal
    // double.
    EXPECT_EQ(formComponentValues(*form).first[1].floatValue().value(), 0.10000000149011612);
}

TEST(FormValuesTest, PicturesBecomeJPEGPartsNamedByUpperCaseUUIDs)
{
    const auto form = formOf(valueComponents);
    componentOf<tindra::MultipleImagePickerComponent>(*form, "photos")->setValue(std::vector{smallPicture(10), smallPicture(200)});
    componentOf<tindra::SignatureComponent>(*form, "sign")->setValue(smallPicture(90));
    // Three parts: the two photos in list order, then the signature, following form order.
    const auto [records, parts] = formComponentValues(*form);
    ASSERT_EQ(parts.size(), 3u);
    for (const auto& part : parts) {
        EXPECT_TRUE(isUpperCaseAttachmentName(part->name())) << part->name();
        EXPECT_EQ(part->filename(), part->name() + "jpg");
        EXPECT_EQ(part->mime(), "image/jpeg");
        ASSERT_GE(part->data().size(), 2u);
        // 0xFF 0xD8 is the JPEG start-of-image marker; decode then shows that the bytes form a
        // whole image.
        EXPECT_EQ(part->data()[0], 0xFF);
        EXPECT_EQ(part->data()[1], 0xD8);
        EXPECT_TRUE(platform::Image::decode(part->data()));
    }
    EXPECT_NE(parts[0]->name(), parts[1]->name());
    // Four records: leak and pressure from the defaults, then photos and sign. Photos lists the
    // names of its two parts in order and sign names the third part, which ties each record to its
    // upload.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].name(), "photos");
    EXPECT_EQ(records[2].stringArrayValue().value(), (std::vector{parts[0]->name(), parts[1]->name()}));
    EXPECT_EQ(records[3].name(), "sign");
    EXPECT_EQ(records[3].stringValue().value(), parts[2]->name());
}

using FormPicturePathTest = testing::TestHome;

TEST_F(FormPicturePathTest, DownloadedPicturesAreNamedByTheirWholeAddress)
{
    const auto folder = platform::Sandbox::caches() / "form-pictures";
    const auto a = downloadedPicturePath("https://files.test/forms/1/signature.jpg");
    const auto b = downloadedPicturePath("https://files.test/forms/2/signature.jpg");
    ASSERT_TRUE(a && b);
    // Two addresses with the same last component still get different paths, and the same address
    // maps to the same path each time, so the name depends on the whole address.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, downloadedPicturePath("https://files.test/forms/1/signature.jpg"));
    struct Case {
        const char* address;
        const char* suffix;
    };
    // The first 16 characters of each name are lowercase hex. The rest is "-" plus the last path
    // component, or nothing when that component is empty. The trailing slash on a/b/ still yields
    // b, a bare host yields the 16 characters alone, and %2e%2e stays encoded and is not treated
    // as a dot segment.
    const Case cases[] = {
        {"https://files.test/forms/1/signature.jpg", "-signature.jpg"},
        // The address's dot segments are resolved before its last component is taken.
        {"https://files.test/forms/1/..", "-forms"},
        {"https://files.test/forms/%2e%2e", "-%2e%2e"},
        {"https://files.test/", ""},
        {"https://files.test/a/b/", "-b"},
    };
    for (const auto& c : cases) {
        const auto path = downloadedPicturePath(c.address);
        ASSERT_TRUE(path) << c.address;
        EXPECT_EQ(path->parent_path(), folder) << c.address;
        const auto name = path->filename().string();
        EXPECT_EQ(name.substr(16), c.suffix) << c.address;
        // With a suffix, the first non-hex character must be at position 16, the hyphen; with no
        // suffix, the whole name must be hex.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), name.size() > 16 ? 16u : std::string::npos) << c.address;
    }
    // Only network addresses are accepted: a file address and text that does not parse both give
    // no path.
    EXPECT_FALSE(downloadedPicturePath("file:///etc/passwd"));
    EXPECT_FALSE(downloadedPicturePath("not an address"));
}

class FormFillTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // The global download service is saved and replaced by one over the fixture's network, so
        // picture downloads reach the test peer. TearDown puts it back before the base fixture's
        // own teardown, the reverse of SetUp.
        previous = Plexa::downloadService();
        Plexa::setDownloadService(DownloadService::init(network));
    }
    void TearDown() override
    {
        Plexa::setDownloadService(previous);
        NetworkFixture::TearDown();
    }

    static SubmittedDatum datum(json fields)
    {
        // Every value field starts null and fields overrides only the ones it names, so a datum
        // carries just the value under test.
        json all = {{"__typename", "ComponentData"}, {"stringValue", nullptr}, {"intValue", nullptr}, {"floatValue", nullptr},
                    {"boolValue", nullptr}, {"stringArrayValue", nullptr}};
        all.update(fields);
        return SubmittedDatum(ResultMap(all));
    }

    std::shared_ptr<FileDownloadService> previous;
};

TEST_F(FormFillTest, SubmittedValuesFillTheFormAndPicturesArriveOnTheMainQueue)
{
    const auto jpeg = *smallPicture(128).jpegData(0.9);
    // Both files hold the same 2×2 JPEG. Only /sig.jpg is stored with a lastModified date, which
    // the signature rounds below rely on.
    peer.store({{"files", {{"/sig.jpg", {{"base64", platform::base64Encode(jpeg)}, {"lastModified", "Thu, 04 Mar 2021 05:06:07 GMT"}}},
                           {"/p1.jpg", {{"base64", platform::base64Encode(jpeg)}}}}}});
    const auto fill = [&](const std::vector<SubmittedDatum>& data) {
        auto form = formOf(valueComponents, tindra::DisplayMode::preview);
        fillSubmittedValues(data, *form);
        return form;
    };
    // The first datum names no component, and the empty signature address gives no picture. Of the
    // three photo addresses only /files/p1.jpg exists; one is not an address and one is missing,
    // so exactly one photo should arrive.
    const std::vector<SubmittedDatum> data{
        datum({{"name", "nowhere"}, {"stringValue", "lost"}}),
        datum({{"name", "sign"}, {"stringValue", ""}}),
        datum({{"name", "title"}, {"stringValue", "Pump"}}),
        datum({{"name", "leak"}, {"boolValue", true}}),
        datum({{"name", "pressure"}, {"floatValue", 2.5}}),
        datum({{"name", "when"}, {"stringValue", "2021-03-04T05:06:07.000Z"}}),
        datum({{"name", "photos"}, {"stringArrayValue", {peer.url("/files/p1.jpg"), "not an address", peer.url("/files/missing.jpg")}}}),
    };
    const auto form = fill(data);
    EXPECT_EQ(componentOf<tindra::FieldComponent>(*form, "title")->value(), "Pump");
    EXPECT_EQ(componentOf<tindra::SwitchComponent>(*form, "leak")->value(), true);
    EXPECT_EQ(componentOf<tindra::DecimalFieldComponent>(*form, "pressure")->value(), 2.5f);
    EXPECT_EQ(componentOf<tindra::DateFieldComponent>(*form, "when")->value(), Date::rqFormat().date("2021-03-04T05:06:07.000Z"));
    // An empty signature address leaves the signature empty.
    const auto photos = componentOf<tindra::MultipleImagePickerComponent>(*form, "photos");
    // Pictures are set asynchronously on the main queue. The main loop runs until the photos value
    // appears, then 50 ms more, so a late second picture would be counted.
    ASSERT_TRUE(testing::runMainUntil([&] { return photos->value().has_value(); }));
    platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(photos->value()->size(), 1u);
    EXPECT_EQ(photos->value()->front().pixelWidth(), 2);
    EXPECT_FALSE(componentOf<tindra::SignatureComponent>(*form, "sign")->value());

    // A signature downloaded once, then answered 304: the copy kept is used.
    const std::vector<SubmittedDatum> signed_{datum({{"name", "sign"}, {"stringValue", peer.url("/files/sig.jpg")}})};
    // Each round fills a fresh form. The second round's request is expected to be conditional and
    // still yield the 2-pixel picture.
    for (int round = 0; round < 2; ++round) {
        const auto again = fill(signed_);
        const auto signature = componentOf<tindra::SignatureComponent>(*again, "sign");
        ASSERT_TRUE(testing::runMainUntil([&] { return signature->value().has_value(); })) << round;
        EXPECT_EQ(signature->value()->pixelWidth(), 2);
    }
    int signatureRequests = 0;
    bool askedSince = false;
    // Only requests for the signature file count: two requests, one per round, with at least one
    // carrying the header, which is matched in lowercase.
    for (const auto& request : peer.requests()) {
        if (request["path"] != "/files/sig.jpg") continue;
        ++signatureRequests;
        askedSince = askedSince || request["headers"].contains("if-modified-since");
    }
    EXPECT_EQ(signatureRequests, 2);
    EXPECT_TRUE(askedSince);
}

} // namespace
} // namespace plexa
