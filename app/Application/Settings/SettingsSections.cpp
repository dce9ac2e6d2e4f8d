/*
 * Describes the settings sections as plain data and maps each row to what its switch or its
 * selection does, keyed by the row's identifier. The view controller calls these functions and
 * acts on the enums they return. A new row with a behaviour therefore needs its identifier handled
 * here and its case handled there.
 */
#include "Application/Settings/SettingsSections.h"

#include "modules/common/ErrorTexts.h"

#include <algorithm>

namespace halvane {

std::vector<SettingSection> generalAndSupportSections(bool vibration) {
  // Title and summary are localization keys, but the identifier stays raw. The cell's
  // accessibility identifier is therefore the key itself.
  auto row = [](std::string_view identifier, std::string_view title, std::string_view summary, std::optional<bool> checked,
                std::optional<std::string> destination) {
    return std::make_shared<SettingItem>(std::string(identifier), localized(title), localized(summary), checked,
                                         std::move(destination));
  };
  return {
      {localized("SETTINGS_CATEGORY_GENERAL"),
       {row(kVibrationSettingId, "SETTINGS_VIBRATION_TITLE", "SETTINGS_VIBRATION_SUMMARY", vibration, std::nullopt)}},
      {localized("SETTINGS_CATEGORY_SUPPORT"),
       {row(kTutorialSettingId, "SETTINGS_TUTORIAL_TITLE", "SETTINGS_TUTORIAL_SUMMARY", std::nullopt, "TutorialSegue"),
        row(kAboutSettingId, "SETTINGS_ABOUT_TITLE", "SETTINGS_ABOUT_SUMMARY", std::nullopt, "AboutSegue")}},
  };
}

SettingSection debuggingSection(bool writeToFile) {
  // These texts are not localized. Report has neither a checked value nor a destination, so it
  // reaches shareLog only through its identifier.
  return {std::string(kDebuggingHeader),
          {std::make_shared<SettingItem>(std::string(kDebugActivateId), "Debug", "Activate debugging mode", writeToFile),
           std::make_shared<SettingItem>(std::string(kDebugSendId), "Report", "Send report")}};
}

bool hasDebuggingSection(const std::vector<SettingSection>& sections) {
  // Finds the section by its Debug row's identifier, not by its header. Null items are skipped.
  return std::ranges::any_of(sections, [](const SettingSection& section) {
    return std::ranges::any_of(section.items, [](const auto& item) { return item && item->identifier == kDebugActivateId; });
  });
}

SwitchEffect switchEffect(const SettingItem& item) {
  if (item.identifier == kVibrationSettingId) return SwitchEffect::vibration;
  if (item.identifier == kDebugActivateId) return SwitchEffect::fileLogging;
  return SwitchEffect::nothing;
}

RowSelection rowSelection(const SettingItem& item) {
  // The destination is tested first, so a row that has a destination and also the Report
  // identifier would segue.
  if (item.destination) return RowSelection::performSegue;
  if (item.identifier == kDebugSendId) return RowSelection::shareLog;
  return RowSelection::nothing;
}

}  // namespace halvane
