/*
 * Checks what Network::current reports from stubbed platform state: link type, provider and
 * availability from a reachability monitor, and the radio generation from telephony. Each test
 * sets process-wide overrides on Reachability, Telephony and WiFi, and the fixture clears them
 * afterwards so tests don't see each other's values.
 */
#include <gtest/gtest.h>

#include "events/Context.h"
#include "platform/location/NetworkInfo.h"
#include "platform/net/Reachability.h"

namespace pellam {
namespace {

using platform::RadioAccessTechnology;
using platform::ReachabilityStatus;

class NetworkContextTest : public ::testing::Test {
 protected:
  // Resets every override a test here may set back to none, whether or not that test set it.
  ~NetworkContextTest() override {
    platform::Reachability::setOverride(std::nullopt);
    platform::Telephony::setCarrierName(std::nullopt);
    platform::Telephony::setCurrentRadioAccessTechnology(std::nullopt);
    platform::WiFi::setInterfaces(std::nullopt);
  }
};

TEST_F(NetworkContextTest, TypeProviderAndAvailabilityFollowTheMonitor) {
  platform::Telephony::setCarrierName("Carrier");
  platform::Telephony::setCurrentRadioAccessTechnology(RadioAccessTechnology::lte);
  // en0 carries no info and is passed over, so the provider is en1's "Office", not en2's "Other".
  const std::vector<platform::WiFi::Interface> office = {{"en0", std::nullopt}, {"en1", {{{"SSID", "Office"}}}},
                                                         {"en2", {{{"SSID", "Other"}}}}};
  // en0 has info but no SSID, and the expected provider is none even though en1 has an SSID.
  const std::vector<platform::WiFi::Interface> withheld = {{"en0", {{{"BSSID", "00:11"}}}}, {"en1", {{{"SSID", "Late"}}}}};

  struct Case {
    const char* name;
    std::optional<ReachabilityStatus> status;  // none: no monitor
    std::optional<std::vector<platform::WiFi::Interface>> interfaces;
    std::string type;
    std::optional<std::string> isp;
    std::optional<bool> availability;
  };
  // Availability is none only without a monitor; an undetermined status counts as unavailable,
  // like an unreachable one.
  const Case cases[] = {
      {"no monitor", std::nullopt, office, "unknown", std::nullopt, std::nullopt},
      {"not yet determined", ReachabilityStatus::unknown, office, "unknown", std::nullopt, false},
      {"not reachable", ReachabilityStatus::notReachable, office, "none", std::nullopt, false},
      {"cellular", ReachabilityStatus::reachableViaCellular, office, "cellular", "Carrier", true},
      {"Wi-Fi", ReachabilityStatus::reachableViaEthernetOrWiFi, office, "ethernetOrWiFi", "Office", true},
      {"Wi-Fi name withheld", ReachabilityStatus::reachableViaEthernetOrWiFi, withheld, "ethernetOrWiFi",
       std::nullopt, true},
      {"no Wi-Fi interfaces", ReachabilityStatus::reachableViaEthernetOrWiFi, std::nullopt, "ethernetOrWiFi",
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::WiFi::setInterfaces(c.interfaces);
    // Left empty in the "no monitor" case, so Network::current gets a null pointer there.
    std::optional<platform::Reachability> monitor;
    if (c.status) {
      platform::Reachability::setOverride(c.status);
      monitor.emplace("example.com");
    }
    const auto network = Network::current(monitor ? &*monitor : nullptr);
    EXPECT_EQ(network.type(), c.type);
    EXPECT_EQ(network.isp(), c.isp);
    EXPECT_EQ(network.availability(), c.availability);
    // The LTE radio set at the top holds for every case, so extra info stays "LTE" even for Wi-Fi
    // or no link.
    EXPECT_EQ(network.extraInfo(), "LTE") << "the cellular radio whatever the link";
  }
}

TEST_F(NetworkContextTest, ExtraInfoNamesTheRadioGeneration) {
  // Several technologies share a generation; nr and an absent technology both give no extra info.
  const std::pair<std::optional<RadioAccessTechnology>, std::optional<std::string>> cases[] = {
      {RadioAccessTechnology::gprs, "2G"},          {RadioAccessTechnology::edge, "2G"},
      {RadioAccessTechnology::cdma1x, "2G"},        {RadioAccessTechnology::wcdma, "3G"},
      {RadioAccessTechnology::hsdpa, "3G"},         {RadioAccessTechnology::hsupa, "3G"},
      {RadioAccessTechnology::cdmaEVDORev0, "3G"},  {RadioAccessTechnology::cdmaEVDORevA, "3G"},
      {RadioAccessTechnology::cdmaEVDORevB, "3G"},  {RadioAccessTechnology::eHRPD, "3G"},
      {RadioAccessTechnology::lte, "LTE"},          {RadioAccessTechnology::nr, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  // No monitor is passed, so only the radio technology changes between iterations.
  for (const auto& [technology, generation] : cases) {
    platform::Telephony::setCurrentRadioAccessTechnology(technology);
    EXPECT_EQ(Network::current(nullptr).extraInfo(), generation);
  }
}

}  // namespace
}  // namespace pellam
