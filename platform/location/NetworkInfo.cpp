/*
 * Keeps what the Telephony and WiFi functions report in one function-local static guarded by a
 * single mutex. Setters replace a value whole and getters return copies, so callers never hold
 * references into the shared state. Each value stays empty until it is set, and the getters report
 * none until then.
 */
#include "platform/location/NetworkInfo.h"

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

struct Radios {
  std::mutex mutex;
  std::optional<std::string> carrierName;
  std::optional<RadioAccessTechnology> technology;
  std::optional<std::vector<WiFi::Interface>> interfaces;
};

Radios& radios() {
  static Radios state;
  return state;
}

}  // namespace

namespace Telephony {

std::optional<std::string> carrierName() {
  std::lock_guard lock(radios().mutex);
  return radios().carrierName;
}

std::optional<RadioAccessTechnology> currentRadioAccessTechnology() {
  std::lock_guard lock(radios().mutex);
  return radios().technology;
}

void setCarrierName(std::optional<std::string> name) {
  std::lock_guard lock(radios().mutex);
  radios().carrierName = std::move(name);
}

void setCurrentRadioAccessTechnology(std::optional<RadioAccessTechnology> technology) {
  std::lock_guard lock(radios().mutex);
  radios().technology = technology;
}

}  // namespace Telephony

namespace WiFi {

std::optional<std::vector<std::string>> supportedInterfaces() {
  std::lock_guard lock(radios().mutex);
  if (!radios().interfaces) return std::nullopt;
  std::vector<std::string> names;
  // Names come in the stored order of the interfaces.
  for (const auto& interface : *radios().interfaces) names.push_back(interface.name);
  return names;
}

std::optional<NetworkInfo> currentNetworkInfo(const std::string& interface) {
  std::lock_guard lock(radios().mutex);
  if (!radios().interfaces) return std::nullopt;
  auto& list = *radios().interfaces;
  // With duplicate names the first match wins; an unknown name, a missing list or an interface
  // with no current network all give none.
  auto found = std::ranges::find(list, interface, &Interface::name);
  if (found == list.end()) return std::nullopt;
  return found->currentNetwork;
}

void setInterfaces(std::optional<std::vector<Interface>> interfaces) {
  std::lock_guard lock(radios().mutex);
  radios().interfaces = std::move(interfaces);
}

}  // namespace WiFi

}  // namespace platform
