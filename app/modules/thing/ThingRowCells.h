#pragma once
// The rows of the thing screen besides the button row: the picture (round,
// loaded from a web address or from the store), a value without its key
// (name, unique id), and a free attribute with its key and value. They hold
// no rights logic: the screen decides what a tap does.

#include <memory>
#include <optional>
#include <string>

#include "modules/thing/ThingTable.h"
#include "platform/ui/TableView.h"
#include "services/common/Service.h"

namespace platform {
class ImageView;
class Label;
class TextView;
}  // namespace platform
namespace plexa {
class StoreService;
class Thing;
}  // namespace plexa

namespace halvane {

class AttributeTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "AttributeCell";
  explicit AttributeTableViewCell(std::string reuseIdentifier = "AttributeCell");

  std::weak_ptr<platform::Label> nameLabel;
  std::weak_ptr<platform::TextView> valueTextView;
  std::optional<ThingTable::Attribute> attribute;

  void configure(const ThingTable::Attribute& with);
};

class ValueTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "ValueCell";
  explicit ValueTableViewCell(std::string reuseIdentifier = "ValueCell");

  std::weak_ptr<platform::Label> valueLabel;
  std::shared_ptr<ThingTable::Row> row;
  std::optional<ThingTable::Attribute> attribute;

  void configure(std::shared_ptr<ThingTable::Row> with);
};

class ImageTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "ImageCell";
  explicit ImageTableViewCell(std::string reuseIdentifier = "ImageCell");

  std::shared_ptr<plexa::StoreService> storeService;
  std::weak_ptr<platform::ImageView> thingImageView;
  std::shared_ptr<ThingTable::Row> row;
  std::optional<ThingTable::Attribute> attribute;

  // An empty row shows the placeholder; a value beginning with "http" is
  // loaded from that address, any other from the store's documents bucket
  // in `tenant` and the thing's workspace.
  void configure(std::shared_ptr<ThingTable::Row> with, const plexa::Thing& thing, const plexa::Tenant& tenant);
};

// The name of the picture shown while a thing's picture loads, or for a
// thing without one.
inline constexpr const char* thingPlaceholderImage = "asset_placeholder";

// Loads `address` into `view` with the placeholder and a 0.2 s
// cross-dissolve, run or skipped for a picture from the loader's cache.
void loadThingPicture(platform::ImageView& view, const std::string& address, bool crossDissolveFromCache);

}  // namespace halvane
