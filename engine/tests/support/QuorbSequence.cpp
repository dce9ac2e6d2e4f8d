/*
 * Writes rendered frames as numbered files under root/name, either one PNG per frame laid out like
 * an NV21 picture or a raw pixel file beside a small text file of its dimensions.
 * writeMovingTagSequence validates the folder name and frame count, creates the folder, and
 * renders each frame with the start pose shifted by a fixed step, handing the image to
 * writeSequenceFrame. The first failure ends the run, leaving the earlier frames written.
 */
#include "support/QuorbSequence.h"

#include "platform/foundation/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quorbtest {

namespace {

std::string frameFile(const std::string& root, const std::string& name, int number, const char* suffix) {
    char file[32];
    // PNG frames get six digits ("000001.png"), the other files four digits and the suffix
    // ("0001.img.bin"); with numbers up to 9999 both fit the 32-byte buffer.
    if (std::string_view(suffix) == "png") {
        std::snprintf(file, sizeof file, "%06d.png", number);
    } else {
        std::snprintf(file, sizeof file, "%04d.%s", number, suffix);
    }
    return root + "/" + name + "/" + file;
}

// A regular file only, and every byte of it written.
std::expected<void, std::string> writeFile(const std::string& path, const char* data, std::size_t size) {
    return platform::writeRegularFile(path, std::string_view(data, size), std::filesystem::perms(0644));
}

}  // namespace

std::expected<void, std::string> writeSequenceFrame(const GreyImage& image, const std::string& root,
                                                    const std::string& name, int number, FrameForm form) {
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return std::unexpected("the image is empty or malformed");
    if (number < 1 || number > 9999) return std::unexpected("frame numbers run from 1 to 9999");
    if (form == FrameForm::Nv21Png) {
        // The PNG holds the grey plane followed by ceil(height / 2) rows filled with 128 for the
        // interleaved chroma: 640 × 480 becomes 640 × 720, and an odd height 481 becomes 722.
        GreyImage nv21{image.width, image.height + (image.height + 1) / 2, image.pixels};
        nv21.pixels.resize(static_cast<std::size_t>(nv21.width) * nv21.height, 128);
        return writePng(nv21, frameFile(root, name, number, "png"));
    }
    // dim.txt is written before img.bin, so a failing first write leaves no pixel file for that
    // frame.
    const std::string dim = "1 " + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    if (auto written = writeFile(frameFile(root, name, number, "dim.txt"), dim.data(), dim.size()); !written)
        return written;
    return writeFile(frameFile(root, name, number, "img.bin"), reinterpret_cast<const char*>(image.pixels.data()),
                     image.pixels.size());
}

std::expected<void, std::string> writeMovingTagSequence(const Tag& tag, const TagPose& start,
                                                        const RenderOptions& render, const SequenceOptions& options,
                                                        const std::string& root, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::unexpected("the sequence name must be one folder name");
    if (options.frames < 1 || options.frames > 9999) return std::unexpected("a sequence has 1 to 9999 frames");
    std::error_code error;
    // The error_code form reports failure without throwing, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(std::filesystem::path(root) / name, error);
    if (error) return std::unexpected("cannot create " + root + "/" + name + ": " + error.message());
    for (int n = 1; n <= options.frames; ++n) {
        TagPose pose = start;
        // Frame n is moved by n - 1 steps, so frame 1 sits at the start pose; every frame reuses
        // the render options and seed, hence the same noise field.
        pose.centreX += (n - 1) * options.stepX;
        pose.centreY += (n - 1) * options.stepY;
        const auto image = renderTag(tag, pose, render);
        if (!image) return std::unexpected(image.error());
        if (auto written = writeSequenceFrame(*image, root, name, n, options.form); !written) return written;
    }
    return {};
}

}  // namespace quorbtest
