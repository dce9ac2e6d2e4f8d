// The engine as two small C++ objects: SalvexOptions carries the few settings
// callers change, SalvexWrapper owns at most one engine session and exposes
// the engine's functions with C++ types.
#ifndef OMBRIX_SALVEXWRAPPER_H
#define OMBRIX_SALVEXWRAPPER_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sx_session;

namespace ombrix {

// Absent settings keep the engine defaults.
struct SalvexOptions {
    std::optional<int32_t> multiQuorbs;       // multi_quorbs
    std::optional<float> minDeltaInterClass;  // stage2.demodulation.min_delta_inter_class
    std::optional<float> maxDeltaIntraClass;  // stage2.demodulation.max_delta_intra_class
    // Scale flags 0 to 4 from the first five elements; missing elements keep
    // the defaults.
    std::optional<std::vector<int32_t>> scalesToProcess;
};

// A view of a bitmap's pixels as an image type hands them over: rows of
// bytesPerRow bytes, pixels of bitsPerPixel bits made of components of
// bitsPerComponent bits.
struct SalvexBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerRow = 0;
    int32_t bitsPerPixel = 0;
    int32_t bitsPerComponent = 0;
    std::span<const uint8_t> pixels;
};

// One session at a time, for one frame size: create, one preprocessing call,
// detectAndTrack, the getters, release. Results are engine status codes
// (0 success, 1 allocation failure, 11 bad argument).
class SalvexWrapper {
public:
    SalvexWrapper() = default;
    ~SalvexWrapper();
    SalvexWrapper(const SalvexWrapper&) = delete;
    SalvexWrapper& operator=(const SalvexWrapper&) = delete;
    SalvexWrapper(SalvexWrapper&& other) noexcept;
    SalvexWrapper& operator=(SalvexWrapper&& other) noexcept;

    static std::string getVersion();
    // The homography (row-major) mapping each (x, y) to (xp, yp); 11 when a
    // span holds fewer than npts values.
    static int32_t homogFromPoints(std::span<const double> x, std::span<const double> y, int32_t npts,
                                   std::span<const double> xp, std::span<const double> yp,
                                   std::array<double, 9>& homogCoeffs);

    // The session held, or null. Setting one releases the session held before
    // and takes ownership of the new one.
    sx_session* session() const { return session_; }
    void setSession(sx_session* session);

    // Releases any session held, then creates one for the whole frame.
    int32_t createSessionWithImageWidth(int32_t width, int32_t height, const SalvexOptions& options);
    int32_t releaseSession();
    // An 8-bit luminance plane of the session's height; a positive rawStep is
    // its row stride, 0 means rows of the session width. 11 when the plane is
    // shorter than stride x height.
    int32_t preprocess(std::span<const uint8_t> data, int32_t rawStep);
    // A bitmap of the session's size with 1 (grey), 2 (grey and alpha), 3 or 4
    // (colour first) components of 8 bits, converted to grey. rawStep is not
    // used. 11 for another size or layout.
    int32_t preprocessimage(const SalvexBitmap& image, int32_t rawStep);
    int32_t detectAndTrack();

    int32_t getNumberOfQuorbs() const;
    int32_t getQuorbId(int32_t index) const;  // -1 out of range
    // Empty when no reported tag has the id.
    std::optional<std::string> getQuorbVxCodeFor(int32_t id) const;
    // Tag coordinates to normalized frame coordinates (the unit square).
    std::optional<std::array<double, 9>> getQuorbHomographyFor(int32_t id) const;

private:
    sx_session* session_ = nullptr;
};

}  // namespace ombrix

#endif
