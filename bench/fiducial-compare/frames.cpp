/*
 * Draws a marker face through the quorb renderer's camera model and cuts background frames from
 * photographs. render maps every pixel near the marker back to tag coordinates with the inverse
 * homography, averages 4 x 4 samples of the face, then blurs, scales to 0..255, adds noise and
 * saturates to 8 bits. drawnBox confines the per-pixel work to the marker's projected square
 * unless that square reaches behind the camera. Backgrounds::load collects a sorted list of
 * pictures, and crop draws a random window from them with the caller's generator, so a fixed seed
 * gives the same frames on every run.
 */
#include "frames.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace fidcmp {
namespace {

// Print levels on a 0..1 scale; after the multiplication by 255 they become 216.75 and 38.25 grey
// levels before noise and rounding.
constexpr double kLight = 0.85;
constexpr double kDark = 0.15;
constexpr int kSupersample = 4;

// Pixels that may see the marker: the projection of the square around it with one pixel of
// margin, or the whole frame when part of the square is behind the camera.
cv::Rect drawnBox(const quorbtest::Mat3& h, int width, int height) {
    // Only the four corners (+-1, +-1) of the tag square are projected. The quorb's unit circle
    // and a square marker both fit inside that square.
    double xmin = INFINITY, ymin = INFINITY, xmax = -INFINITY, ymax = -INFINITY;
    for (double u : {-1.0, 1.0})
        for (double v : {-1.0, 1.0}) {
            // The negated test also catches a NaN w. Any corner on or behind the camera plane
            // makes the projected box meaningless, so the whole frame is drawn.
            if (!(h[6] * u + h[7] * v + h[8] > 0)) return {0, 0, width, height};
            const auto [x, y] = quorbtest::mapPoint(h, u, v);
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
    // Clamping happens before the cast to int, so coordinates far outside the frame become 0 or
    // size, and a box entirely off-frame ends up with zero width or height.
    auto clamp = [](double v, int size) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(size))); };
    // The box gets one pixel of margin below and two above because x1 and y1 are exclusive ends.
    // For example, xmin 100.4 and xmax 219.6 give x0 = 99 and x1 = 222, a width of 123.
    const int x0 = clamp(std::floor(xmin) - 1, width), y0 = clamp(std::floor(ymin) - 1, height);
    const int x1 = clamp(std::ceil(xmax) + 2, width), y1 = clamp(std::ceil(ymax) + 2, height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool isPicture(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Extensions are lower-cased first, so .JPG and .Png files are also accepted.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

}  // namespace

Face quorbFace(const quorbtest::Tag& tag) {
    // The tag is captured by value, so the Face stays valid after the caller's Tag is gone.
    return [tag](double u, double v) { return quorbtest::isDarkAt(tag, u, v); };
}

Face bitmapFace(const cv::Mat& cells) {
    cv::Mat dark;
    cv::compare(cells, 128, dark, cv::CMP_LT);
    // The bounding box of the dark pixels is the outer black border. Cropping to it makes the
    // border's edges land exactly on u, v = -1 and 1.
    const cv::Rect border = cv::boundingRect(dark);
    const cv::Mat grid = dark(border).clone();
    return [grid](double u, double v) {
        if (u < -1 || u >= 1 || v < -1 || v >= 1) return false;
        // Maps [-1, 1) onto cell indices, with the half-open checks above keeping the index in
        // range. For example, with 6 columns, u = 0.1 gives 1.1 / 2 * 6 = 3.3, so column 3.
        const int col = static_cast<int>((u + 1) / 2 * grid.cols), row = static_cast<int>((v + 1) / 2 * grid.rows);
        return grid.at<std::uint8_t>(row, col) != 0;
    };
}

cv::Mat render(const Face& face, const Look& look) {
    const double focal = std::max(look.width, look.height);
    const auto view = quorbtest::viewTag(
        {look.centreX, look.centreY, look.diameter / 2, look.tiltDeg, look.rollDeg, focal});
    // The inverse maps pixels to tag coordinates. If either the view or the inversion fails, the
    // result is an empty Mat.
    const auto toTag = view ? quorbtest::inverse(view->homography) : std::nullopt;
    if (!toTag) return {};
    const quorbtest::Mat3& g = *toTag;

    cv::Mat img(look.height, look.width, CV_32F, cv::Scalar(kLight));
    const cv::Rect box = drawnBox(view->homography, look.width, look.height);
    for (int y = box.y; y < box.y + box.height; ++y) {
        float* row = img.ptr<float>(y);
        for (int x = box.x; x < box.x + box.width; ++x) {
            double sum = 0;
            for (int sy = 0; sy < kSupersample; ++sy)
                for (int sx = 0; sx < kSupersample; ++sx) {
                    // Sample offsets are centred on the pixel. With 4 samples per axis they fall
                    // at -0.375, -0.125, 0.125 and 0.375 from x.
                    const double px = x + (sx + 0.5) / kSupersample - 0.5, py = y + (sy + 0.5) / kSupersample - 0.5;
                    const double w = g[6] * px + g[7] * py + g[8];
                    // A sample counts as dark only when it lies in front of the camera (w > 0) and
                    // the face is dark at its tag point. Samples behind the camera stay light.
                    const bool dark = w > 0 && face((g[0] * px + g[1] * py + g[2]) / w, (g[3] * px + g[4] * py + g[5]) / w);
                    sum += dark ? kDark : kLight;
                }
            // The pixel value is the mean of the 16 samples, which produces the anti-aliased edge.
            row[x] = static_cast<float>(sum / (kSupersample * kSupersample));
        }
    }
    // Blurring happens on the 0..1 float image, before scaling and noise, so the noise itself is
    // not blurred.
    if (look.blurSigma > 0) cv::GaussianBlur(img, img, cv::Size(), look.blurSigma, look.blurSigma, cv::BORDER_REPLICATE);
    img *= 255.0;
    if (look.noiseSigma > 0) {
        cv::Mat noise(img.size(), CV_32F);
        // Seeding from look.seed gives every family the same noise pattern for the same frame
        // index.
        cv::RNG rng(look.seed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, look.noiseSigma);
        img += noise;
    }
    cv::Mat out;
    img.convertTo(out, CV_8U);  // rounds and saturates
    return out;
}

Backgrounds Backgrounds::load(const std::string& folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    // The error_code overloads stop the walk at the first error instead of throwing. A missing
    // folder simply yields no pictures.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && isPicture(it->path())) paths.push_back(it->path());
    std::sort(paths.begin(), paths.end());  // the same crops on every run
    Backgrounds b;
    for (const auto& path : paths) {
        cv::Mat picture = cv::imread(path.string(), cv::IMREAD_GRAYSCALE);
        // A failed imread returns an empty Mat whose cols are 0, so it is dropped by the same
        // 64-pixel check.
        if (picture.cols >= 64 && picture.rows >= 64) b.pictures_.push_back(std::move(picture));
    }
    return b;
}

cv::Mat Backgrounds::crop(std::mt19937_64& rng, int width, int height) const {
    // This needs at least one loaded picture, because the distribution's upper bound is size() -
    // 1.
    const cv::Mat& picture = pictures_[std::uniform_int_distribution<std::size_t>(0, pictures_.size() - 1)(rng)];
    // largest is the biggest scale at which a window of the frame's shape fits the picture. For
    // example, a 1920x1200 picture and a 640x480 frame give min(3, 2.5) = 2.5, a window of
    // 1600x1200.
    const double largest = std::min(static_cast<double>(picture.cols) / width, static_cast<double>(picture.rows) / height);
    const double scale = largest * std::uniform_real_distribution<double>(0.5, 1.0)(rng);
    // With the 0.5..1 factor, that 1600x1200 window shrinks to somewhere between 800x600 and
    // 1600x1200. At least one pixel is kept in each direction.
    const int w = std::max(1, static_cast<int>(width * scale)), h = std::max(1, static_cast<int>(height * scale));
    const int x = std::uniform_int_distribution<int>(0, picture.cols - w)(rng);
    const int y = std::uniform_int_distribution<int>(0, picture.rows - h)(rng);
    cv::Mat frame;
    cv::resize(picture(cv::Rect(x, y, w, h)), frame, cv::Size(width, height), 0, 0,
               w > width ? cv::INTER_AREA : cv::INTER_LINEAR);
    // Half of the crops are mirrored left to right, which doubles the variety from the same
    // pictures.
    if (std::bernoulli_distribution(0.5)(rng)) cv::flip(frame, frame, 1);
    return frame;
}

}  // namespace fidcmp
