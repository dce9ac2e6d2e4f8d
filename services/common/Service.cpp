/*
 * Maps service cases to their URL path words, builds a service's GraphQL endpoint from a base URL
 * template and an optional tenant, and resolves which tenant a request uses. url() first checks
 * the word with isServiceWord and the tenant with isHostLabel, and fills the template with
 * replacingPlaceholder. It then compares the origins of the endpoint, the tenant-filled base and
 * the tenant-free base. The result can only point at the base's own host, or at that host with the
 * tenant as its first label.
 */
#include "services/common/Service.h"

#include "platform/net/HTTPMessage.h"
#include "services/common/SignedInUser.h"

namespace plexa {

std::string Service::rawValue() const
{
    // Several cases use path words that differ from their names. The custom case returns its
    // stored text, which is empty when the service was built from Case::custom directly.
    switch (case_) {
    case Case::user: return "user";
    case Case::store: return "store";
    case Case::thing: return "thing";
    case Case::scenario: return "scenario";
    case Case::form: return "tindra";
    case Case::installation: return "vop";
    case Case::appmessage: return "zarnet";
    case Case::application: return "lumbo";
    case Case::custom: return custom_;
    }
    return custom_;
}

bool isHostLabel(std::string_view text)
{
    // Rejects empty text, more than 63 characters, and a hyphen at either end before looking at
    // characters. After that, only ASCII letters, digits and '-' pass.
    if (text.empty() || text.size() > 63 || text.front() == '-' || text.back() == '-') return false;
    for (char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-') return false;
    }
    return true;
}

std::string replacingPlaceholder(std::string_view templateText, std::string_view value)
{
    std::string result;
    result.reserve(templateText.size() + value.size());
    for (std::size_t i = 0; i < templateText.size(); ++i) {
        if (templateText[i] == '%' && i + 1 < templateText.size() && templateText[i + 1] == '@') {
            result += value;
            ++i;
        } else {
            result += templateText[i];
        }
    }
    return result;
}

// Empty text returns true, since no character is there to reject.
bool isServiceWord(std::string_view text)
{
    for (char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '_') return false;
    }
    return true;
}

std::optional<std::string> Service::url(std::string_view baseURL, const std::optional<std::string>& tenant) const
{
    // The path word and the base's final "/" keep everything after the base
    // in the path: the endpoint's host is the base's, with the tenant label.
    const std::string word = rawValue();
    if (!baseURL.ends_with('/') || !isServiceWord(word)) return std::nullopt;
    std::string base(baseURL);
    // plain is the base with "%@" removed. It gives the host the endpoint must otherwise share.
    const std::string plain = replacingPlaceholder(baseURL, "");  // the base without a tenant
    if (baseURL.find("%@") != std::string_view::npos) {
        if (tenant && !isHostLabel(*tenant)) return std::nullopt;
        // With no tenant, "%@" is replaced by nothing, so base equals plain. A tenant adds its
        // label followed by a dot.
        base = replacingPlaceholder(baseURL, tenant ? *tenant + "." : std::string());
    }
    std::string endpoint = base + word + "/graphql/";
    if (!endpoint.starts_with("https://") && !endpoint.starts_with("http://")) return std::nullopt;
    const auto built = platform::urlOrigin(endpoint);
    const auto expected = platform::urlOrigin(base);
    const auto own = platform::urlOrigin(plain);
    // A failed origin parse of any of the three URLs gives nothing, and the endpoint's authority
    // must equal the filled base's.
    if (!built || !expected || !own || built->authority != expected->authority) return std::nullopt;
    // labelled holds only when the filled base's host is exactly the tenant label in front of the
    // plain host. Without that, the filled base must keep the plain host.
    const bool labelled = tenant && base != plain
        && platform::urlOrigin("https://" + *tenant + "." + own->authority + "/")->authority == expected->authority;
    if (expected->authority != own->authority && !labelled) return std::nullopt;
    return endpoint;
}

// Reads the signed-in user on each call, so the result follows sign-ins and sign-outs.
std::optional<std::string> Tenant::resolved(std::string_view defaultTenant) const
{
    switch (case_) {
    case Case::none: return std::nullopt;
    case Case::custom: return name_;
    case Case::automatic:
        if (auto user = signedInUser()) return user->tenant;
        return std::string(defaultTenant);
    case Case::actual:
        if (auto user = signedInUser()) return user->tenant;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace plexa
