/*
 * Encodes each context record into keys of a JSON object and decodes it back, with fields::Writer
 * and fields::Reader placing every key under the given prefix. Each write and read pair uses the
 * same keys. A read fills a default-built record field by field and lets the reader collect any
 * failure. Only finish decides the result, so a partly read record is never returned. Required
 * fields go through required, and optional ones through setIfPresent and optional.
 */
#include "events/Context.h"

#include "events/JSONFields.h"

namespace pellam {

template <typename Record>
static std::expected<Record, DecodingError> finish(const fields::Reader& in, Record record) {
  // On a reader error the record is discarded, since its failed fields hold whatever the reader
  // returned, and the reader's error is returned instead.
  if (in.error()) return std::unexpected(*in.error());
  return record;
}

void Module::write(nlohmann::json& object, std::string_view prefix) const {
  fields::Writer out(object, prefix);
  out.set("name", name_);
  out.set("versionName", versionName_);
  out.set("versionCode", versionCode_);
  out.set("installId", installId_);
}

std::expected<Module, DecodingError> Module::read(const nlohmann::json& object, std::string_view prefix) {
  fields::Reader in(object, prefix);
  Module module;
  // All four reads run even after one fails; finish then reports the reader's error.
  module.name_ = in.required<std::string>("name");
  module.versionName_ = in.required<std::string>("versionName");
  module.versionCode_ = in.required<std::uint64_t>("versionCode");
  module.installId_ = in.required<std::string>("installId");
  return finish(in, std::move(module));
}

void Device::write(nlohmann::json& object, std::string_view prefix) const {
  fields::Writer out(object, prefix);
  out.set("id", id_);
  out.set("manufacturer", manufacturer_);
  out.set("model", model_);
}

std::expected<Device, DecodingError> Device::read(const nlohmann::json& object, std::string_view prefix) {
  fields::Reader in(object, prefix);
  Device device;
  device.id_ = in.required<std::string>("id");
  device.manufacturer_ = in.required<std::string>("manufacturer");
  device.model_ = in.required<std::string>("model");
  return finish(in, std::move(device));
}

void Os::write(nlohmann::json& object, std::string_view prefix) const {
  fields::Writer out(object, prefix);
  out.set("name", name_);
  out.set("version", version_);
}

std::expected<Os, DecodingError> Os::read(const nlohmann::json& object, std::string_view prefix) {
  fields::Reader in(object, prefix);
  Os os;
  os.name_ = in.required<std::string>("name");
  os.version_ = in.required<std::string>("version");
  return finish(in, std::move(os));
}

void Network::write(nlohmann::json& object, std::string_view prefix) const {
  fields::Writer out(object, prefix);
  out.set("type", type_);
  out.setIfPresent("isp", isp_);
  out.setIfPresent("extraInfo", extraInfo_);
  out.setIfPresent("availability", availability_);
}

std::expected<Network, DecodingError> Network::read(const nlohmann::json& object, std::string_view prefix) {
  fields::Reader in(object, prefix);
  // Network has no default constructor, so type is read as the constructor's argument. A missing
  // type still builds the record, which finish then drops.
  Network network(in.required<std::string>("type"));
  network.isp_ = in.optional<std::string>("isp");
  network.extraInfo_ = in.optional<std::string>("extraInfo");
  network.availability_ = in.optional<bool>("availability");
  return finish(in, std::move(network));
}

void Location::write(nlohmann::json& object, std::string_view prefix) const {
  fields::Writer out(object, prefix);
  out.setIfPresent("latitude", latitude_);
  out.setIfPresent("longitude", longitude_);
  out.setIfPresent("altitude", altitude_);
  out.setIfPresent("horizontalAccuracy", horizontalAccuracy_);
  out.setIfPresent("verticalAccuracy", verticalAccuracy_);
  out.setIfPresent("provider", provider_);
}

std::expected<Location, DecodingError> Location::read(const nlohmann::json& object, std::string_view prefix) {
  fields::Reader in(object, prefix);
  // Every key is optional, so an object without any of them reads as a Location whose values are
  // all absent, not as an error.
  Location location;
  location.latitude_ = in.optional<double>("latitude");
  location.longitude_ = in.optional<double>("longitude");
  location.altitude_ = in.optional<double>("altitude");
  location.horizontalAccuracy_ = in.optional<double>("horizontalAccuracy");
  location.verticalAccuracy_ = in.optional<double>("verticalAccuracy");
  location.provider_ = in.optional<std::string>("provider");
  return finish(in, std::move(location));
}

}  // namespace pellam
