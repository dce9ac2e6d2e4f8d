/*
 * Builds a history row in code and fills it from a scan. The constructor lays out fixed frames for
 * an 88-high row, keeps weak references to the subviews and calls awakeFromNib itself to add the
 * picture tap and the retry title. configure picks the recognized or the failed look and always
 * sets the date. Taps on the picture, cover and options buttons only hand the row to the closures
 * set from outside, and do nothing when a closure is unset.
 */
#include "Application/History/HistoryTableViewCell.h"

#include "Application/History/RelativeDate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextCase.h"
#include "platform/media/Image.h"
#include "platform/ui/Screen.h"
#include "services/scan/Scan.h"

namespace halvane {

// The retry button starts hidden, and configure shows it only for failed scans. The button
// closures capture this as a raw pointer.
HistoryTableViewCell::HistoryTableViewCell(std::string reuseIdentifier) : platform::TableViewCell(std::move(reuseIdentifier)) {
  auto& content = contentView();
  setFrame(platform::Rect(0, 0, 375, 88));
  auto image = std::make_shared<platform::ImageView>(platform::Rect(16, 12, 64, 64));
  image->setAccessibilityIdentifier("quorbImage");
  auto name = std::make_shared<platform::Label>(platform::Rect(92, 16, 180, 24));
  auto date = std::make_shared<platform::Label>(platform::Rect(92, 48, 180, 20));
  auto cover = std::make_shared<platform::Button>(platform::Rect(280, 24, 40, 40));
  cover->setImageName("history_arcover");
  cover->setAccessibilityIdentifier("arcoverButton");
  auto separator = std::make_shared<platform::View>(platform::Rect(322, 24, 1, 40));
  auto options = std::make_shared<platform::Button>(platform::Rect(327, 24, 40, 40));
  options->setImageName("history_options");
  options->setAccessibilityIdentifier("optionsButton");
  auto retry = std::make_shared<platform::Button>(platform::Rect(200, 24, 76, 40));
  retry->setAccessibilityIdentifier("retryButton");
  retry->setHidden(true);
  for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{name, date, image, cover, separator, options, retry}) {
    content.addSubview(view);
  }
  cover->addTarget(this, "arcoverButtonDidTouch:", platform::ControlEvent::touchUpInside,
                   [this](platform::Control&) { arcoverButtonDidTouch(); });
  options->addTarget(this, "optionsButtonDidTouch:", platform::ControlEvent::touchUpInside,
                     [this](platform::Control&) { optionsButtonDidTouch(); });
  nameLabel = name;
  dateLabel = date;
  quorbImage = image;
  arcoverButton = cover;
  arButtonSeparatorView = separator;
  optionsButton = options;
  retryButton = retry;
  awakeFromNib();
}

// Enables interaction on the picture so the recognizer kept in tapGesture can report its taps; the
// retry title is the upper-cased localized text.
void HistoryTableViewCell::awakeFromNib() {
  tapGesture = std::make_shared<platform::TapGestureRecognizer>([this](platform::GestureRecognizer&) { quorbButtonDidTouch(); });
  if (auto image = quorbImage.lock()) {
    image->setUserInteractionEnabled(true);
    image->addGestureRecognizer(tapGesture);
  }
  if (auto retry = retryButton.lock()) {
    retry->setTitle(platform::uppercased(platform::Bundle::main()->localizedString("SCAN_HISOTRIC_OFFLINE_RETRY")),
                    platform::ControlState::normal);
  }
}

void HistoryTableViewCell::quorbButtonDidTouch() {
  if (onQuorbButtonClicked) onQuorbButtonClicked(*this);
}

void HistoryTableViewCell::arcoverButtonDidTouch() {
  if (onArcoverButtonClicked) onArcoverButtonClicked(*this);
}

void HistoryTableViewCell::optionsButtonDidTouch() {
  if (onOptionsButtonClicked) onOptionsButtonClicked(*this);
}

// A recognized scan shows its name, the cover button and the separator, and hides retry. Its local
// picture is cleared when there is no path or loading fails, so a reused row shows no old picture.
// A scan with only an error gets the offline text and the retry look. A scan with neither keeps
// whatever the reused row showed before. Views that are gone are skipped.
void HistoryTableViewCell::configure(const plexa::Scan& with) {
  auto name = nameLabel.lock();
  auto image = quorbImage.lock();
  auto cover = arcoverButton.lock();
  auto separator = arButtonSeparatorView.lock();
  auto retry = retryButton.lock();
  if (with.thing()) {
    if (name) name->setText(with.thing()->name().value());
    if (image) {
      std::optional<platform::Image> picture;
      if (const auto path = with.localQuorbImageURL()) {
        if (auto loaded = platform::Image::load(*path)) picture = std::move(*loaded);
      }
      image->setImage(std::move(picture));
    }
    if (cover) cover->setHidden(false);
    if (separator) separator->setHidden(false);
    if (retry) retry->setHidden(true);
    setBackgroundColor(platform::SystemColors::secondarySystemGroupedBackground());
  } else if (with.error()) {
    if (name) name->setText(platform::Bundle::main()->localizedString("SCAN_HISTORIC_OFFLINE_SCAN"));
    if (image) image->setImageNamed("history_retry");
    if (cover) cover->setHidden(true);
    if (separator) separator->setHidden(true);
    if (retry) retry->setHidden(false);
    setBackgroundColor(failedBackground());
  }
  // The date is set in every case, and is empty when getDateFormatFromDate gives nothing.
  if (auto date = dateLabel.lock()) date->setText(getDateFormatFromDate(with.date()).value_or(""));
}

}  // namespace halvane
