/*
 * Checks cookie fields into HTTPCookie values, decides whether a cookie goes with a URL, and keeps
 * cookies in one mutex-guarded vector. HTTPCookie::make is the only path that builds a cookie, and
 * it normalizes the domain so matches and the store can compare domains as plain strings. The
 * store keys cookies by name, domain and path, and expired cookies stay held until deleted.
 */
#include "platform/net/HTTPCookieStorage.h"

#include <algorithm>
#include <cctype>

#include "platform/dispatch/Clock.h"

namespace platform {

namespace {

bool isTokenCharacter(unsigned char c)
{
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return c > ' ' && c < 0x7f && kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
}

bool isValueCharacter(unsigned char c) { return c > ' ' && c < 0x7f && c != ';' && c != ',' && c != '"' && c != '\\'; }

// Labels of letters, digits and inner hyphens, joined by single dots.
bool isHostName(std::string_view host)
{
    // Limits follow DNS: 253 characters in all and 63 per label. A trailing dot or two dots in a
    // row gives an empty label and fails.
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    // For "a.b" the labels are "a" (end 1) and "b" (npos clamped to 3); start then becomes 4 and
    // the loop ends.
    while (start <= host.size()) {
        const auto end = std::min(host.find('.', start), host.size());
        const auto label = host.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (!std::ranges::all_of(label, [](unsigned char c) { return std::isalnum(c) || c == '-'; })) return false;
        start = end + 1;
    }
    return true;
}

std::string lowercased(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool sameCookie(const HTTPCookie& a, const HTTPCookie& b)
{
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

}  // namespace

std::optional<HTTPCookie> HTTPCookie::make(Properties properties)
{
    if (properties.name.empty() || !std::ranges::all_of(properties.name, isTokenCharacter)) return std::nullopt;
    if (!std::ranges::all_of(properties.value, isValueCharacter)) return std::nullopt;
    // Only one leading dot is dropped before lowering case, so ".Example.COM" becomes
    // "example.com" while "..a" keeps a dot and fails the host check.
    if (properties.domain.starts_with('.')) properties.domain.erase(0, 1);
    properties.domain = lowercased(std::move(properties.domain));
    if (!isHostName(properties.domain)) return std::nullopt;
    if (!properties.path.starts_with('/')
        || !std::ranges::all_of(properties.path, [](unsigned char c) { return c > ' ' && c < 0x7f && c != ';'; }))
        return std::nullopt;
    return HTTPCookie(std::move(properties));
}

bool HTTPCookie::matches(const URL& url) const
{
    if (properties_.expires && *properties_.expires <= Clock::current()->now()) return false;
    if (properties_.secure && url.scheme() != "https") return false;
    const auto host = lowercased(url.host());
    const auto& domain = properties_.domain;
    if (host != domain && !(host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.'))
        return false;
    const auto path = url.path();
    const auto& own = properties_.path;
    if (path == own) return true;
    // path[own.size()] is in range because the path starts with own and differs from it, so it is
    // longer. Own "/docs" matches "/docs/a" but not "/docsx", and own "/docs/" matches "/docs/x".
    return path.starts_with(own) && (own.ends_with('/') || path[own.size()] == '/');
}

HTTPCookieStorage& HTTPCookieStorage::shared()
{
    static HTTPCookieStorage storage;
    return storage;
}

void HTTPCookieStorage::setCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find_if(cookies_, [&](const HTTPCookie& held) { return sameCookie(held, cookie); });
    // Replacing in place keeps the position of the first set, so cookies() stays in first-set
    // order.
    if (found != cookies_.end())
        *found = cookie;
    else
        cookies_.push_back(cookie);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    std::lock_guard lock(mutex_);
    // Only name, domain and path pick the cookie; the value given is ignored.
    std::erase_if(cookies_, [&](const HTTPCookie& held) { return sameCookie(held, cookie); });
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const
{
    std::lock_guard lock(mutex_);
    return cookies_;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies(const URL& url) const
{
    std::lock_guard lock(mutex_);
    std::vector<HTTPCookie> found;
    // Expiry is judged at each call, so expired cookies remain held and still appear in cookies()
    // without a URL.
    std::ranges::copy_if(cookies_, std::back_inserter(found), [&](const HTTPCookie& cookie) { return cookie.matches(url); });
    return found;
}

void HTTPCookieStorage::removeAll()
{
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

}  // namespace platform
