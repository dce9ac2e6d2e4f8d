/*
 * Checks how a Service and a tenant make a GraphQL endpoint from a base address. It also checks
 * how services compare and hash by their raw word, and how a Tenant resolves against a default and
 * the signed-in user.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "services/common/Service.h"
#include "services/common/SignedInUser.h"

namespace plexa {
namespace {

TEST(ServiceTest, EndpointTable)
{
    struct Case {
        std::string base;
        std::optional<std::string> tenant;
        Service service;
        std::optional<std::string> endpoint;
    };
    // The tenant and a dot replace "%@" in the base, "%@" is simply removed when there is no
    // tenant, and a base without "%@" ignores the tenant. The service's word and "graphql/"
    // follow, and the tenant's case is kept.
    const std::vector<Case> cases = {
        {"https://%@H/", "halvane", Service::Case::thing, "https://halvane.H/thing/graphql/"},
        {"https://%@H/", std::nullopt, Service::Case::user, "https://H/user/graphql/"},
        {"https://%@H/", "halvane", Service::custom("reports"), "https://halvane.H/reports/graphql/"},
        {"https://H/api/", "halvane", Service::Case::form, "https://H/api/tindra/graphql/"},
        {"https://%@H/", "Halvane", Service::Case::store, "https://Halvane.H/store/graphql/"},
        // Without its final "/" the base would let the word into the host.
        {"https://H/api", std::nullopt, Service::Case::user, std::nullopt},
        {"https://%@H", "halvane", Service::Case::user, std::nullopt},
        // The placeholder is literal text: other "%" sequences stay as they are.
        {"https://%@H/%d%s/", "a-1", Service::Case::installation, "https://a-1.H/%d%s/vop/graphql/"},
        // A tenant that is not a plain host label makes no endpoint.
        {"https://%@H/", "evil.example/", Service::Case::user, std::nullopt},
        {"https://%@H/", "a@b", Service::Case::user, std::nullopt},
        {"https://%@H/", "-a", Service::Case::user, std::nullopt},
        {"https://%@H/", "", Service::Case::user, std::nullopt},
        {"https://%@H/", "%@", Service::Case::user, std::nullopt},
        {"not a url %@/", std::nullopt, Service::Case::user, std::nullopt},
        // Service words: letters, digits, "-" and "_" only; anything else
        // could move the endpoint to another host, which would get the token.
        {"https://%@H/", "halvane", Service::custom("x@127.0.0.2:18941"), std::nullopt},
        {"https://%@H/", "halvane", Service::custom("a:b"), std::nullopt},
        {"https://%@H/", "halvane", Service::custom("../other"), std::nullopt},
        {"https://%@H/", "halvane", Service::custom("a/b"), std::nullopt},
        {"https://%@H/", "halvane", Service::custom("a.b"), std::nullopt},
        {"https://%@H/", "halvane", Service::custom("%2F"), std::nullopt},
        {"https://%@H/", "halvane", Service::custom("a b"), std::nullopt},
        {"https://%@H/", "halvane", Service::custom("my_reports-2"), "https://halvane.H/my_reports-2/graphql/"},
        {"http://127.0.0.1:8080/", "halvane", Service::custom("Reports"), "http://127.0.0.1:8080/Reports/graphql/"},
    };
    for (const auto& c : cases) {
        // The streamed base and tenant name the failing row.
        EXPECT_EQ(c.service.url(c.base, c.tenant), c.endpoint) << c.base << " " << c.tenant.value_or("(none)");
    }
}

TEST(ServiceTest, RawValuesAndIdentity)
{
    // Raw words can differ from the case names: form is "tindra", installation is "vop".
    const std::vector<std::pair<Service, std::string>> words = {
        {Service::Case::user, "user"},           {Service::Case::store, "store"},
        {Service::Case::thing, "thing"},         {Service::Case::scenario, "scenario"},
        {Service::Case::form, "tindra"},         {Service::Case::installation, "vop"},
        {Service::Case::appmessage, "zarnet"},   {Service::Case::application, "lumbo"},
    };
    for (const auto& [service, word] : words) EXPECT_EQ(service.rawValue(), word);

    // A service made from text keeps the custom kind, yet equals the known case with the same
    // word. Hashing agrees, so a set holding Case::user finds custom("user").
    EXPECT_EQ(Service::init("store").kind(), Service::Case::custom);
    EXPECT_EQ(Service::init("store"), Service(Service::Case::store));
    EXPECT_EQ(Service::custom("user"), Service(Service::Case::user));
    EXPECT_NE(Service::custom("users"), Service(Service::Case::user));
    std::unordered_set<Service> set{Service::Case::user};
    EXPECT_TRUE(set.contains(Service::custom("user")));
}

TEST(ServiceTest, TenantResolutionBeforeAndAfterSignIn)
{
    // The lookup is process-wide, so it is cleared at both ends and other tests start without a
    // signed-in user.
    setSignedInUserLookup(nullptr);
    // With no user, automatic falls back to the given default and actual gives nothing. none
    // always gives nothing, and a custom tenant always gives its own name.
    EXPECT_EQ(Tenant(Tenant::Case::automatic).resolved("halvane"), "halvane");
    EXPECT_EQ(Tenant(Tenant::Case::actual).resolved("halvane"), std::nullopt);
    EXPECT_EQ(Tenant(Tenant::Case::none).resolved("halvane"), std::nullopt);
    EXPECT_EQ(Tenant::custom("other").resolved("halvane"), "other");

    setSignedInUserLookup([] { return SignedInUser{"acme"}; });
    // With a user, both automatic and actual take the user's tenant over the default.
    EXPECT_EQ(Tenant(Tenant::Case::automatic).resolved("halvane"), "acme");
    EXPECT_EQ(Tenant(Tenant::Case::actual).resolved("halvane"), "acme");
    EXPECT_EQ(Tenant(Tenant::Case::none).resolved("halvane"), std::nullopt);
    EXPECT_EQ(Tenant::custom("other").resolved("halvane"), "other");
    setSignedInUserLookup(nullptr);
}

} // namespace
} // namespace plexa
