/*
 * Defines the file store's error as one of four cases: a missing resource or an invalid link, each
 * with its text, a wrapped ServerError, or not-modified. The constructor is private, so only the
 * factories build it, and server_ is set exactly for the server case. The init functions and
 * serverError() fit it to RQableError. Every platform error type goes through ServerError::init
 * into the server case.
 */
#pragma once
// The error of the file store and of downloads.

#include <functional>
#include <optional>
#include <string>

#include "services/common/ServerError.h"

namespace plexa {

class StoreError final : public Error {
public:
    enum class Kind { resourceNotFound, invalidLink, server, notModified };

    static StoreError resourceNotFound(std::string name) { return StoreError(Kind::resourceNotFound, std::move(name)); }
    static StoreError invalidLink(std::string link) { return StoreError(Kind::invalidLink, std::move(link)); }
    // The text stays empty for this case.
    static StoreError server(ServerError error) { return StoreError(Kind::server, {}, std::move(error)); }
    static StoreError notModified() { return StoreError(Kind::notModified); }

    // Every type text becomes a server case, including the ones ServerError::init maps to unknown.
    static StoreError init(std::string_view type, const std::optional<nlohmann::json>& params = std::nullopt)
    {
        return server(ServerError::init(type, params));
    }
    static StoreError init(const ServerError& error) { return server(error); }
    // Empty for the other three cases.
    std::optional<ServerError> serverError() const { return server_; }

    Kind kind() const { return kind_; }
    // resourceNotFound's name or invalidLink's link.
    const std::string& text() const { return text_; }

    // The override's pair when it gives one, else the case's own texts
    // (server: the wrapped error's, without the override).
    AlertMessages localizedAlertMessages(
        const std::function<std::optional<AlertMessages>(const StoreError&)>& override_ = nullptr) const;

    std::string description() const override
    {
        switch (kind_) {
        case Kind::resourceNotFound: return "resourceNotFound(" + text_ + ")";
        case Kind::invalidLink: return "invalidLink(" + text_ + ")";
        // Example: a server case wrapping quotaExceeded describes as "server(quotaExceeded)".
        case Kind::server: return "server(" + server_->description() + ")";
        case Kind::notModified: return "notModified";
        }
        return {};
    }

private:
    // Called only by the factories above, which set the kind and its payload together.
    explicit StoreError(Kind kind, std::string text = {}, std::optional<ServerError> server = std::nullopt)
        : kind_(kind), text_(std::move(text)), server_(std::move(server))
    {
    }

    Kind kind_;
    std::string text_;
    std::optional<ServerError> server_;
};

} // namespace plexa
