#pragma once
// What the radios say about the networks around: the cellular carrier and
// radio technology, and the Wi-Fi network each interface is joined to.
//
// There is no cellular modem or Wi-Fi query here: these report nothing until
// a test (or the program's settings) sets what they report. Thread-safe.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class RadioAccessTechnology {
  gprs,
  edge,
  cdma1x,
  wcdma,
  hsdpa,
  hsupa,
  cdmaEVDORev0,
  cdmaEVDORevA,
  cdmaEVDORevB,
  eHRPD,
  lte,
  nrNSA,
  nr,
};

namespace Telephony {

// The subscriber's cellular provider's name; none without a provider or name.
std::optional<std::string> carrierName();
std::optional<RadioAccessTechnology> currentRadioAccessTechnology();

void setCarrierName(std::optional<std::string> name);
void setCurrentRadioAccessTechnology(std::optional<RadioAccessTechnology> technology);

}  // namespace Telephony

namespace WiFi {

// Information about an interface's current network, such as its "SSID".
using NetworkInfo = std::map<std::string, std::string>;

struct Interface {
  std::string name;
  std::optional<NetworkInfo> currentNetwork;  // none when not joined
};

// The Wi-Fi interfaces in order; none reported means the list is unavailable.
std::optional<std::vector<std::string>> supportedInterfaces();
// The current network of the named interface; none when it has none.
std::optional<NetworkInfo> currentNetworkInfo(const std::string& interface);

void setInterfaces(std::optional<std::vector<Interface>> interfaces);

}  // namespace WiFi

}  // namespace platform
