#pragma once
// The barcode row: a one-line text field with a scan button, and the camera
// screen the button opens. The first code of the field's kinds read by the
// camera fills the field, the device vibrates once and the screen closes;
// later batches of the same camera are ignored.

#include "ombrix/CaptureView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "tindra/BarcodeFieldComponent.h"
#include "tindra/FieldCells.h"

#include <memory>
#include <vector>

namespace tindra {

class BarcodeFieldCell : public FieldCellBase<BarcodeFieldComponent> {
 public:
  BarcodeFieldCell();
  const std::shared_ptr<platform::Button>& scanButton() const { return scanButton_; }

  // Opens the scan screen through the form screen holding the cell.
  virtual void openScanner();
  void scanButtonDidTouch(platform::Button& sender) { (void)sender; openScanner(); }

  void setup() override;
  // Only a field that may be typed into takes keyboard focus.
  bool cellCanBecomeFirstResponder() override;
  bool cellBecomeFirstResponder() override;
  bool textFieldShouldBeginEditing(platform::TextField& field) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::Button> scanButton_ = std::make_shared<platform::Button>();
};

class BarcodeScanViewController : public platform::ViewController, public ombrix::CaptureViewMetadataDelegate {
 public:
  BarcodeScanViewController();

  const std::shared_ptr<BarcodeFieldComponent>& component() const { return component_; }
  void setComponent(std::shared_ptr<BarcodeFieldComponent> component) { component_ = std::move(component); }
  const std::shared_ptr<ombrix::CaptureView>& captureView() const { return captureView_; }

  // Full screen, upright only.
  bool prefersStatusBarHidden() const { return true; }
  std::vector<platform::InterfaceOrientation> supportedInterfaceOrientations() const { return {platform::InterfaceOrientation::portrait}; }

  // Makes the camera view for the component's kinds; it starts by itself.
  void viewDidLoad() override;
  // On the camera's output queue: the first code with a text is handled on
  // the main queue, once.
  void captureView(ombrix::CaptureView& captureView, const std::vector<platform::MetadataObject>& didOutput) override;
  std::string className() const override { return "BarcodeScanViewController"; }

 private:
  // Shared with the work queued for the main queue, which may outlive the
  // screen: set by the first code handled.
  struct ScanState {
    bool handled = false;
  };
  void close();

  std::shared_ptr<BarcodeFieldComponent> component_;
  std::shared_ptr<ombrix::CaptureView> captureView_;
  std::shared_ptr<ScanState> scan_ = std::make_shared<ScanState>();
};

}  // namespace tindra
