#pragma once
// HTTP methods of a queued request; their texts are what the store keeps.

#include <optional>
#include <string_view>

namespace dossel {

enum class RequestMethod { options, get, head, post, put, patch, delete_, trace, connect };

// "OPTIONS", "GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "TRACE", "CONNECT".
std::string_view rawValue(RequestMethod method);
// Exactly one of those texts, case-sensitive; anything else gives none.
std::optional<RequestMethod> requestMethod(std::string_view rawValue);

}  // namespace dossel
