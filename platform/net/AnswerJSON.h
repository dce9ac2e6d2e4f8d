#pragma once
// The one reader of the JSON answers the app's services get from servers
// (GraphQL, the identity server, the request queue), and the short quotes
// of values that error messages and log lines may carry.
//
// Answers are read by parseBoundedJSON (a value nested deeper than the limit
// is refused while it is read, before any value is built), to a depth of
// their own.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Far deeper than any answer the platform gives.
inline constexpr std::size_t kMaxAnswerDepth = 256;
// How much of a value a message quotes.
inline constexpr std::size_t kQuotedValueLength = 80;

// The answer's JSON value, or why it is refused: "the answer is not JSON",
// or "the answer is nested deeper than 256 levels".
std::expected<nlohmann::json, std::string> parseAnswerJSON(std::string_view body);

// The value's JSON text when it is short, else its first `limit` bytes
// followed by "...". Never prints more than that, whatever the value's size
// or depth.
std::string jsonPrefix(const nlohmann::json& value, std::size_t limit = kQuotedValueLength);
// The text when it is short, else its first `limit` bytes (never cutting a
// UTF-8 sequence) followed by "...".
std::string textPrefix(std::string_view text, std::size_t limit = kQuotedValueLength);

}  // namespace platform
