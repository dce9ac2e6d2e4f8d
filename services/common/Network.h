#pragma once
// The networking service: the platform's base URL template, the default
// tenant and the GraphQL client registry, the headers of plain requests,
// and the plain HTTP requests themselves.
//
// The bearer token goes only to the platform's own hosts: the base URL's
// host, with or without a tenant label in place of "%@". A link from a
// server answer or a deep link never receives it.

#include <memory>
#include <optional>
#include <string>

#include "services/common/Networking.h"

namespace plexa {

class Network final : public Networking {
public:
    // "https://%@" followed by the platform's default host and "/", default tenant "vextra".
    Network();
    // With an access token, every request carries it as its bearer: the
    // token is held in memory by this object alone, and nothing sent through
    // it reads, renews or changes the stored session.
    Network(std::string baseURL, std::string defaultTenant, std::optional<std::string> accessToken = std::nullopt);

    static std::shared_ptr<Network> make() { return std::make_shared<Network>(); }
    static std::shared_ptr<Network> make(std::string baseURL, std::string defaultTenant,
                                         std::optional<std::string> accessToken = std::nullopt)
    {
        return std::make_shared<Network>(std::move(baseURL), std::move(defaultTenant), std::move(accessToken));
    }

    std::string baseURL() const override { return clients_.baseUrl(); }
    // Also changes the registry's base URL.
    void setBaseURL(std::string baseURL) override { clients_.setBaseUrl(std::move(baseURL)); }
    std::string defaultTenant() const override { return defaultTenant_; }
    Clients& clients() override { return clients_; }

    // "Authorization" ("Bearer " and the access token given, or else the
    // stored one when a user is signed in and a token is stored);
    // "X-Application" always.
    platform::HTTPHeaders getHeaders() const override;

    // True when the URL's scheme and host (with its port) are the base URL's,
    // the host with or without a tenant label.
    bool isPlatformURL(std::string_view url) const;

    using Networking::post;
    void post(const std::string& url, const std::optional<nlohmann::json>& parameters, ParameterEncoding encoding,
              platform::DispatchQueue queue, std::function<void(std::expected<std::string, ServerError>)> completion) override;
    void post(const std::string& url, const nlohmann::json& body,
              std::function<void(std::expected<void, ServerError>)> completion) override;
    using Networking::getBytes;
    void getBytes(const std::string& url, const nlohmann::json& parameters, platform::DispatchQueue queue,
                  std::function<void(std::expected<std::string, ServerError>)> completion) override;
    // A status outside 2xx is an error (404 notFound) and leaves the file at
    // the destination as it was.
    void download(const std::string& fileFrom, const std::filesystem::path& at, ProgressHandler progressHandler,
                  std::function<void(std::expected<std::filesystem::path, ServerError>)> completion) override;
    void performMultipart(const Service& on, const std::optional<std::string>& tenant,
                          platform::graphql::OperationRequest mutation,
                          const std::optional<std::vector<std::shared_ptr<MultipartData>>>& multipartDatas,
                          platform::DispatchQueue queue, ProgressHandler progress,
                          std::function<void(std::expected<nlohmann::json, RequestFailure>)> completion) override;

private:
    // "Content-Type" JSON, with "Authorization" for the platform's own hosts.
    platform::HTTPHeaders jsonHeaders(std::string_view url) const;
    // "Bearer " and the access token given, or else the stored one.
    std::optional<std::string> authorization() const;

    std::string defaultTenant_;
    std::optional<std::string> ownBearer_; // "Bearer " and the token given, if any
    Clients clients_;
};

// The platform host of Network's default base URL.
inline constexpr std::string_view kDefaultPlatformHost = "api.plexa.vextra.io";

// Headers as one text for logs, with "Authorization" redacted.
std::string describeHeaders(const platform::HTTPHeaders& headers);
// The answer of a multipart mutation: a status outside the table's success
// as its error, an empty or non-object body as emptyResponse, a body that is
// not JSON as unknown, a non-empty GraphQL error list as such; else the JSON.
std::expected<nlohmann::json, RequestFailure> multipartAnswer(int statusCode, const std::string& body);

} // namespace plexa
