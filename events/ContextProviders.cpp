// The current values of the context records, read afresh from the device on
// every call.

#include "events/Context.h"

#include <charconv>

#include "events/Keychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemInfo.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationManager.h"
#include "platform/location/NetworkInfo.h"
#include "platform/net/Reachability.h"
#include "requestqueue/Dossel.h"

namespace pellam {
namespace {

constexpr auto kDeviceIdentifierAccessibility = platform::Accessibility::alwaysThisDeviceOnly;

// A whole decimal number; anything else (dots, signs, empty text) gives 0.
std::uint64_t buildNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end ? value : 0;
}

// The radio generation of a cellular technology; none for newer ones.
std::optional<std::string> radioGeneration(std::optional<platform::RadioAccessTechnology> technology) {
  using enum platform::RadioAccessTechnology;
  if (!technology) return std::nullopt;
  switch (*technology) {
    case gprs:
    case edge:
    case cdma1x:
      return "2G";
    case wcdma:
    case hsdpa:
    case hsupa:
    case cdmaEVDORev0:
    case cdmaEVDORevA:
    case cdmaEVDORevB:
    case eHRPD:
      return "3G";
    case lte:
      return "LTE";
    case nrNSA:
    case nr:
      break;
  }
  return std::nullopt;
}

// The "SSID" of the first interface that has a current network.
std::optional<std::string> wifiNetworkName() {
  const auto interfaces = platform::WiFi::supportedInterfaces();
  if (!interfaces) return std::nullopt;
  for (const auto& interface : *interfaces) {
    const auto info = platform::WiFi::currentNetworkInfo(interface);
    if (!info) continue;
    const auto ssid = info->find("SSID");
    if (ssid == info->end()) return std::nullopt;
    return ssid->second;
  }
  return std::nullopt;
}

}  // namespace

Module Module::current() {
  const auto defaults = platform::UserDefaults::standard();
  const std::string installId =
      defaults->string(kModuleInstallationIdentiferKey).value_or(platform::UUID().uuidString());
  defaults->setString(kModuleInstallationIdentiferKey, installId);
  (void)defaults->synchronize();  // a failed write is retried with the next event

  const auto bundle = platform::Bundle::main();
  Module module;
  module.name_ = "rq:application#IOS:" + bundle->bundleIdentifier().value_or("");
  module.versionName_ = bundle->shortVersion().value_or("N/A");
  module.versionCode_ = buildNumber(bundle->build().value_or("0"));
  module.installId_ = installId;
  return module;
}

Device Device::current() {
  const std::string candidate = platform::UUID().uuidString();
  auto& shared = sharedKeychain();
  auto standard = standardKeychain();

  Device device;
  device.manufacturer_ = "Apple";
  device.model_ = platform::SystemInfo::hardwareModel();
  device.id_ = candidate;
  // Read, or made and kept, in one transaction with every other caller. A
  // store that could not be read may hold the identifier: the event then
  // goes with an identifier of its own, kept nowhere, as when none can be
  // kept, and nothing is written over the stored one.
  const platform::Keychain* stores[] = {&shared, &standard};
  if (auto id = platform::Keychain::findOrAdd(stores, kUniversalDeviceIdentifier, candidate,
                                              kDeviceIdentifierAccessibility))
    device.id_ = std::move(*id);
  return device;
}

Os Os::current() {
  Os os;
  os.name_ = "ios";
  os.version_ = platform::SystemInfo::systemVersion();
  return os;
}

Network Network::current() { return current(dossel::Dossel::default_()->reachabilityManager()); }

Network Network::current(const platform::Reachability* monitor) {
  using Status = platform::ReachabilityStatus;
  const auto status = monitor ? monitor->status() : Status::unknown;
  Network network("unknown");
  switch (status) {
    case Status::unknown:
      break;
    case Status::notReachable:
      network.type_ = "none";
      break;
    case Status::reachableViaCellular:
      network.type_ = "cellular";
      network.isp_ = platform::Telephony::carrierName();
      break;
    case Status::reachableViaEthernetOrWiFi:
      network.type_ = "ethernetOrWiFi";
      network.isp_ = wifiNetworkName();
      break;
  }
  network.extraInfo_ = radioGeneration(platform::Telephony::currentRadioAccessTechnology());
  if (monitor) network.availability_ = monitor->isReachable();
  return network;
}

std::optional<Location> Location::last() {
  const auto fix = platform::LocationManager().location();
  if (!fix) return std::nullopt;
  Location location;
  location.latitude_ = fix->coordinate.latitude;
  location.longitude_ = fix->coordinate.longitude;
  location.altitude_ = fix->altitude;
  location.horizontalAccuracy_ = fix->horizontalAccuracy;
  location.verticalAccuracy_ = fix->verticalAccuracy;
  location.provider_ = "N/A";
  return location;
}

}  // namespace pellam
