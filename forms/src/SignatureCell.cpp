/*
 * Lets a user draw a signature in a form row and stores it as the component's image value. setup
 * shows a stored image over the drawing area and enables drawing and the reset button only for
 * editable components. When a stroke ends, the drawn path is rendered to an image that becomes the
 * value; reset and the button both clear the path and the value. While a finger is down, the
 * form's table stops scrolling and the drawing area changes background; both are restored when the
 * touch ends or is cancelled.
 */
#include "tindra/SignatureCell.h"

#include "platform/ui/ImageContext.h"
#include "platform/ui/Screen.h"
#include "tindra/FormResources.h"
#include "tindra/FormViewController.h"

namespace tindra {

namespace {

// Does nothing when the cell is not on a form screen or that screen has no table.
void setFormScrolling(const BaseCell& cell, bool enabled) {
  if (const auto screen = cell.formViewController(); screen && screen->tableView()) screen->tableView()->setScrollEnabled(enabled);
}

}  // namespace

SignatureCell::SignatureCell() {
  addSubview(label_);
  addSubview(signatureView_);
  addSubview(signatureImageView_);
  addSubview(resetButton_);
  addSubview(signatureLabel_);
  signatureImageView_->setUserInteractionEnabled(false);
  signatureLabel_->setText(formLocalizedString("FORM_SIGNATURE_LABEL"));
  resetButton_->setTitle(formLocalizedString("FORM_SIGNATURE_RESET"), platform::ControlState::normal);
  resetButton_->addTarget(this, "resetButtonDidTouched", platform::ControlEvent::touchUpInside,
                          [this](platform::Control& sender) { resetButtonDidTouched(static_cast<platform::Button&>(sender)); });
}

void SignatureCell::setup() {
  EditableCell::setup();
  const auto shown = component();
  if (!shown) return;
  // shared_from_this needs the cell to be owned by a shared pointer.
  signatureView_->setDelegate(std::static_pointer_cast<SignatureCell>(shared_from_this()));
  signatureView_->setUserInteractionEnabled(shown->editable());
  resetButton_->setEnabled(shown->editable());
  setSelectionStyle(platform::TableViewCellSelectionStyle::none);
  showFieldLabel(*label_, *shown);
  signatureImageView_->setHidden(!shown->value());
  signatureImageView_->setImage(shown->value());
}

void SignatureCell::reset() { clearSignature(); }

void SignatureCell::resetButtonDidTouched(platform::Button&) { clearSignature(); }

void SignatureCell::clearSignature() {
  signatureView_->path().removeAllPoints();
  signatureView_->setNeedsDisplay();
  // The stored signature is gone with the value: it must not stay on show.
  signatureImageView_->setHidden(true);
  if (const auto shown = component()) shown->setValue(std::nullopt);
}

void SignatureCell::startSigning() {
  // Scrolling is turned off so that the finger's movement draws the stroke instead of also
  // scrolling the table.
  setFormScrolling(*this, false);
  signatureView_->setBackgroundColor(platform::SystemColors::secondarySystemGroupedBackground());
}

void SignatureCell::endSigning() {
  setFormScrolling(*this, true);
  signatureView_->setBackgroundColor(platform::SystemColors::tertiarySystemGroupedBackground());
}

void SignatureCell::signatureViewDidStartSigning(platform::SignatureView&) { startSigning(); }

void SignatureCell::signingDidFinish(platform::SignatureView& view) {
  endSigning();
  std::optional<platform::Image> picture;
  if (!view.path().isEmpty()) {
    // The image takes the view's size at scale 1, so a 300 by 100 view gives a 300 by 100 picture;
    // an empty path leaves the value unset.
    platform::beginImageContext(view.bounds().size, false, 1);
    if (auto* context = platform::currentImageContext()) context->setStrokeColor(view.strokeColor());
    view.path().stroke();
    picture = platform::imageFromCurrentImageContext();
    platform::endImageContext();
  }
  // The drawing replaces a stored signature as the value, so that one is
  // no longer shown over it.
  signatureImageView_->setHidden(true);
  if (const auto shown = component()) shown->setValue(std::move(picture));
}

void SignatureCell::touchesBegan(const std::vector<platform::Touch>& touches) {
  // Touches on the cell itself also start and end signing, so scrolling is off during any touch on
  // it.
  startSigning();
  EditableCell::touchesBegan(touches);
}

void SignatureCell::touchesMoved(const std::vector<platform::Touch>& touches) {
  startSigning();
  EditableCell::touchesMoved(touches);
}

void SignatureCell::touchesEnded(const std::vector<platform::Touch>& touches) {
  endSigning();
  EditableCell::touchesEnded(touches);
}

void SignatureCell::touchesCancelled(const std::vector<platform::Touch>& touches) {
  endSigning();
  EditableCell::touchesCancelled(touches);
}

}  // namespace tindra
