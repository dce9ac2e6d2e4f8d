#pragma once
// Why a link could not be read as a value of a deep-link grammar.

#include <string>
#include <variant>

#include "services/common/Error.h"

namespace plexa {

class URITypeError final : public Error {
public:
    // The grammar knows no such host.
    struct HostNotCompatible {
        std::string host;
        friend bool operator==(const HostNotCompatible&, const HostNotCompatible&) = default;
    };
    // A required query parameter is absent.
    struct MissingParameter {
        std::string parameter;
        friend bool operator==(const MissingParameter&, const MissingParameter&) = default;
    };
    // A required query parameter is present but empty.
    struct EmptyParameter {
        std::string parameter;
        friend bool operator==(const EmptyParameter&, const EmptyParameter&) = default;
    };
    // A query parameter whose value cannot be read.
    struct InvalidParameter {
        std::string parameter;
        std::string description;
        friend bool operator==(const InvalidParameter&, const InvalidParameter&) = default;
    };
    // No usable link, or another scheme.
    struct Wrong {
        friend bool operator==(const Wrong&, const Wrong&) = default;
    };
    using Case = std::variant<HostNotCompatible, MissingParameter, EmptyParameter, InvalidParameter, Wrong>;

    explicit URITypeError(Case value) : case_(std::move(value)) {}
    static URITypeError hostNotCompatible(std::string host) { return URITypeError(HostNotCompatible{std::move(host)}); }
    static URITypeError missingParameter(std::string parameter) { return URITypeError(MissingParameter{std::move(parameter)}); }
    static URITypeError emptyParameter(std::string parameter) { return URITypeError(EmptyParameter{std::move(parameter)}); }
    static URITypeError invalidParameter(std::string parameter, std::string description)
    {
        return URITypeError(InvalidParameter{std::move(parameter), std::move(description)});
    }
    static URITypeError wrong() { return URITypeError(Wrong{}); }

    const Case& value() const { return case_; }

    // "hostNotCompatible(host: \"x\")", "wrong": one stable text per case.
    std::string description() const override;

    friend bool operator==(const URITypeError& left, const URITypeError& right) { return left.case_ == right.case_; }

private:
    Case case_;
};

} // namespace plexa
