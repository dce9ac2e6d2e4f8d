#pragma once
// The one reader of JSON text that the program did not build itself in this
// run: servers' answers, its own files (settings, stored records), resources
// and command-line arguments.
//
// nlohmann::json copies, compares and prints values by recursion, and so do
// the program's own walks over them, so a value nested a hundred thousand
// levels deep (a few hundred KB of brackets) exhausts the stack wherever it
// goes. Such a text is refused while it is read, before any value is built,
// as text that is not JSON is.

#include <cstddef>
#include <expected>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Far deeper than any value the program writes to its files or takes from
// an argument: what it keeps from answers (at most as deep as an answer may
// be) sits a few levels down in them.
inline constexpr std::size_t kMaxStoredJSONDepth = 512;

enum class JSONRefusal {
  notJSON,
  tooDeep,  // more arrays and objects within each other than allowed
};

// The JSON value of `text`, or why it is refused. The whole text is read: a
// value followed by anything but white space is no JSON, a NUL byte included. `maxDepth` counts arrays
// and objects within each other: 1 for {"a": 1}, 2 for {"a": [1]}.
std::expected<nlohmann::json, JSONRefusal> parseBoundedJSON(std::string_view text,
                                                            std::size_t maxDepth = kMaxStoredJSONDepth);
// The same, telling in `exact` whether the value, written out again, says all
// that the text said: false when an object names a key twice (the value holds
// the last one alone), or a number is not the value of the double read for it
// (an integer past 64 bits, more digits than a double keeps, a fraction too
// small for one). A file rewritten from such a value would lose the rest.
std::expected<nlohmann::json, JSONRefusal> parseBoundedJSON(std::string_view text, std::size_t maxDepth, bool& exact);

}  // namespace platform
