#pragma once
// The signature row: a drawing area whose strokes become the component's
// picture after each finished stroke, a reset button, and a view showing a
// signature the component already held. The form table stops scrolling
// while a finger is on the drawing area.

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SignatureView.h"
#include "tindra/Cell.h"
#include "tindra/SignatureComponent.h"

#include <memory>
#include <vector>

namespace tindra {

class SignatureCell : public EditableCell<SignatureComponent>, public platform::SignatureViewDelegate {
 public:
  SignatureCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::SignatureView>& signatureView() const { return signatureView_; }
  const std::shared_ptr<platform::ImageView>& signatureImageView() const { return signatureImageView_; }
  const std::shared_ptr<platform::Button>& resetButton() const { return resetButton_; }
  const std::shared_ptr<platform::Label>& signatureLabel() const { return signatureLabel_; }

  // Empties the drawing and the value, and hides the stored signature.
  virtual void clearSignature();
  // A stroke ended: the whole drawing, at one pixel per point, becomes the
  // value (none for an empty drawing).
  virtual void signingDidFinish(platform::SignatureView& view);
  void resetButtonDidTouched(platform::Button& sender);

  void setup() override;
  void reset() override;

  void touchesBegan(const std::vector<platform::Touch>& touches) override;
  void touchesMoved(const std::vector<platform::Touch>& touches) override;
  void touchesEnded(const std::vector<platform::Touch>& touches) override;
  void touchesCancelled(const std::vector<platform::Touch>& touches) override;
  void signatureViewDidStartSigning(platform::SignatureView& view) override;
  void signatureViewDidFinishSigning(platform::SignatureView& view) override { signingDidFinish(view); }

 private:
  void startSigning();
  void endSigning();

  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::SignatureView> signatureView_ = std::make_shared<platform::SignatureView>(platform::Rect(16, 30, 300, 150));
  std::shared_ptr<platform::ImageView> signatureImageView_ = std::make_shared<platform::ImageView>(platform::Rect(16, 30, 300, 150));
  std::shared_ptr<platform::Button> resetButton_ = std::make_shared<platform::Button>();
  std::shared_ptr<platform::Label> signatureLabel_ = std::make_shared<platform::Label>();
};

}  // namespace tindra
