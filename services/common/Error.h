#pragma once
// Base of the library's error values and the decoding error that every JSON
// reader of the library reports.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace plexa {

// An error that can describe itself; errors that wrap another error keep it
// as std::shared_ptr<const Error>.
class Error {
public:
    virtual ~Error() = default;
    // Developer-facing text of the error.
    virtual std::string description() const = 0;
    // Text meant for the user; the description unless a type says better.
    virtual std::string localizedDescription() const { return description(); }
};

// A value could not be read: a scalar that cannot be converted to its target
// type, a missing key or a value of the wrong kind.
class DecodingError final : public Error {
public:
    explicit DecodingError(std::string message) : message_(std::move(message)) {}

    // The value cannot be converted to `typeName`; names the value.
    static DecodingError couldNotConvert(const nlohmann::json& value, std::string_view typeName);
    static DecodingError keyNotFound(std::string_view key);
    static DecodingError typeMismatch(std::string_view key, std::string_view expected);

    std::string description() const override { return message_; }

private:
    std::string message_;
};

} // namespace plexa
