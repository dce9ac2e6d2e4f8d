#pragma once
// One usage event with the context it happened in, and its JSON form: one
// flat object in which the context records are spread into prefixed keys
// ("moduleName", "deviceId", "geoLatitude", "networkType"...).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "events/Context.h"
#include "events/DecodingError.h"
#include "events/EventType.h"

namespace pellam {

class Event {
 public:
  // A fresh upper-case UUID as its id; the current time, in milliseconds
  // since 1970, as its timestamp (0 for a clock set before 1970).
  Event(EventType type, Module module, Device device, Os os, Network network, std::optional<Location> location);

  // The flat JSON object; absent values are left out, never null.
  nlohmann::json toJSON() const;
  // The JSON text; fails when a value cannot be written as JSON (a position
  // that is not a finite number).
  std::expected<std::string, std::string> encode() const;

  // A decoded event always has a location, whose values are absent where
  // their keys are missing.
  static std::expected<Event, DecodingError> fromJSON(const nlohmann::json& object);
  static std::expected<Event, DecodingError> decode(std::string_view text);

  friend bool operator==(const Event&, const Event&) = default;

 private:
  Event(std::string id, EventType type, std::uint64_t timestamp, Module module, Device device, Os os,
        Network network, std::optional<Location> location);

  std::string id_;
  EventType type_;
  std::uint64_t timestamp_;
  Module module_;
  Device device_;
  Os os_;
  Network network_;
  std::optional<Location> location_;
};

}  // namespace pellam
