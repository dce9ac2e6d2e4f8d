#include "platform/net/HTTPMessage.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
  for (const auto& [fieldName, fieldValue] : fields_)
    if (equalsIgnoringCase(fieldName, name)) return fieldValue;
  return std::nullopt;
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
  remove(name);
  fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [name](const Field& field) { return equalsIgnoringCase(field.first, name); });
}

}  // namespace platform
