#include "services/common/Service.h"

#include "services/common/SignedInUser.h"

namespace plexa {

std::string Service::rawValue() const
{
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

bool isServiceWord(std::string_view text)
{
    for (char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '_') return false;
    }
    return true;
}

std::optional<URLOrigin> originOf(std::string_view url)
{
    auto lowercased = [](std::string_view text) {
        std::string result(text);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    };
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    auto rest = url.substr(schemeEnd + 3);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (authority.empty()) return std::nullopt;
    return URLOrigin{lowercased(url.substr(0, schemeEnd)), lowercased(authority)};
}

std::optional<std::string> Service::url(std::string_view baseURL, const std::optional<std::string>& tenant) const
{
    // The path word and the base's final "/" keep everything after the base
    // in the path: the endpoint's host is the base's, with the tenant label.
    const std::string word = rawValue();
    if (!baseURL.ends_with('/') || !isServiceWord(word)) return std::nullopt;
    std::string base(baseURL);
    std::string host = replacingPlaceholder(baseURL, "");
    if (baseURL.find("%@") != std::string_view::npos) {
        if (tenant && !isHostLabel(*tenant)) return std::nullopt;
        base = replacingPlaceholder(baseURL, tenant ? *tenant + "." : std::string());
    }
    std::string endpoint = base + word + "/graphql/";
    if (!endpoint.starts_with("https://") && !endpoint.starts_with("http://")) return std::nullopt;
    const auto built = originOf(endpoint);
    const auto expected = originOf(base);
    const auto own = originOf(host);
    if (!built || !expected || !own || built->authority != expected->authority) return std::nullopt;
    const bool labelled = tenant && base != host && originOf("https://" + *tenant + "." + own->authority + "/")->authority == expected->authority;
    if (expected->authority != own->authority && !labelled) return std::nullopt;
    return endpoint;
}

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
