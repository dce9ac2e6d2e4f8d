/*
 * Maps each bucket case to its name and builds the bucket's platform id by filling kBUCKET_ID with
 * the tenant and the name. It also resolves a CacheStorage file name to a path under "store", in
 * Documents for always and in Caches otherwise. For never, localPath draws a new UUID on every
 * call, so two calls give two different files.
 */
#include "services/store/Bucket.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "services/common/SignedInUser.h"

namespace plexa {

std::string Bucket::name() const
{
    switch (case_) {
    case Case::custom: return name_;
    case Case::documents: return "document";
    case Case::avatar: return "avatar";
    case Case::assetPicture: return "asset-picture";
    case Case::assetDocument: return "asset-document";
    }
    // Reached only for a value outside the listed cases, which falls back to the custom name.
    return name_;
}

std::string Bucket::id() const
{
    const auto user = signedInUser();
    // The tenant carries its own ":" so that signed out leaves nothing. For example, documents for
    // tenant "acme" gives "rq:bucket:acme#document", and signed out gives "rq:bucket#document".
    const std::string tenant = user ? ":" + user->tenant : std::string();
    // Two placeholders filled in order, each as literal text.
    const std::string_view format = kBUCKET_ID;
    const auto first = format.find("%@");
    // The search starts past the first "%@", so the second placeholder is found even when the name
    // contains "%@".
    const auto second = format.find("%@", first + 2);
    return std::string(format.substr(0, first)) + tenant + std::string(format.substr(first + 2, second - first - 2))
        + name() + std::string(format.substr(second + 2));
}

std::optional<std::filesystem::path> storeFolder(CacheStorage::Case kind)
{
    // always uses Documents. temporary and never use Caches.
    const auto base = kind == CacheStorage::Case::always ? platform::Sandbox::documents() : platform::Sandbox::caches();
    std::error_code error;
    // The error_code overload keeps a missing or unreadable base from throwing. The result is
    // nothing when the base is not an existing directory.
    if (!std::filesystem::is_directory(base, error)) return std::nullopt;
    return base / "store";
}

std::optional<std::filesystem::path> CacheStorage::localPath() const
{
    std::string_view name = filename_;
    std::string fresh;
    if (case_ == Case::never) {
        fresh = platform::UUID().uuidString();
        name = fresh;
    }
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    std::filesystem::path relative;
    for (size_t start = 0;;) {
        const auto slash = name.find('/', start);
        const auto component = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty name, "a//b", a trailing "/", ".", or ".." all give nothing.
        if (component.empty() || component == "." || component == "..") return std::nullopt;
        relative /= std::string(component);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    auto folder = storeFolder(case_);
    if (!folder) return std::nullopt;
    return *folder / relative;
}

} // namespace plexa
