// Test-image sequence reader and debug dumps.
#include "ombrix/sx_sequence.h"

#include "ombrix/sx_math.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/media/ImageLimits.h"

#include <lodepng.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Paths that do not fit in this many bytes, terminator included, are rejected, never truncated.
constexpr int32_t kPathSize = 4096;
// The status codes of sx_write_fake_nv21_from_channels: kAllocation when the picture buffer cannot
// be had, kBadArgument for null inputs, an unformattable path or sizes out of range.
constexpr int32_t kAllocation = 1;
constexpr int32_t kBadArgument = 11;

struct Path {
    char text[kPathSize];
};

// Formats into a path buffer; false when the text does not fit.
bool vformat_path(Path* path, const char* format, va_list args) {
    // vsnprintf reports the length it needed, so kPathSize or more means truncation; a negative
    // value is an encoding error.
    const int written = std::vsnprintf(path->text, sizeof path->text, format, args);
    return written >= 0 && written < kPathSize;
}

// A sequence is one directory inside the root.
bool plain_name(const char* name) {
    // The name may not be empty, may contain no slash and may not be "." or "..", so a frame path
    // can only reach a direct child of the root.
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The path of frame n of a sequence with one of the store's suffixes.
bool frame_path(Path* path, const sx_tavri* reader, const char* name, int32_t n, const char* suffix) {
    if (reader == nullptr || !plain_name(name)) return false;
    // PNG frames are numbered with six zero-padded digits and the other files with four, followed
    // by the suffix. For name "s" and n = 7 the paths are root/s/000007.png, root/s/0007.dim.txt
    // and root/s/0007.img.bin. Wider numbers are printed in full.
    const bool png = std::strcmp(suffix, "png") == 0;
    const int written = png ? std::snprintf(path->text, sizeof path->text, "%s/%s/%06d.png", reader->root, name, n)
                            : std::snprintf(path->text, sizeof path->text, "%s/%s/%04d.%s", reader->root, name, n, suffix);
    return written >= 0 && written < kPathSize;
}

bool exists(const Path& path) {
    struct stat info;
    // Any kind of entry counts, a directory included; stat follows symbolic links.
    return ::stat(path.text, &info) == 0;
}

// The copy includes the terminator. It is null when allocation fails, and the owner frees it with
// sx_free.
char* copy_text(const char* text) {
    const int32_t size = sx_strlen(text) + 1;
    auto* copy = static_cast<char*>(sx_malloc(size));
    if (copy != nullptr) sx_memcpy(copy, text, size);
    return copy;
}

// Three decimal integers separated by white space, each within int32; more
// text after them is not read.
bool read_three_integers(const std::string& content, int64_t values[3]) {
    // Only the first 255 characters are read, so a number lying beyond them fails.
    const std::string text = content.substr(0, 255);
    const char* p = text.c_str();
    for (int32_t i = 0; i < 3; ++i) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(p, &end, 10);
        // Fails on a missing number, on overflow, or on a value outside int32. For "1 640 480" the
        // values are {1, 640, 480}.
        if (end == p || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            return false;
        }
        values[i] = value;
        p = end;
    }
    return true;
}

// The raw pair's frame, or null. Both files must be regular files (a FIFO or
// a device is never read); the size is checked against the picture limits
// before anything is allocated.
sx_image_u8* load_raw(const Path& dim, const Path& bin) {
    constexpr std::uintmax_t kDimBytes = 4096;
    const auto header = platform::readRegularFile(dim.text, kDimBytes);
    int64_t values[3];
    if (!header || !read_three_integers(*header, values)) return nullptr;
    // The second and third numbers are the width and the height; the first is read but not used.
    const int64_t width = values[1];
    const int64_t height = values[2];
    if (width <= 0 || height <= 0 || platform::imageSizeError(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        return nullptr;
    }
    // The raw file is width·height bytes, one per pixel row after row. A longer file has its tail
    // ignored; a shorter one gives null.
    const auto bytes = static_cast<size_t>(width * height);
    const auto content = platform::readImageFile(bin.text);
    if (!content || content->size() < bytes) return nullptr;
    sx_image_u8* image = sx_image_create_u8(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (image != nullptr) std::memcpy(image->data, content->data(), bytes);
    return image;
}

// The decoded PNG, or only its top two thirds (the luminance of the NV21
// frame it holds); null when it is not a regular picture file within the
// limits or cannot be decoded. The header's size is checked against the PNG
// limit before decoding.
sx_image_u8* load_png(const Path& png, bool luminance_only) {
    const auto content = platform::readImageFile(png.text);
    if (!content) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content->data());
    unsigned width = 0;
    unsigned height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    // Only the header is parsed here, so an oversized picture is refused before its pixels are
    // decoded.
    const unsigned inspected = lodepng_inspect(&width, &height, &state, bytes, content->size());
    lodepng_state_cleanup(&state);
    if (inspected != 0 || platform::imageSizeError(width, height, platform::kMaxPngPixels)) return nullptr;
    unsigned char* pixels = nullptr;
    // The picture is decoded as 8-bit grey whatever its stored colour type; the buffer is freed on
    // failure too.
    if (lodepng_decode_memory(&pixels, &width, &height, bytes, content->size(), LCT_GREY, 8) != 0) {
        std::free(pixels);
        return nullptr;
    }
    sx_image_u8* image = nullptr;
    // Computed in 64 bits so the doubling cannot overflow. A 720-row picture keeps 480 rows.
    const unsigned rows = luminance_only ? static_cast<unsigned>(2ull * height / 3) : height;
    if (width > 0 && rows > 0) {
        image = sx_image_create_u8(static_cast<int32_t>(width), static_cast<int32_t>(rows));
        if (image != nullptr) std::memcpy(image->data, pixels, static_cast<size_t>(width) * rows);
    }
    std::free(pixels);
    return image;
}

// The iterator asks for frame count + 1, so after creation (count 0) the first frame is 1. The
// count advances only when a frame loads, so a failed call leaves it on the last frame read and a
// later call retries the same number. At INT32_MAX it stops instead of overflowing.
sx_image_u8* next_frame(sx_tavri_seq_itor* itor, sx_image_u8* (*load)(const sx_tavri*, const char*, int32_t)) {
    if (itor == nullptr || itor->count == std::numeric_limits<int32_t>::max()) return nullptr;
    sx_image_u8* image = load(itor->reader, itor->name, itor->count + 1);
    if (image != nullptr) ++itor->count;
    return image;
}

// Writes to the stream, then to the named file; the result is that of the
// last target. `write` returns false when any of its writes fails.
template <class Write>
int32_t dump(FILE* stream, const char* format, va_list args, Write write) {
    // The stream is written first. When a file is named, its outcome replaces the stream's result.
    int32_t result = 0;
    if (stream != nullptr) result = write(stream) ? 0 : -1;
    Path path;
    // The arguments are consumed once, here; with no format or an overlong path, only the stream's
    // result counts.
    if (format == nullptr || !vformat_path(&path, format, args)) return result;
    // Only a regular file is written: one that cannot be opened as such (a
    // FIFO, a device) is never waited on and, as any file that cannot be
    // opened, not reported. The text is made in memory, then written whole.
    auto file = platform::WritableFile::open(path.text, O_WRONLY | O_CREAT | O_TRUNC, std::filesystem::perms(0644));
    if (!file) return result;
    char* text = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&text, &size);
    // Failing to make the memory stream reports -1 even when the stream write succeeded.
    if (memory == nullptr) return -1;
    bool written = write(memory);
    if (std::fclose(memory) != 0) written = false;
    // The file is written only when every write into memory and the close succeeded; it is closed
    // only after a full write.
    if (written) written = file->write(std::string_view(text, size)) && file->close();
    std::free(text);
    return written ? 0 : -1;
}

// Writes 16-decimal values separated by single spaces, stepping stride elements between them, then
// a newline. Writes go on after a failure, because the write is evaluated before ok, but false is
// still reported.
bool write_row(FILE* out, const double* values, int32_t count, int32_t stride) {
    bool ok = true;
    for (int32_t j = 0; j < count; ++j) {
        ok = std::fprintf(out, j == 0 ? "%.16f" : " %.16f", values[static_cast<ptrdiff_t>(j) * stride]) >= 0 && ok;
    }
    return std::fputc('\n', out) != EOF && ok;
}

bool write_matrix(FILE* out, const double* values, int32_t rows, int32_t cols, int32_t stride) {
    bool ok = true;
    // Row i starts i·stride elements in, and its columns are contiguous.
    for (int32_t i = 0; i < rows; ++i) ok = write_row(out, values + static_cast<ptrdiff_t>(i) * stride, cols, 1) && ok;
    return ok;
}

}  // namespace

extern "C" {

// Returns null when either allocation fails; the release then frees what was made and clears the
// pointer.
sx_tavri* sx_tavri_create(const char* root) {
    if (root == nullptr) return nullptr;
    auto* reader = static_cast<sx_tavri*>(sx_malloc(sizeof(sx_tavri)));
    if (reader == nullptr) return nullptr;
    reader->root = copy_text(root);
    if (reader->root == nullptr) sx_tavri_release(&reader);
    return reader;
}

// Taking the pointer's address lets the release null it, so a second release returns at once.
void sx_tavri_release(sx_tavri** reader) {
    if (reader == nullptr || *reader == nullptr) return;
    sx_free((*reader)->root);
    sx_free(*reader);
    *reader = nullptr;
}

// A raw pair is used when its dim.txt exists, otherwise the PNG's luminance rows. A dim.txt that
// exists but fails to load gives null without trying the PNG.
sx_image_u8* sx_tavri_load_image(const sx_tavri* reader, const char* name, int32_t n) {
    Path dim, bin, png;
    if (!frame_path(&dim, reader, name, n, "dim.txt") || !frame_path(&bin, reader, name, n, "img.bin") ||
        !frame_path(&png, reader, name, n, "png")) {
        return nullptr;
    }
    if (exists(dim)) return load_raw(dim, bin);
    return exists(png) ? load_png(png, true) : nullptr;
}

// Returns the whole PNG, luminance rows and chroma rows together.
sx_image_u8* sx_tavri_load_image_nv21(const sx_tavri* reader, const char* name, int32_t n) {
    Path png;
    if (!frame_path(&png, reader, name, n, "png") || !exists(png)) return nullptr;
    return load_png(png, false);
}

// Counts from 1 while frame n has an img.bin or a PNG, so the first gap ends the count; dim.txt is
// not checked. An invalid reader or name counts 0.
int32_t sx_tavri_number_of_images(const sx_tavri* reader, const char* name) {
    int32_t count = 0;
    for (;;) {
        Path bin, png;
        const int32_t n = count + 1;
        if (!frame_path(&bin, reader, name, n, "img.bin") || !frame_path(&png, reader, name, n, "png")) break;
        if (!exists(bin) && !exists(png)) break;
        count = n;
    }
    return count;
}

// Only the reader's pointer is stored, so the reader must outlive the iterator; the name is
// copied.
sx_tavri_seq_itor* sx_tavri_seq_itor_create(const sx_tavri* reader, const char* name) {
    if (reader == nullptr || name == nullptr) return nullptr;
    auto* itor = static_cast<sx_tavri_seq_itor*>(sx_malloc(sizeof(sx_tavri_seq_itor)));
    if (itor == nullptr) return nullptr;
    *itor = sx_tavri_seq_itor{reader, copy_text(name), 0};
    if (itor->name == nullptr) sx_tavri_seq_itor_release(&itor);
    return itor;
}

void sx_tavri_seq_itor_release(sx_tavri_seq_itor** itor) {
    if (itor == nullptr || *itor == nullptr) return;
    sx_free((*itor)->name);
    sx_free(*itor);
    *itor = nullptr;
}

// Both next functions share the same counter, so mixing them walks one numbering.
sx_image_u8* sx_tavri_seq_itor_next(sx_tavri_seq_itor* itor) { return next_frame(itor, sx_tavri_load_image); }

sx_image_u8* sx_tavri_seq_itor_next_nv21(sx_tavri_seq_itor* itor) {
    return next_frame(itor, sx_tavri_load_image_nv21);
}

sx_point2_i sx_point2_make_i(int32_t x, int32_t y) { return sx_point2_i{x, y}; }

// Writes width bytes per row, skipping any bytes between width and step. A null image returns -1
// before anything is written.
int32_t sx_write_bin_image_u8(const sx_image_u8* image, FILE* stream, const char* format, ...) {
    if (image == nullptr) return -1;
    va_list args;
    va_start(args, format);
    const int32_t result = dump(stream, format, args, [&](FILE* out) {
        bool ok = true;
        const auto width = static_cast<size_t>(std::max(image->width, 0));
        for (int32_t i = 0; i < image->height; ++i) {
            ok = std::fwrite(image->data + static_cast<ptrdiff_t>(i) * image->step, 1, width, out) == width && ok;
        }
        return ok;
    });
    va_end(args);
    return result;
}

// One "x y" line per point. A zero count with null points is accepted and writes nothing.
int32_t sx_write_point2_i_array(const sx_point2_i* points, int32_t count, FILE* stream, const char* format, ...) {
    if (points == nullptr && count > 0) return -1;
    va_list args;
    va_start(args, format);
    const int32_t result = dump(stream, format, args, [&](FILE* out) {
        bool ok = true;
        for (int32_t i = 0; i < count; ++i) ok = std::fprintf(out, "%d %d\n", points[i].x, points[i].y) >= 0 && ok;
        return ok;
    });
    va_end(args);
    return result;
}

// One line per ellipse: x0, y0, a, b, angle.
int32_t sx_write_ell_params_array(const sx_ell_params_f64* ellipses, int32_t count, FILE* stream, const char* format,
                                  ...) {
    if (ellipses == nullptr && count > 0) return -1;
    va_list args;
    va_start(args, format);
    const int32_t result = dump(stream, format, args, [&](FILE* out) {
        bool ok = true;
        for (int32_t i = 0; i < count; ++i) {
            const double values[5] = {ellipses[i].x0, ellipses[i].y0, ellipses[i].a, ellipses[i].b, ellipses[i].angle};
            ok = write_row(out, values, 5, 1) && ok;
        }
        return ok;
    });
    va_end(args);
    return result;
}

// Rows are written stride elements apart, using the matrix's own stride.
int32_t sx_write_matrix_f64(const sx_matrix_f64* matrix, FILE* stream, const char* format, ...) {
    if (matrix == nullptr) return -1;
    va_list args;
    va_start(args, format);
    const int32_t result = dump(stream, format, args, [&](FILE* out) {
        return write_matrix(out, matrix->data, matrix->rows, matrix->cols, matrix->stride);
    });
    va_end(args);
    return result;
}

// The vector is written as a column, one value per line, stride elements apart.
int32_t sx_write_vector_f64(const sx_vector_f64* vector, FILE* stream, const char* format, ...) {
    if (vector == nullptr) return -1;
    va_list args;
    va_start(args, format);
    const int32_t result = dump(stream, format, args, [&](FILE* out) {
        return write_matrix(out, vector->data, vector->size, 1, vector->stride);
    });
    va_end(args);
    return result;
}

// The values are dense row-major, so the row stride is cols.
int32_t sx_write_array_matrix_f64(const double* values, int32_t rows, int32_t cols, FILE* stream, const char* format,
                                  ...) {
    if (values == nullptr && rows > 0 && cols > 0) return -1;
    va_list args;
    va_start(args, format);
    const int32_t result =
        dump(stream, format, args, [&](FILE* out) { return write_matrix(out, values, rows, cols, cols); });
    va_end(args);
    return result;
}

// Stacks the luminance above the chroma in one grey PNG, as wide as the wider of the two. Bytes a
// narrower image does not cover stay zero from the calloc. The result is 0, kBadArgument,
// kAllocation or a LodePNG error code.
int32_t sx_write_fake_nv21_from_channels(const sx_image_u8* luminance, const sx_image_u8* chroma, const char* format,
                                         ...) {
    if (luminance == nullptr || chroma == nullptr || format == nullptr) return kBadArgument;
    Path path;
    va_list args;
    va_start(args, format);
    const bool named = vformat_path(&path, format, args);
    va_end(args);
    if (!named) return kBadArgument;
    const int64_t width = std::max(luminance->width, chroma->width);
    const int64_t height = static_cast<int64_t>(luminance->height) + chroma->height;
    // The pixel count must fit int32, the type sx_calloc takes.
    if (width <= 0 || height <= 0 || width * height > std::numeric_limits<int32_t>::max()) return kBadArgument;
    auto* picture = static_cast<uint8_t*>(sx_calloc(static_cast<int32_t>(width * height), 1));
    if (picture == nullptr) return kAllocation;
    auto copy = [&](const sx_image_u8* image, int64_t first_row) {
        for (int32_t i = 0; i < image->height; ++i) {
            // Each image's rows are copied at its own width; the chroma rows start directly after
            // the luminance->height rows.
            sx_memcpy(picture + (first_row + i) * width, image->data + static_cast<ptrdiff_t>(i) * image->step,
                      image->width);
        }
    };
    copy(luminance, 0);
    copy(chroma, luminance->height);
    unsigned char* png = nullptr;
    size_t size = 0;
    unsigned error = lodepng_encode_memory(&png, &size, picture, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), LCT_GREY, 8);
    sx_free(picture);
    if (error == 0) {
        // A regular file only (a FIFO is never waited on), every byte of it
        // written; else LodePNG's code for a file that cannot be written.
        constexpr unsigned kCannotWrite = 79;
        auto file = platform::WritableFile::open(path.text, O_WRONLY | O_CREAT | O_TRUNC, std::filesystem::perms(0644));
        if (!file || !file->write(std::string_view(reinterpret_cast<const char*>(png), size)) || !file->close())
            error = kCannotWrite;
    }
    std::free(png);
    return static_cast<int32_t>(error);
}

}  // extern "C"
