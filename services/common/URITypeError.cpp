/*
 * Renders each URITypeError case as stable text: description visits the held case with
 * URITypeErrorDescription, which names the case and quotes its strings with quotedText, so a quote
 * inside a value cannot end it early.
 */
#include "services/common/URITypeError.h"

namespace plexa {

namespace {

// The text between double quotes, with quotes and backslashes escaped.
std::string quotedText(const std::string& text)
{
    std::string out = "\"";
    // Each quote or backslash gets one backslash before it: the host a"b gives
    // hostNotCompatible(host: "a\"b").
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct URITypeErrorDescription {
    std::string operator()(const URITypeError::HostNotCompatible& value) const
    {
        return "hostNotCompatible(host: " + quotedText(value.host) + ")";
    }
    std::string operator()(const URITypeError::MissingParameter& value) const
    {
        return "missingParameter(parameter: " + quotedText(value.parameter) + ")";
    }
    std::string operator()(const URITypeError::EmptyParameter& value) const
    {
        return "emptyParameter(parameter: " + quotedText(value.parameter) + ")";
    }
    std::string operator()(const URITypeError::InvalidParameter& value) const
    {
        return "invalidParameter(parameter: " + quotedText(value.parameter) +
               ", description: " + quotedText(value.description) + ")";
    }
    // Wrong carries no fields, so its text is the bare case name.
    std::string operator()(const URITypeError::Wrong&) const { return "wrong"; }
};

} // namespace

std::string URITypeError::description() const { return std::visit(URITypeErrorDescription{}, case_); }

} // namespace plexa
