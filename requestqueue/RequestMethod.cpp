/*
 * Maps each method to its upper-case text and back through one table, searched linearly, so both
 * directions always agree.
 */
#include "requestqueue/RequestMethod.h"

#include <array>
#include <utility>

namespace dossel {

namespace {

constexpr std::array<std::pair<RequestMethod, std::string_view>, 9> texts{{
    {RequestMethod::options, "OPTIONS"},
    {RequestMethod::get, "GET"},
    {RequestMethod::head, "HEAD"},
    {RequestMethod::post, "POST"},
    {RequestMethod::put, "PUT"},
    {RequestMethod::patch, "PATCH"},
    {RequestMethod::delete_, "DELETE"},
    {RequestMethod::trace, "TRACE"},
    {RequestMethod::connect, "CONNECT"},
}};

}  // namespace

std::string_view rawValue(RequestMethod method) {
  for (const auto& [value, text] : texts) {
    if (value == method) return text;
  }
  // Reached only for a value outside the enumeration; gives an empty text.
  return {};
}

std::optional<RequestMethod> requestMethod(std::string_view rawValue) {
  for (const auto& [value, text] : texts) {
    if (text == rawValue) return value;
  }
  return std::nullopt;
}

}  // namespace dossel
