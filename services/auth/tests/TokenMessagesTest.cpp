/*
 * Tests the token request bodies and the token server's answers. Each body must give exactly its
 * fields as JSON, decode back from that JSON, and form-encode so that an independent decoder
 * recovers the same pairs. Token answers must decode only when all four fields are present with
 * the right types, and error answers only with both fields. The session-expiry cases check exact
 * description texts. Form bodies are checked through httplib's own query parser rather than a
 * hand-written decoder.
 */
#include <map>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/auth/TokenMessages.h"

namespace plexa {
namespace {

using nlohmann::json;

// What a real form decoder makes of a body.
std::multimap<std::string, std::string> decodeForm(const std::string& body)
{
    // Params is a multimap, so a field sent twice stays as two pairs and fails the comparison with
    // the expected pairs.
    httplib::Params params;
    httplib::detail::parse_query_text(body, params);
    return {params.begin(), params.end()};
}

TEST(TokenMessagesTest, BodiesCarryExactlyTheirFields)
{
    struct Case {
        TokenBody body;
        json expected;
    };
    // The second case shows that an empty password and a bare client id are still sent as fields
    // rather than dropped; sign-out carries no grant type.
    const std::vector<Case> cases = {
        {TokenBody::signIn("IOS:com.halvane.app", "ann@example.com", "pw"),
         {{"client_id", "IOS:com.halvane.app"},
          {"username", "ann@example.com"},
          {"password", "pw"},
          {"grant_type", "password"},
          {"scope", "roles labels"}}},
        {TokenBody::signIn("IOS:", "ann", ""),
         {{"client_id", "IOS:"}, {"username", "ann"}, {"password", ""}, {"grant_type", "password"}, {"scope", "roles labels"}}},
        {TokenBody::refresh("IOS:com.halvane.app", "r1"),
         {{"client_id", "IOS:com.halvane.app"}, {"grant_type", "refresh_token"}, {"refresh_token", "r1"}}},
        {TokenBody::signOut("IOS:com.halvane.app", "r1"), {{"client_id", "IOS:com.halvane.app"}, {"refresh_token", "r1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.dump());
        EXPECT_EQ(c.body.toJSON(), c.expected);
        // Decoding the expected JSON must give back an equal body, so toJSON and fromJSON agree on
        // every field.
        EXPECT_EQ(TokenBody::fromJSON(c.expected), c.body);

        // Every expected value here is a string, which is what lets get<std::string> build the
        // pairs the decoder should produce.
        std::multimap<std::string, std::string> pairs;
        for (const auto& [key, value] : c.expected.items())
            pairs.emplace(key, value.get<std::string>());
        EXPECT_EQ(decodeForm(c.body.formEncoded()), pairs);
    }
}

TEST(TokenMessagesTest, FormValuesArePercentEncodedAndRoundTrip)
{
    // The password holds each character that has a meaning in a form body (&, =, +, space, %) plus
    // non-ASCII text, which must go out as percent-encoded UTF-8 bytes.
    const std::string password = "a&b=c+d e%\u00E9\u6F22";
    const auto body = TokenBody::signIn("IOS:com.halvane.app", "ann+1@example.com", password);
    // A space becomes %20 and a plus becomes %2B, so a decoder that reads + as a space still gets
    // the original text back.
    EXPECT_EQ(body.formEncoded(),
              "client_id=IOS%3Acom.halvane.app&username=ann%2B1%40example.com"
              "&password=a%26b%3Dc%2Bd%20e%25%C3%A9%E6%BC%A2&grant_type=password&scope=roles%20labels");
    const auto decoded = decodeForm(body.formEncoded());
    EXPECT_EQ(decoded.find("password")->second, password);
    EXPECT_EQ(decoded.find("username")->second, "ann+1@example.com");
    EXPECT_EQ(decoded.find("scope")->second, "roles labels");
    // Five pairs means the & and = inside the password did not split it into extra fields.
    EXPECT_EQ(decoded.size(), 5u);
}

TEST(TokenMessagesTest, BodyDecodingNeedsAClientIdAndTexts)
{
    // The client id is required and must be a string; other fields may be absent but must be
    // strings when present.
    EXPECT_FALSE(TokenBody::fromJSON(json{{"username", "a"}}).has_value());
    EXPECT_FALSE(TokenBody::fromJSON(json{{"client_id", 1}}).has_value());
    EXPECT_FALSE(TokenBody::fromJSON(json{{"client_id", "c"}, {"scope", 2}}).has_value());
    EXPECT_EQ(TokenBody::fromJSON(json{{"client_id", "c"}}), (TokenBody{"c", {}, {}, {}, {}, {}}));
}

TEST(TokenMessagesTest, TokenAnswersDecodeStrictly)
{
    const json good = {{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 300}, {"refresh_expires_in", 1800}};
    const auto response = TokenResponse::fromJSON(good);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(*response, (TokenResponse{"a", "r", 300, 1800}));
    // Encoding the decoded answer must reproduce the input exactly.
    EXPECT_EQ(response->toJSON(), good);

    struct Case {
        std::string what;
        json answer;
    };
    const auto with = [&](const char* key, json value) {
        json changed = good;
        changed[key] = std::move(value);
        return changed;
    };
    std::vector<Case> cases;
    // Each of the four fields is removed in turn, so each is required on its own.
    for (const auto& key : {"access_token", "refresh_token", "expires_in", "refresh_expires_in"}) {
        json missing = good;
        missing.erase(key);
        cases.push_back({std::string("missing ") + key, missing});
    }
    cases.push_back({"expires_in as a string", with("expires_in", "300")});
    // A fraction is refused, so the lifetimes must be whole numbers and not just any number.
    cases.push_back({"expires_in as a fraction", with("expires_in", 300.5)});
    cases.push_back({"refresh_expires_in null", with("refresh_expires_in", nullptr)});
    cases.push_back({"access_token a number", with("access_token", 5)});
    cases.push_back({"not an object", json::array()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(TokenResponse::fromJSON(c.answer).has_value());
    }
}

TEST(TokenMessagesTest, ErrorAnswersAndSessionExpiry)
{
    const auto error = TokenResponseError::fromJSON(json{{"error", "invalid_grant"}, {"error_description", "Session not active"}});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->toJSON(), (json{{"error", "invalid_grant"}, {"error_description", "Session not active"}}));
    // An error without a description is refused.
    EXPECT_FALSE(TokenResponseError::fromJSON(json{{"error", "invalid_grant"}}).has_value());

    struct Case {
        std::string description;
        bool expired;
    };
    // The match is exact: a change of case or a trailing space is not treated as an expired
    // session.
    for (const auto& c : std::vector<Case>{{"Session not active", true},
                                           {"Refresh token expired", true},
                                           {"session not active", false},
                                           {"Session not active ", false},
                                           {"Invalid refresh token", false}}) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ((TokenResponseError{"invalid_grant", c.description}.meansSessionExpired()), c.expired);
    }
}

} // namespace
} // namespace plexa
