#pragma once
// The settings screen's decisions as plain functions: the sections it
// shows, the debugging section, and what a switch or a selected row does.

#include "Application/Settings/SettingItem.h"

#include <string_view>
#include <vector>

namespace halvane {

inline constexpr std::string_view kVibrationSettingId = "settings_vibration";
inline constexpr std::string_view kTutorialSettingId = "SETTINGS_TUTORIAL_TITLE";
inline constexpr std::string_view kAboutSettingId = "SETTINGS_ABOUT_TITLE";
inline constexpr std::string_view kDebugActivateId = "DEBUG_ACTIVATE";
inline constexpr std::string_view kDebugSendId = "DEBUG_SEND";
// The debugging section's header, shown untranslated.
inline constexpr std::string_view kDebuggingHeader = "Debugging";

// General (the vibration switch in state `vibration`) and Support (the
// tutorial and about rows), texts localized.
std::vector<SettingSection> generalAndSupportSections(bool vibration);
// Debugging: the file-logging switch in state `writeToFile` and the
// "Report" row.
SettingSection debuggingSection(bool writeToFile);
bool hasDebuggingSection(const std::vector<SettingSection>& sections);

// What flipping the switch of a row changes.
enum class SwitchEffect { vibration, fileLogging, nothing };
SwitchEffect switchEffect(const SettingItem& item);

// What selecting a row does.
enum class RowSelection { performSegue, shareLog, nothing };
RowSelection rowSelection(const SettingItem& item);

}  // namespace halvane
