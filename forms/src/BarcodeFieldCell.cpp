/*
 * Holds the barcode field cell and its scanning screen. openScanner pushes
 * BarcodeScanViewController onto the form's navigation stack, or presents it when there is none.
 * The screen fills its view with a camera capture view that looks for the component's code types.
 * On the main queue, the first machine-readable code with text becomes the component's value, the
 * row is redrawn and the screen closes. Typing into the field is also gated by barcodeEditable, on
 * top of the base cell's own checks.
 */
#include "tindra/BarcodeFieldCell.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/NavigationController.h"
#include "tindra/ViewExtensions.h"

#include <optional>
#include <string>

namespace tindra {

// The action closure casts the sender back to a Button, because only scanButton_ is wired to it.
BarcodeFieldCell::BarcodeFieldCell() {
  addSubview(scanButton_);
  scanButton_->addTarget(this, "scanButtonDidTouch", platform::ControlEvent::touchUpInside,
                         [this](platform::Control& sender) { scanButtonDidTouch(static_cast<platform::Button&>(sender)); });
}

// Without a component, only the base setup runs. The scan button follows editable(), while typing
// is gated separately by barcodeEditable().
void BarcodeFieldCell::setup() {
  FieldCellBase::setup();
  const auto shown = component();
  if (!shown) return;
  setupField();
  scanButton_->setEnabled(shown->editable());
}

bool BarcodeFieldCell::cellCanBecomeFirstResponder() {
  const auto shown = component();
  return shown && shown->barcodeEditable() && FieldCellBase::cellCanBecomeFirstResponder();
}

// It checks cellCanBecomeFirstResponder first, so a field whose barcode text is not editable never
// takes focus, even when asked directly.
bool BarcodeFieldCell::cellBecomeFirstResponder() { return cellCanBecomeFirstResponder() && FieldCellBase::cellBecomeFirstResponder(); }

bool BarcodeFieldCell::textFieldShouldBeginEditing(platform::TextField& field) {
  const auto shown = component();
  return shown && shown->barcodeEditable() && FieldCellBase::textFieldShouldBeginEditing(field);
}

// The field gives up focus before the scanner is shown. When no form screen is found up the
// responder chain, no scanner opens.
void BarcodeFieldCell::openScanner() {
  const auto shown = component();
  if (!shown) return logMissingComponent("BarcodeFieldCell", "openScanner");
  if (!shown->editable()) return;
  field()->resignFirstResponder();
  const auto screen = formViewController();
  if (!screen) return;
  auto scanner = std::make_shared<BarcodeScanViewController>();
  scanner->setComponent(shown);
  if (auto* navigation = screen->navigationController())
    navigation->pushViewController(scanner, true);
  else
    screen->present(scanner, true);
}

void BarcodeFieldCell::layoutSubviews() {
  FieldCellBase::layoutSubviews();
  applyRoundButtonStyle(*scanButton_);
}

BarcodeScanViewController::BarcodeScanViewController() = default;

void BarcodeScanViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // An absent component gives an empty title and an empty list of code types to look for.
  setTitle(component_ ? component_->label() : std::string());
  if (auto* navigation = navigationController()) navigation->navigationBar().setPrefersLargeTitles(true);
  ombrix::CaptureViewConfiguration::Builder builder;
  builder.metadataObjectTypes(component_ ? component_->types() : std::vector<std::string>{});
  captureView_ = ombrix::CaptureView::create(builder.build());
  // The screen becomes the capture view's metadata delegate. shared_from_this needs the screen to
  // be owned by a shared_ptr already, as openScanner makes it.
  captureView_->setMetadataDelegate(std::static_pointer_cast<BarcodeScanViewController>(shared_from_this()));
  captureView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(captureView_);
  platform::LayoutConstraint::activate({
      captureView_->topAnchor().constraintEqualTo(view()->topAnchor()),
      captureView_->bottomAnchor().constraintEqualTo(view()->bottomAnchor()),
      captureView_->leadingAnchor().constraintEqualTo(view()->leadingAnchor()),
      captureView_->trailingAnchor().constraintEqualTo(view()->trailingAnchor()),
  });
}

void BarcodeScanViewController::captureView(ombrix::CaptureView& captureView, const std::vector<platform::MetadataObject>& didOutput) {
  // The closure holds the camera strongly so it can still be stopped, and holds the screen only
  // weakly, since the screen may be gone by the time the closure runs.
  auto camera = std::static_pointer_cast<ombrix::CaptureView>(captureView.shared_from_this());
  const std::weak_ptr<BarcodeScanViewController> weakSelf = std::static_pointer_cast<BarcodeScanViewController>(shared_from_this());
  platform::DispatchQueue::main().async([weakSelf, camera, scan = scan_, objects = didOutput] {
    std::optional<std::string> code;
    // Takes the first machine-readable object that carries text and skips other metadata kinds.
    for (const auto& object : objects)
      if (object.kind == platform::MetadataObjectKind::machineReadableCode && object.stringValue) {
        code = object.stringValue;
        break;
      }
    // The camera keeps delivering until it has stopped: only the first code
    // counts, so one scan closes one screen.
    if (!code || scan->handled) return;
    scan->handled = true;
    // Stopping the camera and the vibration happen before the weak handle is checked, so they run
    // even when the screen is already gone.
    camera->stopRunning();
    platform::AudioServicesPlayAlertSound(platform::kSystemSoundID_Vibrate);
    const auto self = weakSelf.lock();
    if (!self) return;
    if (const auto& component = self->component_) {
      component->setValue(*code);
      // No row animation is used; the row is redrawn only to show the new value.
      component->reload(platform::TableViewRowAnimation::none);
    }
    self->close();
  });
}

void BarcodeScanViewController::close() {
  // Only while this screen is the one on show: never the form under it.
  if (auto* navigation = navigationController()) {
    if (navigation->topViewController() == this) navigation->popViewController(true);
  } else if (presentingViewController()) {
    dismiss(true);
  }
}

}  // namespace tindra
