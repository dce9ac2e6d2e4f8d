/*
 * Builds events stamped with a fresh id and the current time, and maps them to and from one flat
 * JSON object. toJSON writes id, @type and timestamp, then each context record under its prefix,
 * then the type's payload keys. fromJSON reverses this. It reads id and @type first and picks the
 * type by matching its name in EventType::allCases. The payload and timestamp come from one
 * reader, then each record from its own reader over the same object, and the first error stops it.
 * encode refuses non-finite location values before dumping, and turns dump exceptions into an
 * error string.
 */
#include "events/Event.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "events/JSONFields.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/UUID.h"

namespace pellam {
namespace {

std::uint64_t millisecondsSince1970() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(now).count();
  const double milliseconds = std::round(seconds * 1000);  // halves away from zero
  // A clock before 1970 gives a value below zero, and converting such a double to an unsigned
  // integer is undefined, so it is mapped to 0 first.
  return milliseconds > 0 ? static_cast<std::uint64_t>(milliseconds) : 0;
}

// Absent values pass; only a present NaN or infinity fails.
bool isFiniteOrAbsent(std::optional<double> value) { return !value || std::isfinite(*value); }

// The payload of each event type under its keys.
struct PayloadWriter {
  nlohmann::json& object;
  void operator()(const EventType::Vxcode& type) const { object["vxcode"] = type.code; }
  void operator()(const EventType::ElementClicked& type) const {
    object["elementId"] = type.id;
    object["elementAction"] = type.action;
    if (type.vxcode) object["vxcode"] = *type.vxcode;
  }
  void operator()(const EventType::ModuleLaunched&) const {}
};

// The visited alternative only selects which keys to read; its contents, the empty placeholders
// from allCases, are ignored.
struct PayloadReader {
  fields::Reader& in;
  EventType operator()(const EventType::Vxcode&) const { return EventType::vxcode(in.required<std::string>("vxcode")); }
  EventType operator()(const EventType::ElementClicked&) const {
    // These are read into locals so the keys are read in a fixed order, since function arguments
    // are evaluated in an unspecified order.
    auto id = in.required<std::string>("elementId");
    auto action = in.required<std::string>("elementAction");
    return EventType::elementClicked(std::move(id), std::move(action), in.optional<std::string>("vxcode"));
  }
  EventType operator()(const EventType::ModuleLaunched&) const { return EventType::moduleLaunched(); }
};

}  // namespace

Event::Event(EventType type, Module module, Device device, Os os, Network network, std::optional<Location> location)
    : Event(platform::UUID().uuidString(), std::move(type), millisecondsSince1970(), std::move(module),
            std::move(device), std::move(os), std::move(network), std::move(location)) {}

Event::Event(std::string id, EventType type, std::uint64_t timestamp, Module module, Device device, Os os,
             Network network, std::optional<Location> location)
    : id_(std::move(id)),
      type_(std::move(type)),
      timestamp_(timestamp),
      module_(std::move(module)),
      device_(std::move(device)),
      os_(std::move(os)),
      network_(std::move(network)),
      location_(std::move(location)) {}

nlohmann::json Event::toJSON() const {
  nlohmann::json object = nlohmann::json::object();
  object["id"] = id_;
  object["@type"] = type_.typeName();
  object["timestamp"] = timestamp_;
  module_.write(object, "module");
  device_.write(object, "device");
  if (location_) location_->write(object, "geo");
  os_.write(object, "os");
  network_.write(object, "network");
  std::visit(PayloadWriter{object}, type_.value());
  return object;
}

std::expected<std::string, std::string> Event::encode() const {
  // nlohmann::json writes a non-finite double as null, which would read back as absent, so such
  // values are refused here instead.
  if (location_ && !(isFiniteOrAbsent(location_->latitude()) && isFiniteOrAbsent(location_->longitude()) &&
                     isFiniteOrAbsent(location_->altitude()) && isFiniteOrAbsent(location_->horizontalAccuracy()) &&
                     isFiniteOrAbsent(location_->verticalAccuracy())))
    return std::unexpected("A location value is not a finite number.");
  try {
    return toJSON().dump();
  } catch (const nlohmann::json::exception& error) {  // text that is not UTF-8
    return std::unexpected(error.what());
  }
}

std::expected<Event, DecodingError> Event::fromJSON(const nlohmann::json& object) {
  fields::Reader in(object, {});
  auto id = in.required<std::string>("id");
  const auto typeName = in.required<std::string>("@type");
  // This stops before matching, so a missing or mistyped @type reports the reader's error rather
  // than an unknown type.
  if (in.error()) return std::unexpected(*in.error());

  const auto& cases = EventType::allCases();
  const auto match = std::ranges::find(cases, typeName, &EventType::typeName);
  if (match == cases.end())
    return std::unexpected(DecodingError{DecodingError::Kind::keyNotFound, "@type", "Could not find compatible type event"});
  // Payload reads share the reader, so their failures are reported by the check after the
  // timestamp read.
  auto type = std::visit(PayloadReader{in}, match->value());
  const auto timestamp = in.required<std::uint64_t>("timestamp");
  if (in.error()) return std::unexpected(*in.error());

  // Records are read in this order, and the first that fails decides the error.
  auto module = Module::read(object, "module");
  if (!module) return std::unexpected(module.error());
  auto device = Device::read(object, "device");
  if (!device) return std::unexpected(device.error());
  auto os = Os::read(object, "os");
  if (!os) return std::unexpected(os.error());
  auto network = Network::read(object, "network");
  if (!network) return std::unexpected(network.error());
  auto location = Location::read(object, "geo");
  if (!location) return std::unexpected(location.error());
  return Event(std::move(id), std::move(type), timestamp, std::move(*module), std::move(*device), std::move(*os),
               std::move(*network), std::move(*location));
}

std::expected<Event, DecodingError> Event::decode(std::string_view text) {
  const auto object = platform::parseBoundedJSON(text);
  if (!object) return std::unexpected(DecodingError::dataCorrupted("The given data was not valid JSON."));
  return fromJSON(*object);
}

}  // namespace pellam
