#pragma once
// The user's current locale and preferred languages. Both are settable (the
// settings screen, tests); a change posts currentLocaleDidChangeNotification
// on the default notification centre.

#include <string>
#include <vector>

namespace platform {

class Locale {
 public:
  static constexpr const char* currentLocaleDidChangeNotification = "NSCurrentLocaleDidChangeNotification";

  // Like "en_US"; at start taken from LANG when it names a language, else "en_US".
  static std::string currentIdentifier();
  // The language part of the current identifier ("en").
  static std::string currentLanguageCode();
  // Most preferred first, like {"fr", "en"}; at start the current language.
  static std::vector<std::string> preferredLanguages();

  static void setCurrent(std::string identifier);
  static void setPreferredLanguages(std::vector<std::string> languages);
};

}  // namespace platform
