/*
 * Answers from uname and the locale environment variables. preferredLanguages gathers tags through
 * addLanguage, which turns a locale name into a tag with languageTag and keeps only the first of
 * any repeats, so the list keeps the order the variables give.
 */
#include "platform/foundation/SystemInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/utsname.h>

namespace platform::SystemInfo {

namespace {

// "fr_CA.UTF-8@euro" -> "fr-CA"; nothing for the C locale.
std::string languageTag(std::string_view locale) {
  // Cutting at the first '.' or '@' drops the codeset and the modifier; with neither present, npos
  // keeps the whole text.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string tag(locale);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

void addLanguage(std::vector<std::string>& languages, std::string_view locale) {
  std::string tag = languageTag(locale);
  if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
    languages.push_back(std::move(tag));
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

std::string hardwareModel() {
  utsname name{};
  return ::uname(&name) == 0 ? name.machine : "unknown";
}

std::string systemVersion() {
  utsname name{};
  return ::uname(&name) == 0 ? name.release : "unknown";
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> languages;
  std::string_view list = environment("LANGUAGE");
  while (!list.empty()) {
    std::size_t colon = list.find(':');
    addLanguage(languages, list.substr(0, colon));
    // Empty entries, as in "fr::de", give no tag and are skipped.
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (std::string_view locale = environment(name); !locale.empty()) {
      addLanguage(languages, locale);
      // The search stops at the first variable that is set, even one naming no language: with
      // LC_ALL=C, LANG is never read.
      break;
    }
  }
  if (languages.empty()) languages.push_back("en");
  return languages;
}

}  // namespace platform::SystemInfo
