#pragma once
// Why a JSON object could not be read as an event or a context record.

#include <string>
#include <string_view>

namespace pellam {

struct DecodingError {
  enum class Kind {
    keyNotFound,    // a required key is missing
    typeMismatch,   // a value is of another JSON type or out of range
    dataCorrupted,  // the text is not JSON, or not an object
  };

  Kind kind;
  std::string key;          // the key concerned; empty for the whole value
  std::string description;  // what went wrong, for people

  static DecodingError keyNotFound(std::string key);
  static DecodingError typeMismatch(std::string key, std::string_view expected);
  static DecodingError dataCorrupted(std::string description);

  friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

}  // namespace pellam
