/*
 * Builds the three thing-screen cells in code and fills them from ThingTable rows or attributes.
 * Each cell holds weak pointers to its subviews, so configure locks them and skips any that are
 * gone. The value and image cells accept any row and treat one that is not an AttributeRow as
 * empty. Pictures go through the shared remote image loader, with the placeholder shown first.
 */
#include "modules/thing/ThingRowCells.h"

#include <utility>

#include "modules/thing/ButtonTableViewCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageLoader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "services/common/Plexa.h"
#include "services/store/Bucket.h"
#include "services/store/StoreService.h"
#include "services/thing/Thing.h"

namespace halvane {

AttributeTableViewCell::AttributeTableViewCell(std::string reuseIdentifier) : platform::TableViewCell(std::move(reuseIdentifier)) {
  // The label sits above the text view: the label spans 8 to 28 points from the top, the text view
  // 30 to 70.
  nameLabel = addRowView<platform::Label>(*this, {16, 8, 288, 20}, "nameLabel");
  valueTextView = addRowView<platform::TextView>(*this, {16, 30, 288, 40}, "valueTextView");
}

void AttributeTableViewCell::configure(const ThingTable::Attribute& with) {
  attribute = with;
  if (auto label = nameLabel.lock()) label->setText(with.key());
  if (auto text = valueTextView.lock()) text->setText(with.value());
}

ValueTableViewCell::ValueTableViewCell(std::string reuseIdentifier) : platform::TableViewCell(std::move(reuseIdentifier)) {
  valueLabel = addRowView<platform::Label>(*this, {16, 8, 288, 28}, "valueLabel");
}

void ValueTableViewCell::configure(std::shared_ptr<ThingTable::Row> with) {
  row = std::move(with);
  // A row of another type clears both the attribute and the label text, so a reused cell shows no
  // stale value.
  const auto* attributeRow = dynamic_cast<const ThingTable::AttributeRow*>(row.get());
  attribute = attributeRow ? std::optional(attributeRow->attribute) : std::nullopt;
  if (auto label = valueLabel.lock()) label->setText(attribute ? attribute->value() : std::string());
}

ImageTableViewCell::ImageTableViewCell(std::string reuseIdentifier)
    : platform::TableViewCell(std::move(reuseIdentifier)), storeService(plexa::Plexa::storeService()) {
  thingImageView = addRowView<platform::ImageView>(*this, {96, 16, 128, 128}, "thingImageView");
}

void loadThingPicture(platform::ImageView& view, const std::string& address, bool crossDissolveFromCache) {
  // The placeholder is set first and also given to the loader, so it stays in view until the
  // picture arrives.
  view.setImageNamed(thingPlaceholderImage);
  platform::RemoteImageLoader::Options options;
  options.placeholder = view.image();
  options.crossDissolve = true;
  options.cachedTransition = crossDissolveFromCache ? platform::RemoteImageCachedTransition::run : platform::RemoteImageCachedTransition::skip;
  options.quiet = true;
  platform::RemoteImageLoader::shared().setImage(view, address, std::move(options));
}

void ImageTableViewCell::configure(std::shared_ptr<ThingTable::Row> with, const plexa::Thing& thing, const plexa::Tenant& tenant) {
  row = std::move(with);
  auto view = thingImageView.lock();
  if (!view) return;
  // A radius of half the height makes the 128 by 128 view a circle.
  view->layer().cornerRadius = view->frame().size.height / 2;
  view->layer().masksToBounds = true;
  const auto* attributeRow = dynamic_cast<const ThingTable::AttributeRow*>(row.get());
  if (!attributeRow) {
    // A non-attribute row drops the old attribute and shows the placeholder.
    attribute.reset();
    view->setImageNamed(thingPlaceholderImage);
    return;
  }
  attribute = attributeRow->attribute;
  const std::string value = attribute->value();
  if (value.empty()) return;
  std::optional<platform::URL> address;
  // A value starting with http is parsed as it is. Any other value is a store file name, resolved
  // in the documents bucket for this tenant and workspace.
  if (value.starts_with("http")) {
    address = platform::URL::parse(value);
  } else if (storeService) {
    address = storeService->fileURL(value, plexa::Bucket(plexa::Bucket::Case::documents), tenant, thing.workspace());
  }
  // If parsing or resolving fails, nothing is loaded.
  if (!address) return;
  loadThingPicture(*view, address->absoluteString(), true);
}

}  // namespace halvane
