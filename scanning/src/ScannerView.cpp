/*
 * Shows the camera picture, runs tag detection on each captured frame and reports the tags or
 * errors to its delegate; it also shows a short text toast over the picture. The capture view
 * delivers frames and errors through the delegate methods. processFrame builds the image-to-view
 * matrices from the view size cached by layoutSubviews and the frame's own size. collectTags then
 * turns the engine's results into Quorbs with homographies in view coordinates. options_ and
 * delegate_ are read and written under mutex_.
 */
#include "ombrix/ScannerView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ombrix {

namespace {

constexpr double kToastMargin = 20;
constexpr std::chrono::duration<double> kToastFadeIn{0.2};

bool allFinite(std::span<const double> values) {
  return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

}  // namespace

// Construction goes through create because setUp passes shared_from_this to the capture view,
// which needs an owning shared_ptr to exist already. A null engine falls back to
// SalvexEngine::makeDefault.
std::shared_ptr<ScannerView> ScannerView::create(platform::Rect frame, std::unique_ptr<SalvexEngine> engine) {
  std::shared_ptr<ScannerView> view(new ScannerView(frame, engine ? std::move(engine) : SalvexEngine::makeDefault()));
  view->setUp();
  return view;
}

ScannerView::ScannerView(platform::Rect frame, std::unique_ptr<SalvexEngine> engine)
    : View(frame), captureView_(CaptureView::create(frame)), engine_(std::move(engine)) {}

void ScannerView::setUp() {
  captureView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  captureView_->setLayoutRule(platform::LayoutRule::fillSuperview);
  addSubview(captureView_);
  captureView_->setCaptureViewDelegate(std::static_pointer_cast<ScannerView>(shared_from_this()));
  toast_->setTranslatesAutoresizingMaskIntoConstraints(false);
  toast_->setLayoutRule(platform::LayoutRule::centreInSuperview, kToastMargin);
  insertSubview(toast_, captureView_.get());
  toast_->setNumberOfLines(0);
  toast_->setHidden(true);
}

SalvexOptions ScannerView::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void ScannerView::setOptions(SalvexOptions options) {
  std::lock_guard lock(mutex_);
  options_ = std::move(options);
}

std::weak_ptr<ScannerViewDelegate> ScannerView::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void ScannerView::setDelegate(std::weak_ptr<ScannerViewDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void ScannerView::displayToast(std::string message) {
  // The label is changed on the main queue. The view is held weakly, so a toast queued for a view
  // that is already freed is dropped.
  platform::DispatchQueue::main().async([weak = std::weak_ptr<View>(shared_from_this()), message = std::move(message)] {
    auto self = std::static_pointer_cast<ScannerView>(weak.lock());
    if (!self) return;
    auto& toast = *self->toast_;
    toast.setText(message);
    toast.setAlpha(0);
    toast.setHidden(false);
    platform::View::animate(kToastFadeIn, [&] { toast.setAlpha(1); });
  });
}

// The cached size feeds imageToViewMatrices for the frames that follow.
void ScannerView::layoutSubviews() {
  View::layoutSubviews();
  currentViewWidth_ = frame().width();
  currentViewHeight_ = frame().height();
}

void ScannerView::captureView(CaptureView&, const platform::MediaError&) {
  if (auto listener = delegate().lock()) listener->scannerView(*this, CaptureError::noDevice);
}

void ScannerView::captureView(CaptureView&, Frame& frame) { processFrame(frame); }

// One engine session per frame: create, feed the luminance plane, detect,
// read the tags, release. The engine keeps nothing between frames.
void ScannerView::processFrame(Frame& frame) {
  if (!isDetectionEnabled_) return;
  const auto& buffer = *frame.pixelBuffer();
  const int width = buffer.widthOfPlane(0);
  const int height = buffer.heightOfPlane(0);
  currentImageWidth_ = width;
  currentImageHeight_ = height;
  matrices_ = imageToViewMatrices(static_cast<int>(captureView_->videoOrientation()), captureView_->isMirroring(),
                                  {currentImageWidth_, currentImageHeight_}, {currentViewWidth_, currentViewHeight_});
  auto listener = delegate().lock();
  if (engine_->createSessionWithImageWidth(width, height, options()) != 0) {
    if (listener) listener->scannerView(*this, ScannerError::unknown);
    return;
  }
  // The engine reads width x height packed bytes: check that the copy holds
  // the whole plane (rows of bytesPerRow bytes) and repack padded rows.
  const auto luminance = frame.luminanceData();
  // For a 640 x 480 plane with 704-byte rows, the copy must hold at least 704 * 480 bytes, and the
  // first 640 bytes of each row are moved into a 307200-byte packed buffer. With no padding, the
  // first width * height bytes go to the engine as they are.
  const std::size_t stride = static_cast<std::size_t>(buffer.bytesPerRowOfPlane(0));
  const std::size_t rowBytes = static_cast<std::size_t>(std::max(width, 0));
  const std::size_t rows = static_cast<std::size_t>(std::max(height, 0));
  if (rowBytes == 0 || rows == 0 || stride < rowBytes || luminance.size() < stride * rows) {
    // The session is already open at this point, so it is released before the error is reported.
    engine_->releaseSession();
    if (listener) listener->scannerView(*this, ScannerError::unknown);
    return;
  }
  std::vector<std::uint8_t> packed;
  std::span<const std::uint8_t> plane = luminance.first(rowBytes * rows);
  if (stride != rowBytes) {
    packed.resize(rowBytes * rows);
    for (std::size_t row = 0; row < rows; ++row)
      std::copy_n(luminance.begin() + static_cast<std::ptrdiff_t>(row * stride), rowBytes, packed.begin() + static_cast<std::ptrdiff_t>(row * rowBytes));
    plane = packed;
  }
  engine_->preprocess(plane, 0);
  engine_->detectAndTrack();
  const TagList tags = collectTags(matrices_);
  if (listener) listener->scannerView(*this, tags);
  engine_->releaseSession();
}

// Tags come out in the engine's order. The list stops at the first one without a code, or with a
// homography that is not finite, either as read or after mapping into the view as imageToView
// times homography times mirrorMatrix.
TagList ScannerView::collectTags(const ImageToViewMatrices& matrices) const {
  TagList tags;
  const int32_t count = engine_->getNumberOfQuorbs();
  for (int32_t index = 0; index < count; ++index) {
    const int32_t id = engine_->getQuorbId(index);
    auto code = engine_->getQuorbVxCodeFor(id);
    if (!code) break;
    auto homography = engine_->getQuorbHomographyFor(id);
    // A homography that is not finite is as good as none.
    if (!homography || !allFinite(*homography)) break;
    const Matrix3x3 inView = multiply3x3(matrices.imageToView, multiply3x3(*homography, matrices.mirrorMatrix));
    if (!allFinite(inView)) break;
    tags.push_back(std::make_shared<Quorb>(id, std::move(*code), std::vector<double>(homography->begin(), homography->end()),
                                           std::vector<double>(inView.begin(), inView.end())));
  }
  return tags;
}

}  // namespace ombrix
