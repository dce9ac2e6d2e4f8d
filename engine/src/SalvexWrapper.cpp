// C++ objects over the engine's C interface.
#include "ombrix/SalvexWrapper.h"

#include "ombrix/sx_engine.h"
#include "ombrix/sx_homography.h"
#include "ombrix/sx_matrix.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ombrix {

namespace {

// Starts from the engine defaults and overrides only the options the caller set. A scale list
// shorter than SX_N_SCALES replaces just its leading entries and keeps the remaining defaults; a
// longer one is cut to SX_N_SCALES entries.
sx_options engine_options(const SalvexOptions& options) {
    sx_options o = sx_options_make_default();
    if (options.multiQuorbs) o.multi_quorbs = *options.multiQuorbs;
    if (options.minDeltaInterClass) o.demodulation.min_delta_inter_class = *options.minDeltaInterClass;
    if (options.maxDeltaIntraClass) o.demodulation.max_delta_intra_class = *options.maxDeltaIntraClass;
    if (options.scalesToProcess) {
        const std::vector<int32_t>& scales = *options.scalesToProcess;
        std::copy_n(scales.begin(), std::min<size_t>(scales.size(), SX_N_SCALES), o.scales);
    }
    return o;
}

}  // namespace

SalvexWrapper::~SalvexWrapper() { releaseSession(); }

// Takes the session and leaves the source empty, so the source's destructor has nothing to
// release.
SalvexWrapper::SalvexWrapper(SalvexWrapper&& other) noexcept : session_(std::exchange(other.session_, nullptr)) {}

SalvexWrapper& SalvexWrapper::operator=(SalvexWrapper&& other) noexcept {
    // setSession releases the session this object held before taking the other's, so moving into a
    // live wrapper does not leave the old session behind.
    if (this != &other) setSession(std::exchange(other.session_, nullptr));
    return *this;
}

std::string SalvexWrapper::getVersion() { return sx_get_version(); }

// A negative count, or any span shorter than npts, is rejected before the engine is called. H
// wraps homogCoeffs directly, so the engine writes the nine coefficients straight into the
// caller's array.
int32_t SalvexWrapper::homogFromPoints(std::span<const double> x, std::span<const double> y, int32_t npts,
                                       std::span<const double> xp, std::span<const double> yp,
                                       std::array<double, 9>& homogCoeffs) {
    const auto n = static_cast<size_t>(std::max(npts, 0));
    if (npts < 0 || x.size() < n || y.size() < n || xp.size() < n || yp.size() < n) return SX_ERR_BAD_ARGUMENT;
    sx_matrix_f64 H = sx_matrix_wrap_array_f64(homogCoeffs.data(), 3, 3);
    return sx_points_to_homog_f64(x.data(), y.data(), npts, xp.data(), yp.data(), &H);
}

void SalvexWrapper::setSession(sx_session* session) {
    // Releases only when the new pointer differs, so setting the current session again keeps it
    // alive.
    if (session != session_) sx_session_release(&session_);
    session_ = session;
}

int32_t SalvexWrapper::createSessionWithImageWidth(int32_t width, int32_t height, const SalvexOptions& options) {
    // Any earlier session is released first, so a failed create leaves the wrapper without a
    // session. The whole-frame ROI is passed for both region arguments.
    releaseSession();
    const sx_options o = engine_options(options);
    const sx_roi frame{0, 0, width, height};
    return sx_session_create(&session_, width, height, &frame, 0, &frame, &o);
}

int32_t SalvexWrapper::releaseSession() {
    sx_session_release(&session_);
    return SX_OK;
}

int32_t SalvexWrapper::preprocess(std::span<const uint8_t> data, int32_t rawStep) {
    if (session_ == nullptr || rawStep < 0) return SX_ERR_BAD_ARGUMENT;
    // A rawStep of 0 means rows are packed at the session width. For example, width 640, height
    // 480 and rawStep 0 give a stride of 640 and require at least 307200 bytes.
    const int32_t stride = rawStep > 0 ? rawStep : session_->width;
    if (stride < session_->width || data.size() < static_cast<size_t>(stride) * static_cast<size_t>(session_->height)) {
        return SX_ERR_BAD_ARGUMENT;
    }
    return sx_preprocess(session_, data.data(), 1, stride, nullptr, 0, nullptr, 0);
}

int32_t SalvexWrapper::preprocessimage(const SalvexBitmap& image, int32_t /*rawStep*/) {
    if (session_ == nullptr || image.width != session_->width || image.height != session_->height ||
        image.bitsPerComponent != 8 || image.bitsPerPixel % 8 != 0) {
        return SX_ERR_BAD_ARGUMENT;
    }
    const int32_t channels = image.bitsPerPixel / image.bitsPerComponent;
    if (channels < 1 || channels > 4) return SX_ERR_BAD_ARGUMENT;
    const auto width = static_cast<size_t>(image.width);
    const auto height = static_cast<size_t>(image.height);
    const auto pixel_bytes = static_cast<size_t>(channels);
    const auto row_bytes = static_cast<size_t>(std::max(image.bytesPerRow, 0));
    // The last row only needs its width times pixel bytes, not a full bytesPerRow, so a buffer
    // that ends right after the last pixel is accepted.
    if (row_bytes < width * pixel_bytes || image.pixels.size() < row_bytes * (height - 1) + width * pixel_bytes) {
        return SX_ERR_BAD_ARGUMENT;
    }
    std::vector<uint8_t> grey(width * height);
    for (size_t i = 0; i < height; ++i) {
        const uint8_t* row = image.pixels.data() + i * row_bytes;
        uint8_t* out = grey.data() + i * width;
        for (size_t j = 0; j < width; ++j) {
            const uint8_t* p = row + j * pixel_bytes;
            // One or two channels take the first byte. Three or four channels use (p0 + 2 p1 + p2)
            // / 4, so (100, 200, 40) gives 540 >> 2 = 135. The grey copy is packed, so its stride
            // is the image width.
            out[j] = channels < 3 ? p[0] : static_cast<uint8_t>((p[0] + 2 * p[1] + p[2]) >> 2);
        }
    }
    return sx_preprocess(session_, grey.data(), 0, image.width, nullptr, 0, nullptr, 0);
}

int32_t SalvexWrapper::detectAndTrack() {
    return session_ != nullptr ? sx_detect_and_track(session_) : SX_ERR_BAD_ARGUMENT;
}

// Without a session this reports no quorbs, so a caller's loop over indices runs zero times.
int32_t SalvexWrapper::getNumberOfQuorbs() const { return session_ != nullptr ? sx_get_number_of_quorbs(session_) : 0; }

int32_t SalvexWrapper::getQuorbId(int32_t index) const {
    return session_ != nullptr ? sx_get_quorb_id(session_, index) : -1;
}

std::optional<std::string> SalvexWrapper::getQuorbVxCodeFor(int32_t id) const {
    char code[10];
    if (session_ == nullptr || sx_get_quorb_vxcode(session_, id, code) != SX_OK) return std::nullopt;
    // The code is cut at its first NUL byte, or is all ten bytes when none is present.
    return std::string(code, std::find(code, code + sizeof code, '\0'));
}

std::optional<std::array<double, 9>> SalvexWrapper::getQuorbHomographyFor(int32_t id) const {
    std::array<double, 9> h;
    if (session_ == nullptr || sx_get_quorb_homography(session_, id, 1, h.data()) != SX_OK) return std::nullopt;
    return h;
}

}  // namespace ombrix
