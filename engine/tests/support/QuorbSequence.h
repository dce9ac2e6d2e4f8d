#pragma once
// Writes numbered frames of a moving synthetic tag into a test-image sequence store: ROOT/NAME/
// holds frame n (from 1) either as a raw pair, "%04d.dim.txt" ("1 WIDTH HEIGHT") beside
// "%04d.img.bin" (the grey bytes, rows packed), or as "%06d.png", a grey picture of a whole NV21
// frame: the luminance rows, then ceil(height / 2) rows of neutral chroma (128).

#include "support/QuorbRender.h"

#include <expected>
#include <string>

namespace quorbtest {

enum class FrameForm { RawPair, Nv21Png };

struct SequenceOptions {
    int frames = 5;
    double stepX = 4;  // pixels the tag centre moves from one frame to the next
    double stepY = 0;
    FrameForm form = FrameForm::RawPair;
};

// One frame in the store; the sequence folder must exist.
std::expected<void, std::string> writeSequenceFrame(const GreyImage& image, const std::string& root,
                                                    const std::string& name, int number, FrameForm form);

// Frames 1 to options.frames of the tag, its centre at start's centre plus (n - 1) steps. The name
// must be one folder name (no '/', not "." or ".."); its folder is created.
std::expected<void, std::string> writeMovingTagSequence(const Tag& tag, const TagPose& start,
                                                        const RenderOptions& render, const SequenceOptions& options,
                                                        const std::string& root, const std::string& name);

}  // namespace quorbtest
