// quorb-scan's offline harness: replaying test-image sequences and drawing a
// stage's debug overlay over a frame.
#ifndef QUORB_SCAN_HARNESS_H
#define QUORB_SCAN_HARNESS_H

#include <optional>
#include <string>
#include <string_view>

#include "ombrix/SalvexWrapper.h"
#include "platform/media/Image.h"

// The picture at the path, or nothing after one line on stderr saying why.
// Only regular files within the platform's picture limits are read, and the
// size the header declares is checked before decoding.
std::optional<platform::Image> read_image(const std::string& path);

// The picture's RGBA pixels as the engine's bitmap.
ombrix::SalvexBitmap bitmap_of(const platform::Image& image);

// Runs every frame of sequence NAME of the store at ROOT through one engine
// session and prints each frame's tags. 0, or 1 when the sequence has no
// frame or a frame cannot be read or scanned.
int replay_sequence(const std::string& root, const std::string& name);

// Scans the PNG image with one stage's overlay switched on and writes the
// overlay as an RGBA PNG. 0; 1 when the image cannot be read, scanned or the
// overlay written; 2 for an unknown stage, with nothing printed.
int draw_overlay(std::string_view stage, const std::string& image, const std::string& out);

// The stages draw_overlay knows, comma-separated.
std::string stage_names();

// The stages draw_overlay knows, comma-separated.
std::string stage_names();

// The tags of the session's last frame, one line each after the label:
// id, code and the normalized centre, or "0 tags".
void print_tags(const char* label, const ombrix::SalvexWrapper& wrapper);

#endif
