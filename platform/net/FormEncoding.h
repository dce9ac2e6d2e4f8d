#pragma once
// Parameters as an "application/x-www-form-urlencoded" body or a URL query.
// Bytes other than letters, digits and "-._~" are percent-encoded as UTF-8
// bytes; a form body writes a space as "+", a query as "%20".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using FormParameters = std::vector<std::pair<std::string, std::string>>;

std::string percentEncode(std::string_view text, bool spaceAsPlus = false);
// "a=1&b=x+y", in the given order.
std::string formEncode(const FormParameters& parameters);
// The URL with the parameters appended to its query ("?" or "&"), before any
// fragment.
std::string appendingQuery(std::string_view url, const FormParameters& parameters);

}  // namespace platform
