#pragma once
// Turns a link into a value of a deep-link grammar the application defines.

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/URLComponents.h"
#include "services/common/URITypeError.h"

namespace plexa {

// A deep-link grammar: the scheme it accepts, and the value a host and the
// link's parts stand for (nothing when the host is not one of its own).
template <typename G>
concept URIComponants = requires(const std::string& host, const platform::URLComponents& components) {
    { G::scheme() } -> std::convertible_to<std::string>;
    { G::parse(host, components) } -> std::same_as<std::expected<std::optional<G>, URITypeError>>;
};

template <URIComponants G>
class URIResolver {
public:
    URIResolver() = delete;

    // The grammar's value for `url`; `wrong` when the link cannot be read or
    // its scheme is not exactly the grammar's; `hostNotCompatible` when the
    // grammar answers nothing; the grammar's own error unchanged.
    static std::expected<G, URITypeError> resolve(std::string_view url)
    {
        const auto components = platform::URLComponents::parse(url);
        if (!components || !components->scheme() || *components->scheme() != std::string(G::scheme()))
            return std::unexpected(URITypeError::wrong());
        const auto host = components->host().value_or("");
        auto parsed = G::parse(host, *components);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        if (!*parsed) return std::unexpected(URITypeError::hostNotCompatible(host));
        return std::move(**parsed);
    }
};

} // namespace plexa
