#pragma once
// The round picture of the signed-in user: the picture cached on the user
// record, else the placeholder while the avatar address downloads.

#include "platform/net/HTTPClient.h"
#include "platform/ui/Control.h"

#include <optional>
#include <string>

namespace halvane {

class AvatarButton : public platform::Button {
 public:
  using Button::Button;
  ~AvatarButton() override;

  // The picture scaled to the frame and cropped to a circle; a picture
  // without bitmap is set as it is.
  void setImage(const platform::Image& image, platform::ControlState forState);
  // The cached picture at once, then the picture at `url` (status 200 and a
  // decodable body only), which is shown and cached on the signed-in user.
  // Replaces a download still running.
  void load(const std::string& url);
  // The cached picture, else the placeholder and a download of the user's
  // avatar address, unless one is already running.
  void refresh();

  void draw(platform::Rect rect) override;

  bool isDownloading() const { return download_.has_value(); }

 private:
  void showCachedPicture();

  std::optional<platform::HTTPTask> download_;
  unsigned downloadNumber_ = 0;
};

}  // namespace halvane
