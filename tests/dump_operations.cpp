// Prints, as one JSON array, every GraphQL operation the services library
// sends, in the form it goes on the wire: service, operation name, full
// document and a typical set of variables. The peer check validates and runs
// each one against the service's schema.

#include <chrono>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "services/api/AppMessageAPI.h"
#include "services/api/ApplicationAPI.h"
#include "services/api/FormAPI.h"
#include "services/api/InstallationAPI.h"
#include "services/api/ScenarioAPI.h"
#include "services/api/StoreAPI.h"
#include "services/api/ThingAPI.h"
#include "services/api/UserAPI.h"

namespace {

// Builds one output record from any operation type that offers variables(), operationName() and
// fullDocument(). The variables result is tested before it is dereferenced; when it holds nothing,
// an empty JSON object is written instead, so every record carries an object under "variables",
// never null.
template <class Operation>
nlohmann::json entry(const std::string& service, const Operation& operation)
{
    // variables() is called once and its result kept, so the emptiness test and the jsonValue()
    // read both use the same value.
    auto variables = operation.variables();
    return {
        {"service", service},
        {"operationName", operation.operationName()},
        {"query", operation.fullDocument()},
        {"variables", variables ? variables->jsonValue() : nlohmann::json::object()},
    };
}

} // namespace

// Every record is built and appended in turn, and nothing is written until the whole array exists.
// The output order is exactly the order of the push_back calls below, and the program has no path
// that returns anything but 0.
int main()
{
    using namespace plexa;
    // These two identifiers are shared by the installation, scenario, application and app message
    // records, so those services all see the same application and device.
    const std::string applicationId = "rq:application#IOS:com.halvane.app";
    const std::string deviceId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

    // Starts as an empty JSON array rather than null, so dump() prints brackets even before any
    // record is added.
    auto operations = nlohmann::json::array();
    operations.push_back(entry("installation", GetInstallationByDeviceAndAppQuery(deviceId, applicationId)));
    // Registration is recorded twice: here with an APNs token type and a token string, and on the
    // next call with only the device and application.
    operations.push_back(entry("installation",
                               RegisterInstallationMutation(deviceId, applicationId, NotificationTokenType::apns,
                                                            "a1b2c3d4e5f60718293a4b5c6d7e8f90")));
    operations.push_back(entry("installation", RegisterInstallationMutation(deviceId, applicationId)));
    // The token removal uses the FCM type, so the two token types shown both appear in the output.
    operations.push_back(entry("installation", RemoveTokenFromInstallationMutation("rq:installation#42",
                                                                                   NotificationTokenType::fcm)));

    // The scan of a signed-in user at a known place, as the scenario service
    // builds it, and the scan of nobody, nowhere.
    auto location = GeoLocationData(45.764, 4.8357, null, Nullable<double>(12.5), null);
    auto systemInfo = SystemInfoData(SystemType::ios, "17.2", null, "fr");
    auto context = JSON::make(nlohmann::json{{"campaign", "spring"}});
    // system_clock::now() is read at run time, so the timestamp variable differs between runs
    // while the rest of the record stays fixed.
    operations.push_back(entry("scenario", MatchingScenarioQuery(applicationId, "AB12CD34E", std::chrono::system_clock::now(),
                                                                 "rq:user#7", systemInfo, location, context)));
    operations.push_back(entry("scenario", MatchingScenarioQuery(applicationId, "AB12CD34E")));

    // The user service: every operation, flags unset and set.
    const std::string email = "ada@example.com";
    operations.push_back(entry("user", AuthenticateUserMutation(email, "secret")));
    operations.push_back(entry("user", AuthenticateUserMutation(email, "secret", true, true, true)));
    operations.push_back(entry("user", GenerateTokenToResetUserForgottenPasswordMutation(email)));
    operations.push_back(entry("user", ChangePasswordMutation("old", "new")));
    operations.push_back(entry("user", CheckAuthenticateParametersMutation(email, "secret")));
    // One user and two workspaces, so the list arguments are shown with a single element and with
    // several.
    operations.push_back(entry("user", AssignUsersToWorkspacesMutation({"rq:user#7"}, {"rq:workspace#1", "rq:workspace#2"})));
    operations.push_back(entry("user", ChangeEmailMutation(email)));
    operations.push_back(entry("user", DeleteExternalIdMutation("rq:user#7")));
    operations.push_back(entry("user", GetWorkspacesQuery()));
    operations.push_back(entry("user", MeQuery(false, true, true)));
    // Every argument is given here, including a JSON value, a one-element list and an empty list,
    // so the empty-array case is serialized too.
    operations.push_back(entry("user", RegisterFullUserMutation(email, "secret", "Ada", "Lovelace", "ext-1", "+33100000000", "en",
                                                                "FR", JSON::make(nlohmann::json{{"team", "blue"}}),
                                                                std::vector<std::string>{"admin"},
                                                                std::vector<std::string>{})));
    // Only the four leading arguments, two of them empty strings, so empty text values reach the
    // wire alongside the omitted optional ones.
    operations.push_back(entry("user", RegisterFullUserMutation(email, "secret", "", "")));
    // Two std::nullopt arguments sit among set values, and the JSON argument is an empty object
    // rather than a missing one.
    operations.push_back(entry("user", UpdateFullUserMutation("rq:user#7", "Ada", "Lovelace", std::nullopt, "en", "FR",
                                                              std::nullopt, JSON::make(nlohmann::json::object()), false)));
    operations.push_back(entry("user", RegisterUserMutation(email, "secret", "Ada")));
    operations.push_back(entry("user", UpdateUserMutation("rq:user#7", "Ada", "Lovelace", "en")));
    operations.push_back(entry("user", RefreshTokenMutation("refresh-token")));

    // The store service: the folder listing and the search of the folder
    // screens, the upload as the store service sends it, and the others.
    const std::string bucketId = "rq:bucket#1";
    ResourceFilter listing;
    // The plain folder listing excludes one exact name; this same filter is reused inside the
    // search below.
    listing.setNameNe("/docs/blank");
    ResourceFilter byName, inFolder;
    byName.setNameLike("manual");
    inFolder.setNameLike("/docs/");
    ResourceFilter search;
    // The three filters are copied into the vector when it is built, so the search holds its own
    // copies of byName, inFolder and listing.
    search.setAnd(std::vector<ResourceFilter>{byName, inFolder, listing});
    ResourceFilter bySize;
    // 1 << 40 is 1,099,511,627,776, well above the 32-bit maximum of 2,147,483,647, so the size
    // bound needs a 64-bit value to survive serialization.
    bySize.setSizeGte(std::int64_t{1} << 40);
    bySize.setCreationDateLt(std::chrono::system_clock::now());
    bySize.setMetadata(MetadataFilter("title", null, "Manual"));
    ResourceFilter nested;
    // This nests three levels: an Or holding bySize and search, where search is itself an And of
    // three leaf filters.
    nested.setOr(std::vector<ResourceFilter>{bySize, search});
    // The first sort sets only a direction; the second leaves its first two positions absent and
    // sorts by a localized metadata key.
    const std::vector<ResourceSort> sort{ResourceSort(SortDirection::desc),
                                         ResourceSort(absent, absent, MetadataSort("title", "en", SortDirection::asc))};
    operations.push_back(entry("store", FindResourcesQuery(bucketId, ResourceQuery(Pagination(0, 50), "/docs/", listing))));
    operations.push_back(entry("store", FindResourcesQuery(bucketId, ResourceQuery(Pagination(50, 50), absent, search, sort))));
    // Only the bucket is passed, leaving the query argument at its default.
    operations.push_back(entry("store", FindResourcesQuery(bucketId)));
    operations.push_back(entry("store", GetResourcesByLabelQuery(bucketId, std::vector<std::string>{"manuals"})));
    operations.push_back(entry("store", MoveResourceMutation("rq:resource#1", "/docs/renamed.pdf")));
    operations.push_back(entry("store", StoreResourceMutation(bucketId, "6F9619FF-8B86-D011-B42D-00C04FC964FF", false, true,
                                                              LinkOptions(absent, DownloadMode::open))));
    operations.push_back(entry("store", DeleteResourceMutation("rq:resource#1")));
    // Deletion uses the deepest filter built above, with the trailing flag set to true.
    operations.push_back(entry("store", DeleteResourcesMutation(bucketId, nested, true)));

    // The thing service: a list page with nested criteria, explicit nulls, a
    // date and several sorts; the tag code as plain text and as a tag code.
    {
        namespace T = ThingAPI;
        const std::string thingId = "rq:thing#1";
        const std::string workspace = "rq:workspace#1";
        T::ThingFilter named, paired, recent;
        named.setNameLike("pump");
        // labelsIn is set to null, one of the explicit nulls the section comment refers to.
        named.setLabelsIn(null);
        paired.setVxcodeExists(true);
        paired.setMetadata(T::MetadataFilter("color", null, "red"));
        recent.setCreationDateGte(std::chrono::system_clock::now());
        // recent combines a date bound with an And of the two other filters, which are copied into
        // it at this point.
        recent.setAnd(std::vector<T::ThingFilter>{named, paired});
        T::ThingFilter filter;
        // The second branch of the Or is built by its constructor, with every position absent
        // except the fifth, which is null.
        filter.setOr(std::vector<T::ThingFilter>{recent, T::ThingFilter(absent, absent, absent, absent, null)});
        // The workspace is set on the outer filter after the Or, so it sits beside the nested
        // criteria rather than inside them.
        filter.setWorkspace(workspace);
        // Each of the three sorts fills a different position, including a metadata sort, so each
        // sort field is serialized at least once.
        const std::vector<T::ThingSort> sorts{T::ThingSort(T::SortDirection::asc),
                                              T::ThingSort(absent, absent, absent, absent, absent, T::SortDirection::desc),
                                              T::ThingSort(absent, absent, absent, T::MetadataSort("color", "fr", T::SortDirection::asc))};
        operations.push_back(entry("thing", T::GetThingsQuery(T::ThingQuery(T::Pagination(0, 50), filter, sorts))));
        operations.push_back(entry("thing", T::GetThingsQuery()));
        operations.push_back(entry("thing", T::GetThingByIdQuery(thingId)));
        operations.push_back(entry("thing", T::GetThingNameByIdQuery(thingId)));
        operations.push_back(entry("thing", T::GetOneThingByVxcodeQueryQuery("AB12CD34E", workspace)));
        operations.push_back(entry("thing", T::PairThingMutationMutation(thingId, "AB12CD34E")));
        operations.push_back(entry("thing", T::UnpairThingMutationMutation(thingId)));
        operations.push_back(entry("thing", T::PutMetadataAttributeValuesMutation(
                                                thingId, "color", {T::I18NStringInput("fr", "rouge"), T::I18NStringInput(absent, "red")})));
        operations.push_back(entry("thing", T::PutMetadataAttributeValuesMutation(thingId, "color", {})));
        operations.push_back(entry("thing", T::RemoveMetadataAttributeMutation(thingId, "color")));
        operations.push_back(entry("thing", T::UpdateThingImageMutation(thingId, "image", "https://files/pump.png")));
        // No field or value is given here, unlike the next call, which supplies both.
        operations.push_back(entry("thing", T::UpdateThingNameMutation(thingId)));
        operations.push_back(entry("thing", T::UpdateThingNameMutation(thingId, "name", "Pump")));
        operations.push_back(entry("thing", T::UpdateThingUniqueIdMutation(thingId, "uniqueId", "SN-1")));
        T::ThingShapeFilter shapes;
        shapes.setNameLike("pump");
        shapes.setMetadata(null);
        // The vector copies shapes before setOr runs, so the inner filter has the name and the
        // null metadata but no Or of its own; the nesting is one level deep, not recursive.
        shapes.setOr(std::vector<T::ThingShapeFilter>{shapes});
        operations.push_back(entry("thing", T::GetThingShapesQuery(T::ThingShapeQuery(
                                                T::Pagination(0, 50), shapes, std::vector<T::ThingShapeSort>{T::ThingShapeSort(absent, T::SortDirection::desc)}))));
        operations.push_back(entry("thing", T::CreateThingFromShapeAndPairMutation("rq:thingshape#1", workspace, "AB12CD34E")));
        operations.push_back(entry("thing", T::CreateThingFromShapeAndPairMutation("rq:thingshape#1", workspace)));
        // The fragment no operation spreads, validated in a query of its own.
        operations.push_back({{"service", "thing"},
                              {"operationName", "ThingToSyncProbe"},
                              {"query", "query ThingToSyncProbe($id: RQRN!) {\n  thing(id: $id) {\n    __typename\n    ...ThingToSyncFragment\n  }\n}" +
                                            T::ThingToSyncFragment::fragmentText() + T::AttributeFragment::fragmentText()},
                              {"variables", {{"id", thingId}}}});
    }

    // The form service: templates of a workspace and of nobody's, the
    // template resolved for a thing, and a filled form with and without a place.
    {
        namespace F = FormAPI;
        operations.push_back(entry("form", F::GetAllFormTemplatesQuery("rq:workspace#1")));
        // No workspace argument, the "nobody's" case of the section comment.
        operations.push_back(entry("form", F::GetAllFormTemplatesQuery()));
        operations.push_back(entry("form", F::ResolvedFormTemplateQuery("rq:formtemplate#1", F::FormTemplateContext("rq:thing#1"))));
        // Each entry sets one value at a different position after its key, with absent filling the
        // positions before it, so every value slot used here is serialized.
        const std::vector<F::ComponentDataInput> data{
            F::ComponentDataInput("serial", "SN-1"), F::ComponentDataInput("checked", absent, true),
            F::ComponentDataInput("pressure", absent, absent, 1.5),
            F::ComponentDataInput("photos", absent, absent, absent, absent, std::vector<std::string>{"photo-1.jpg"})};
        F::GeoLocationData place(45.764, 4.8357);
        // Altitude and vertical accuracy are set to null and horizontal accuracy to 12.5, mixing
        // explicit nulls with a set value in one object.
        place.setAltitude(null);
        place.setHorizontalAccuracy(12.5);
        place.setVerticalAccuracy(null);
        operations.push_back(entry("form", F::SubmitFormDataMutation("rq:formtemplate#1", "rq:thing#1", data, place)));
        // An empty data list and no place argument.
        operations.push_back(entry("form", F::SubmitFormDataMutation("rq:formtemplate#1", "rq:thing#1", {})));

        // A thing's submitted forms searched by template name with labels,
        // newest first, with component-value criteria, and the plain list.
        F::FormDataFilter labels, thing, named, valued;
        labels.setFormTemplateLabelsIn(std::vector<std::string>{"inspection"});
        thing.setThingId("rq:thing#1");
        named.setFormTemplateNameLike("pump");
        valued.setDataExists(F::ComponentDataExistsFilter("title", true));
        // The In criterion passes absent in its second position and a list of two integers in its
        // third.
        valued.setDataIn(F::ComponentDataArrayFilter("pressure", absent, std::vector<std::int64_t>{1, 2}));
        valued.setDataLike(F::ComponentDataStringFilter("title", "check"));
        valued.setCreationDateGte(std::chrono::system_clock::now());
        // idIn is set to null while the other criteria on this filter have values.
        valued.setIdIn(null);
        F::FormDataFilter search;
        search.setAnd(std::vector<F::FormDataFilter>{labels, thing, named});
        // search gets both an And and an Or, so one filter level carries two logical combinators
        // at once.
        search.setOr(std::vector<F::FormDataFilter>{valued, F::FormDataFilter(absent, absent, absent, absent, null)});
        F::FormDataSort newest;
        newest.setCreationDate(F::SortDirection::desc);
        operations.push_back(entry("form", F::GetAllFormDatasQuery(F::FormDataQuery(F::Pagination(0, 50), search, std::vector<F::FormDataSort>{newest}), true)));
        operations.push_back(entry("form", F::GetAllFormDatasQuery()));
        // Both arguments are plain strings: a form data identifier and a second text value.
        operations.push_back(entry("form", F::GetFormDataQuery("rq:formdata#1", "report:pdf")));
        operations.push_back(entry("form", F::GetFormTemplateQuery("rq:formtemplate#1")));
    }

    // The application record, and the in-app message for a user at a place
    // and for nobody, nowhere.
    operations.push_back(entry("application", ApplicationAPI::GetApplicationByIdQuery(applicationId)));
    {
        namespace M = AppMessageAPI;
        M::GeoLocationData place(45.764, 4.8357);
        // Unlike the form place, vertical accuracy is never set here, so it stays unset rather
        // than null.
        place.setAltitude(null);
        place.setHorizontalAccuracy(12.5);
        const auto context = JSON::make(nlohmann::json{{"campaign", "spring"}});
        // Every context field is given, including a build string in the system info that the
        // scenario record passes as null.
        operations.push_back(entry("appmessage", M::MatchingAppMessageQuery(
                                                     M::AppMessageContext(applicationId, std::chrono::system_clock::now(), "AB12CD34E", "rq:user#7", place,
                                                                          M::SystemInfoData(M::SystemType::ios, "17.2", "21C62", "fr"), context),
                                                     "fr")));
        operations.push_back(entry("appmessage", M::MatchingAppMessageQuery(
                                                     M::AppMessageContext(applicationId, absent, absent, null, null, absent, context), "en")));
    }

    // dump(2) indents by two spaces, and the trailing newline ends the output.
    std::cout << operations.dump(2) << '\n';
    return 0;
}
