/*
 * Holds the current locale identifier and preferred languages in one mutex-guarded state, built on
 * first use from LANG, and posts currentLocaleDidChangeNotification after each change.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/NotificationCenter.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// "fr_FR.UTF-8" -> "fr_FR"; nothing for "C", "POSIX" or an empty value.
std::string identifierFromEnvironment() {
  const char* lang = std::getenv("LANG");
  std::string text = lang != nullptr ? lang : "";
  // Cuts at the first '.' or '@': "fr_FR.UTF-8" and "fr_FR@euro" both give "fr_FR".
  text = text.substr(0, text.find_first_of(".@"));
  // An unset LANG, a value under two characters like "C", or one not starting with a letter falls
  // back to "en_US".
  if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text[0])) || text == "POSIX") return "en_US";
  return text;
}

// Cuts at the first '_' or '-': "pt-BR" gives "pt", and "en" stays whole.
std::string languageOf(const std::string& identifier) { return identifier.substr(0, identifier.find_first_of("_-")); }

struct State {
  std::mutex mutex;
  std::string identifier = identifierFromEnvironment();
  // Members are set in declaration order, so identifier is ready before languages reads it.
  std::vector<std::string> languages{languageOf(identifier)};
};

State& state() {
  static State s;
  return s;
}

}  // namespace

std::string Locale::currentIdentifier() {
  std::lock_guard lock(state().mutex);
  return state().identifier;
}

std::string Locale::currentLanguageCode() { return languageOf(currentIdentifier()); }

std::vector<std::string> Locale::preferredLanguages() {
  std::lock_guard lock(state().mutex);
  return state().languages;
}

void Locale::setCurrent(std::string identifier) {
  {
    std::lock_guard lock(state().mutex);
    state().identifier = std::move(identifier);
  }
  // The post comes after the lock is released, so observers can call currentIdentifier without
  // deadlocking on this mutex.
  NotificationCenter::defaultCenter().post(currentLocaleDidChangeNotification);
}

void Locale::setPreferredLanguages(std::vector<std::string> languages) {
  {
    std::lock_guard lock(state().mutex);
    state().languages = std::move(languages);
  }
  NotificationCenter::defaultCenter().post(currentLocaleDidChangeNotification);
}

}  // namespace platform
