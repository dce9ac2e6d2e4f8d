#include "modules/common/AvatarButton.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/Image.h"
#include "platform/ui/RemoteImageLoader.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"

#include <memory>
#include <span>

namespace halvane {

namespace {

constexpr const char* kPlaceholderImage = "history_anonymous";

}  // namespace

AvatarButton::~AvatarButton() {
  if (download_) download_->cancel();
}

void AvatarButton::setImage(const platform::Image& image, platform::ControlState forState) {
  const platform::Image shown = image.hasBitmap() ? image.filledAndCircled(frame().size) : image;
  if (forState == platform::ControlState::normal) {
    Button::setImage(std::string(), forState);
    Button::setImage(std::optional<platform::Image>(shown));
  }
}

void AvatarButton::showCachedPicture() {
  auto user = plexa::User::current();
  if (user && user->downloadedAvatar()) setImage(*user->downloadedAvatar(), platform::ControlState::normal);
}

void AvatarButton::refresh() {
  auto user = plexa::User::current();
  if (user && user->downloadedAvatar()) {
    setImage(*user->downloadedAvatar(), platform::ControlState::normal);
    return;
  }
  Button::setImage(std::optional<platform::Image>());
  Button::setImage(kPlaceholderImage, platform::ControlState::normal);
  // One download per button at a time: a drawing while one runs waits for it.
  if (user && user->avatar() && !download_) load(*user->avatar());
}

void AvatarButton::load(const std::string& url) {
  showCachedPicture();
  if (download_) download_->cancel();
  const unsigned number = ++downloadNumber_;
  // A picture that comes after a sign-out is not the signed-in user's.
  const plexa::SessionStamp session;
  auto weakSelf = std::weak_ptr<View>(weak_from_this());
  // The body is decoded on the client's queue; the user record and the
  // button are touched on the main queue only.
  // The body is held whole: no longer than any picture fetched from an
  // address may be.
  platform::HTTPRequest request(url);
  request.maximumBodySize = platform::kMaxRemoteImageBytes;
  download_ = platform::HTTPClient::shared().send(
      std::move(request), platform::DispatchQueue::global(), [weakSelf, number, session](platform::HTTPResult result) {
        std::optional<platform::Image> picture;
        if (result && result->statusCode == 200 && !result->body.empty()) {
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(result->body.data());
          if (auto decoded = platform::Image::decode(std::span(bytes, result->body.size()))) picture = std::move(*decoded);
        }
        platform::DispatchQueue::main().async([weakSelf, number, session, picture = std::move(picture)] {
          auto self = std::static_pointer_cast<AvatarButton>(weakSelf.lock());
          // A download that another replaced is ignored.
          if (!self || self->downloadNumber_ != number) return;
          self->download_.reset();
          if (!picture || !session.isCurrent()) return;
          if (auto user = plexa::User::current()) user->setDownloadedAvatar(std::make_shared<platform::Image>(*picture));
          self->setImage(*picture, platform::ControlState::normal);
        });
      });
}

void AvatarButton::draw(platform::Rect rect) {
  Button::draw(rect);
  refresh();
}

}  // namespace halvane
