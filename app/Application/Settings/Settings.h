#pragma once
// The user's stored preferences. Today one: whether a detected tag makes the
// device vibrate, kept in the standard user defaults.

namespace halvane {

class Settings {
 public:
  static constexpr const char* vibrationKey = "settings_vibration";

  // The one instance, made on first use and kept for the process.
  static Settings& shared();

  // The stored Boolean; true when absent or stored with another type.
  bool vibration() const;
  // Stores the value and writes the user defaults at once.
  void setVibration(bool vibration);

 private:
  Settings() = default;
};

}  // namespace halvane
