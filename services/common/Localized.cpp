#include "services/common/Localized.h"

#include <cctype>

#include "platform/foundation/SystemInfo.h"

namespace plexa {

std::string currentLanguageCode()
{
    const auto languages = platform::SystemInfo::preferredLanguages();
    if (languages.empty())
        return {};
    // The language component of an identifier such as "zh-Hans-CN" or "pt_BR".
    const std::string& identifier = languages.front();
    std::string code = identifier.substr(0, identifier.find_first_of("-_.@"));
    for (char& c : code) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return code;
}

} // namespace plexa
