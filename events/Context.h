#pragma once
// The context an event carries: the application, the device, the operating
// system, the network and the location of the moment.
//
// Each record is read from the current state of the device by its provider
// (`current()`, `last()`) or decoded from JSON; its fields cannot be set from
// outside, apart from the network's. A record encodes as a JSON object whose
// keys are its field names; the event's flat form puts a prefix before each
// capitalised field name ("module" + "Name" = "moduleName"). Optional fields
// are written only when present and read as absent when missing or null.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "events/DecodingError.h"

namespace platform {
class Reachability;
}

namespace pellam {

// User-defaults key of the installation identifier.
inline constexpr std::string_view kModuleInstallationIdentiferKey = "PellamInstallationId";

class Module {
 public:
  // This installation of the application. The installation identifier is
  // made on first use and kept in the user defaults.
  static Module current();

  const std::string& name() const { return name_; }
  const std::string& versionName() const { return versionName_; }
  std::uint64_t versionCode() const { return versionCode_; }
  const std::string& installId() const { return installId_; }

  void write(nlohmann::json& object, std::string_view prefix = {}) const;
  static std::expected<Module, DecodingError> read(const nlohmann::json& object, std::string_view prefix = {});

  friend bool operator==(const Module&, const Module&) = default;

 private:
  Module() = default;
  std::string name_;
  std::string versionName_;
  std::uint64_t versionCode_ = 0;
  std::string installId_;
};

class Device {
 public:
  // This device; its identifier is kept in the keychain and survives
  // reinstallation.
  static Device current();

  const std::string& id() const { return id_; }
  const std::string& manufacturer() const { return manufacturer_; }
  const std::string& model() const { return model_; }

  void write(nlohmann::json& object, std::string_view prefix = {}) const;
  static std::expected<Device, DecodingError> read(const nlohmann::json& object, std::string_view prefix = {});

  friend bool operator==(const Device&, const Device&) = default;

 private:
  Device() = default;
  std::string id_;
  std::string manufacturer_;
  std::string model_;
};

class Os {
 public:
  static Os current();

  const std::string& name() const { return name_; }
  const std::string& version() const { return version_; }

  void write(nlohmann::json& object, std::string_view prefix = {}) const;
  static std::expected<Os, DecodingError> read(const nlohmann::json& object, std::string_view prefix = {});

  friend bool operator==(const Os&, const Os&) = default;

 private:
  Os() = default;
  std::string name_;
  std::string version_;
};

// The event collector's network record.
class Network {
 public:
  // From the request queue's reachability monitor and the radios.
  static Network current();
  // The same from the given monitor (none: no monitor).
  static Network current(const platform::Reachability* monitor);

  const std::string& type() const { return type_; }
  void setType(std::string type) { type_ = std::move(type); }
  const std::optional<std::string>& isp() const { return isp_; }
  void setIsp(std::optional<std::string> isp) { isp_ = std::move(isp); }
  const std::optional<std::string>& extraInfo() const { return extraInfo_; }
  void setExtraInfo(std::optional<std::string> extraInfo) { extraInfo_ = std::move(extraInfo); }
  std::optional<bool> availability() const { return availability_; }
  void setAvailability(std::optional<bool> availability) { availability_ = availability; }

  void write(nlohmann::json& object, std::string_view prefix = {}) const;
  static std::expected<Network, DecodingError> read(const nlohmann::json& object, std::string_view prefix = {});

  friend bool operator==(const Network&, const Network&) = default;

 private:
  explicit Network(std::string type) : type_(std::move(type)) {}
  std::string type_;
  std::optional<std::string> isp_;
  std::optional<std::string> extraInfo_;
  std::optional<bool> availability_;
};

class Location {
 public:
  // The location manager's last known location, with provider "N/A"; none
  // when it has none. Asks for no permission and starts no update.
  static std::optional<Location> last();

  std::optional<double> latitude() const { return latitude_; }
  std::optional<double> longitude() const { return longitude_; }
  std::optional<double> altitude() const { return altitude_; }
  std::optional<double> horizontalAccuracy() const { return horizontalAccuracy_; }
  std::optional<double> verticalAccuracy() const { return verticalAccuracy_; }
  const std::optional<std::string>& provider() const { return provider_; }

  void write(nlohmann::json& object, std::string_view prefix = {}) const;
  static std::expected<Location, DecodingError> read(const nlohmann::json& object, std::string_view prefix = {});

  friend bool operator==(const Location&, const Location&) = default;

 private:
  Location() = default;
  std::optional<double> latitude_;
  std::optional<double> longitude_;
  std::optional<double> altitude_;
  std::optional<double> horizontalAccuracy_;
  std::optional<double> verticalAccuracy_;
  std::optional<std::string> provider_;
};

}  // namespace pellam
