/*
 * Builds prefixed JSON keys and the three kinds of decoding error together with their messages.
 */
#include "events/JSONFields.h"

#include <cctype>

namespace pellam {

namespace fields {

std::string key(std::string_view prefix, std::string_view field) {
  if (prefix.empty()) return std::string(field);
  std::string name(prefix);
  name += field;
  // Capitalizes the field's first letter where it joins the prefix: prefix "geo" with field
  // "latitude" gives "geoLatitude".
  name[prefix.size()] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[prefix.size()])));
  return name;
}

}  // namespace fields

DecodingError DecodingError::keyNotFound(std::string key) {
  std::string description = "No value associated with key \"" + key + "\".";
  return {Kind::keyNotFound, std::move(key), std::move(description)};
}

DecodingError DecodingError::typeMismatch(std::string key, std::string_view expected) {
  std::string description = "Expected " + std::string(expected);
  // An empty key ends the message after the type, as in "Expected an object."
  description += key.empty() ? std::string(".") : " under key \"" + key + "\".";
  return {Kind::typeMismatch, std::move(key), std::move(description)};
}

DecodingError DecodingError::dataCorrupted(std::string description) {
  return {Kind::dataCorrupted, {}, std::move(description)};
}

}  // namespace pellam
