/*
 * Exercises the sequence reader and the dump writers against a real temporary folder. The
 * SequenceStore fixture gives each test a fresh root with a "seq" folder, named from the test name
 * and process id, and a reader created on that root. It deletes the root afterwards. Its helpers
 * write frames either as a raw pair, a ".dim.txt" size line plus ".img.bin" bytes under four-digit
 * names, or as a grey PNG under a six-digit name. The tests check counting, loading the luminance
 * part or the whole NV21 picture, refusal of broken, hostile and out-of-root input without leaks
 * or hangs, the retrying iterator, and writers that put text on a stream and in a named file.
 */
#include "ombrix/sx_sequence.h"
#include "ombrix/sx_testing.h"

#include "image_ptr.h"
#include "platform/testing/HostileFiles.h"
#include "support/QuorbRender.h"
#include "support/QuorbSequence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
    // sx_tavri_release takes the address of the pointer, so this adapter is what lets unique_ptr
    // own a reader.
    void operator()(sx_tavri* reader) const { sx_tavri_release(&reader); }
};

struct ItorDeleter {
    // Same adapter for the iterator, whose release call also takes the pointer's address.
    void operator()(sx_tavri_seq_itor* itor) const { sx_tavri_seq_itor_release(&itor); }
};

// Copies the whole file as bytes; a file that cannot be opened yields an empty string, which the
// comparisons below then fail on.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh sequence store with one sequence, "seq", and a reader on it.
class SequenceStore : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs of the same test apart, and remove_all clears
        // anything left by an earlier run under the same name.
        root_ = fs::temp_directory_path() / ("ombrix-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "seq");
        // Frames are looked up as root/<sequence name>/<frame file>, which is why every helper
        // writes under root_/"seq".
        reader_.reset(sx_tavri_create(root_.c_str()));
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override { fs::remove_all(root_); }

    // PNG frames use six digits and raw-pair files four digits plus their suffix: frame(7,
    // "dim.txt") is root/seq/0007.dim.txt and frame(7, "png") is root/seq/000007.png.
    fs::path frame(int n, const char* suffix) const {
        char name[32];
        if (std::string(suffix) == "png") {
            std::snprintf(name, sizeof name, "%06d.png", n);
        } else {
            std::snprintf(name, sizeof name, "%04d.%s", n, suffix);
        }
        return root_ / "seq" / name;
    }

    void write(const fs::path& path, const std::string& bytes) const {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A raw pair whose pixel i is base + i.
    void write_raw(int n, int width, int height, int base = 0) const {
        // The size line holds 1, the width and the height. Pixels are one byte each, so a 4x3
        // frame has 12 bytes, and base + i wraps as a char past 255.
        write(frame(n, "dim.txt"), "1 " + std::to_string(width) + " " + std::to_string(height) + "\n");
        std::string bytes;
        for (int i = 0; i < width * height; ++i) bytes.push_back(static_cast<char>(base + i));
        write(frame(n, "img.bin"), bytes);
    }

    // A grey PNG whose row y holds the value y.
    void write_png(int n, int width, int height) const {
        // Row y is filled with y cut to a byte, so row 300 holds 44; tests predict pixel values
        // from this pattern.
        quorbtest::GreyImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
        for (int y = 0; y < height; ++y) {
            std::fill_n(image.pixels.begin() + static_cast<ptrdiff_t>(y) * width, width, static_cast<uint8_t>(y));
        }
        ASSERT_TRUE(quorbtest::writePng(image, frame(n, "png").string()).has_value());
    }

    // Always loads sequence "seq"; the ImagePtr wrapper lets callers compare with nullptr and read
    // width, height and data.
    ImagePtr load(int n) const { return ImagePtr(sx_tavri_load_image(reader_.get(), "seq", n)); }

    fs::path root_;
    std::unique_ptr<sx_tavri, ReaderDeleter> reader_;
};

}  // namespace

TEST_F(SequenceStore, CountStopsAtTheFirstMissingFrame) {
    write_raw(1, 4, 3);
    write_raw(2, 4, 3);
    write_raw(3, 4, 3);
    // Frame 5 exists but 4 does not, so counting from 1 stops at 3. Once 4 is written the run
    // reaches 5, and a sequence folder that does not exist counts 0.
    write_png(5, 4, 6);
    EXPECT_EQ(sx_tavri_number_of_images(reader_.get(), "seq"), 3);
    write_png(4, 4, 6);
    EXPECT_EQ(sx_tavri_number_of_images(reader_.get(), "seq"), 5);
    EXPECT_EQ(sx_tavri_number_of_images(reader_.get(), "other"), 0);
}

TEST_F(SequenceStore, RawPairsLoadAsTheirBytes) {
    write_raw(1, 4, 3, 10);
    const ImagePtr image = load(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->data[0], 10);
    // Pixel i is 10 + i, so the last of the 12 pixels, index 11, is 21.
    EXPECT_EQ(image->data[11], 21);
}

TEST_F(SequenceStore, PngFramesLoadAsLuminanceOrWhole) {
    write_png(1, 640, 720);
    const ImagePtr luminance = load(1);
    ASSERT_NE(luminance, nullptr);
    EXPECT_EQ(luminance->width, 640);
    // The 720-row PNG is read as NV21: 480 luminance rows plus 240 chroma rows, since 480 * 1.5 =
    // 720. The plain loader returns only the luminance part.
    EXPECT_EQ(luminance->height, 480);
    // Row 479 is the last luminance row and holds 479 % 256 = 223.
    EXPECT_EQ(luminance->data[479 * 640], 479 % 256);

    const ImagePtr whole(sx_tavri_load_image_nv21(reader_.get(), "seq", 1));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->width, 640);
    EXPECT_EQ(whole->height, 720);
    // The whole loader keeps all 720 rows, so the last row, 719, holds 719 % 256 = 207.
    EXPECT_EQ(whole->data[719 * 640], 719 % 256);

    // The NV21 loader reads only the PNG form.
    write_raw(2, 4, 3);
    EXPECT_EQ(sx_tavri_load_image_nv21(reader_.get(), "seq", 2), nullptr);
}

TEST_F(SequenceStore, UnreadableFramesLoadAsNullAndLeakNothing) {
    struct Case {
        const char* what;
        std::string dim;  // empty: no ".dim.txt"
        int bin_bytes;    // -1: no ".img.bin"
        bool png;
        bool allocates;  // a frame refused for its size allocates nothing
    };
    // Each case breaks frame 1 in its own way and every one must give null. "integer out of range"
    // has a height beyond a 32-bit int, and no case here may allocate at all.
    const Case cases[] = {
        {"two integers", "1 4", 12, false, false},
        {"a word for the height", "1 4 x", 12, false, false},
        {"zero width", "1 0 3", 12, false, false},
        {"negative height", "1 4 -3", 12, false, false},
        {"product above the pixel limit", "1 16385 16384", 12, false, false},
        {"integer out of range", "1 4 99999999999", 12, false, false},
        {"short pixels", "1 4 3", 11, false, false},
        {"no pixels", "1 4 3", -1, false, false},
        // A frame with a ".dim.txt" is not looked for as a PNG.
        {"no pixels beside a PNG", "1 4 3", -1, true, false},
        {"nothing", "", -1, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so files from the previous case cannot combine
        // with this one.
        fs::remove_all(root_ / "seq");
        fs::create_directories(root_ / "seq");
        if (!c.dim.empty()) write(frame(1, "dim.txt"), c.dim);
        if (c.bin_bytes >= 0) write(frame(1, "img.bin"), std::string(static_cast<size_t>(c.bin_bytes), 'a'));
        if (c.png) write_png(1, 4, 6);
        // Live allocations are counted before the load and must match after it, so any allocation
        // made on a failure path must already be freed.
        const int32_t live = sx_testing_live_allocations();
        sx_testing_fail_allocation(0);  // restarts the allocation count
        EXPECT_EQ(load(1), nullptr) << c.what;
        // With allocates false in every row, each refusal must happen before anything is
        // allocated.
        EXPECT_EQ(sx_testing_allocation_count() > 0, c.allocates) << c.what;
        EXPECT_EQ(sx_testing_live_allocations(), live) << c.what;
    }
    fs::remove_all(root_ / "seq");
    fs::create_directories(root_ / "seq");
    // A PNG name holding plain text fails decoding in both loaders.
    write(frame(1, "png"), "not a png at all");
    EXPECT_EQ(load(1), nullptr);
    EXPECT_EQ(sx_tavri_load_image_nv21(reader_.get(), "seq", 1), nullptr);
}

// Frames a hostile store may hold: each gives null at once, without waiting
// on a FIFO, reading a device or decoding a PNG whose header declares more
// pixels than the platform's limit.
TEST_F(SequenceStore, FramesThatAreNotPicturesWithinTheLimitsLoadAsNullAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a folder for the PNG", [&] { fs::create_directory(frame(1, "png")); }},
        {"a FIFO for the PNG", [&] { ASSERT_EQ(::mkfifo(frame(1, "png").c_str(), 0600), 0); }},
        {"a FIFO for the size file", [&] { ASSERT_EQ(::mkfifo(frame(1, "dim.txt").c_str(), 0600), 0); }},
        {"a FIFO for the pixels", [&] {
             write(frame(1, "dim.txt"), "1 4 3");
             ASSERT_EQ(::mkfifo(frame(1, "img.bin").c_str(), 0600), 0);
         }},
        {"/dev/zero for the pixels", [&] {
             write(frame(1, "dim.txt"), "1 4 3");
             fs::create_symlink("/dev/zero", frame(1, "img.bin"));
         }},
        {"a PNG declaring 16384x16384", [&] { platform::test::writeFile(frame(1, "png"), platform::test::zeroPng(16384, 16384)); }},
        // Above the PNG limit, within the general one: decoding a 16-bit
        // RGBA PNG of that size takes gigabytes.
        {"a PNG declaring 6000x4001", [&] { platform::test::writeFile(frame(1, "png"), platform::test::zeroPng(6000, 4001)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "seq");
        fs::create_directories(root_ / "seq");
        c.make();
        // Peak memory is compared only if the counter could be reset and both readings exist;
        // otherwise the case checks only that null comes back in time.
        const bool peak_resets = platform::test::resetPeakMemory();
        const auto before = platform::test::peakMemoryKiB();
        // The load runs on its own thread, so a reader blocked on a FIFO makes the test fail
        // instead of hanging it.
        auto loading = std::async(std::launch::async, [&] { return load(1); });
        // A bound for a reader stuck on a FIFO, never reached by a slow one.
        if (loading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "still reading";
            for (const char* suffix : {"png", "dim.txt", "img.bin"}) {  // lets a reader waiting on a FIFO go
                // A non-blocking write-only open of a FIFO succeeds only while a reader has it
                // open, which releases that reader; closing then gives it end of file. For a
                // missing name the open fails and nothing happens.
                const int fd = ::open(frame(1, suffix).c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
            // Waits for the load to end before the next case deletes the folder it may still be
            // reading.
            loading.wait();
            continue;
        }
        EXPECT_EQ(loading.get(), nullptr);
        const auto after = platform::test::peakMemoryKiB();
        if (peak_resets && before && after) {
            // The bound is 64 * 1024 KiB, that is 64 MiB above the peak measured before the load.
            EXPECT_LT(*after - *before, 64 * 1024) << "KiB more at the peak";
        }
    }
}

TEST_F(SequenceStore, NamesOutsideTheRootAndOverlongPathsNameNoFrame) {
    write_raw(1, 4, 3);
    EXPECT_NE(load(1), nullptr);
    // Even "seq/../seq", which reaches the same folder, and the absolute "/seq" are refused, so
    // the name is judged as written.
    for (const char* name : {"", ".", "..", "seq/../seq", "/seq"}) {
        EXPECT_EQ(sx_tavri_load_image(reader_.get(), name, 1), nullptr) << name;
        EXPECT_EQ(sx_tavri_number_of_images(reader_.get(), name), 0) << name;
    }
    // One 4100-character component makes every frame path longer than Linux's usual 4096-byte
    // PATH_MAX. The reader is still created but finds no frame and counts 0.
    const std::string long_root = root_.string() + "/" + std::string(4100, 'r');
    std::unique_ptr<sx_tavri, ReaderDeleter> far(sx_tavri_create(long_root.c_str()));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(sx_tavri_load_image(far.get(), "seq", 1), nullptr);
    EXPECT_EQ(sx_tavri_number_of_images(far.get(), "seq"), 0);
}

TEST_F(SequenceStore, IteratorRetriesAMissingFrame) {
    write_raw(1, 4, 3, 1);
    write_png(2, 4, 6);
    std::unique_ptr<sx_tavri_seq_itor, ItorDeleter> itor(sx_tavri_seq_itor_create(reader_.get(), "seq"));
    ASSERT_NE(itor, nullptr);
    // count starts at 0 and rises by one for each frame returned.
    EXPECT_EQ(itor->count, 0);
    // Frame 1 is raw with base 1, so its first pixel is 1. Frame 2 is a 4x6 PNG whose luminance
    // part is 4 rows, since 6 = 4 * 1.5.
    EXPECT_EQ(ImagePtr(sx_tavri_seq_itor_next(itor.get()))->data[0], 1);
    EXPECT_EQ(ImagePtr(sx_tavri_seq_itor_next(itor.get()))->height, 4);
    // There is no frame 3 yet, so next returns null and count stays 2, twice. The gap is not
    // skipped.
    EXPECT_EQ(sx_tavri_seq_itor_next(itor.get()), nullptr);
    EXPECT_EQ(itor->count, 2);
    EXPECT_EQ(sx_tavri_seq_itor_next(itor.get()), nullptr);
    EXPECT_EQ(itor->count, 2);

    write_raw(3, 2, 2, 9);
    // Once frame 3 appears, the same iterator returns it instead of staying at the end.
    const ImagePtr third(sx_tavri_seq_itor_next(itor.get()));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->data[0], 9);
    EXPECT_EQ(itor->count, 3);

    // The NV21 iterator reads the PNG frames only.
    std::unique_ptr<sx_tavri_seq_itor, ItorDeleter> nv21(sx_tavri_seq_itor_create(reader_.get(), "seq"));
    // Frame 1 is a raw pair, so the NV21 iterator stops at once without advancing count.
    EXPECT_EQ(sx_tavri_seq_itor_next_nv21(nv21.get()), nullptr);
    EXPECT_EQ(nv21->count, 0);
}

TEST_F(SequenceStore, DumpsWriteToTheStreamAndTheNamedFile) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    const sx_point2_i points[2] = {sx_point2_make_i(1, 2), sx_point2_make_i(-3, 4)};
    const std::string dir = root_.string();
    // The format string and its arguments build the file name, here root/points-7.txt. Each point
    // goes as "x y" on its own line, to the stream and to the file.
    EXPECT_EQ(sx_write_point2_i_array(points, 2, stream, "%s/points-%d.txt", dir.c_str(), 7), 0);
    EXPECT_EQ(read_file(root_ / "points-7.txt"), "1 2\n-3 4\n");
    std::rewind(stream);
    char text[32] = {};
    // Nine bytes: "1 2\n" is four and "-3 4\n" is five.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, stream), 9u);
    EXPECT_STREQ(text, "1 2\n-3 4\n");
    std::fclose(stream);

    double values[6] = {1, 0.5, -2, 0, 3, 0.25};
    sx_matrix_f64 m = sx_matrix_wrap_array_f64(values, 2, 3);
    EXPECT_EQ(sx_write_matrix_f64(&m, nullptr, "%s/m.txt", dir.c_str()), 0);
    // Values print with 16 decimals, space-separated, one matrix row per line, and the six values
    // are read as 2 rows of 3, row by row.
    EXPECT_EQ(read_file(root_ / "m.txt"),
              "1.0000000000000000 0.5000000000000000 -2.0000000000000000\n"
              "0.0000000000000000 3.0000000000000000 0.2500000000000000\n");
    EXPECT_EQ(sx_write_array_matrix_f64(values, 2, 3, nullptr, "%s/a.txt", dir.c_str()), 0);
    EXPECT_EQ(read_file(root_ / "a.txt"), read_file(root_ / "m.txt"));
    // Column 1 of this row-major 2x3 matrix is values[1] and values[4], that is 0.5 and 3.
    sx_vector_f64 column = sx_matrix_column_f64(&m, 1);
    EXPECT_EQ(sx_write_vector_f64(&column, nullptr, "%s/v.txt", dir.c_str()), 0);
    EXPECT_EQ(read_file(root_ / "v.txt"), "0.5000000000000000\n3.0000000000000000\n");
    const sx_ell_params_f64 e{1, 2, 3, 4, 0.5};
    // The five fields of one ellipse go on a single line.
    EXPECT_EQ(sx_write_ell_params_array(&e, 1, nullptr, "%s/e.txt", dir.c_str()), 0);
    EXPECT_EQ(read_file(root_ / "e.txt"),
              "1.0000000000000000 2.0000000000000000 3.0000000000000000 4.0000000000000000 0.5000000000000000\n");

    // A name that does not fit the path buffer makes no file.
    const std::string long_name(5000, 'n');
    EXPECT_EQ(sx_write_point2_i_array(points, 2, nullptr, "%s/%s", dir.c_str(), long_name.c_str()), 0);
    // Only "seq" and the five dumps above exist, six entries in all. The overlong name made no
    // file, yet the call still returned 0.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 6);
}

// A FIFO or a device at a dump's name is never waited on: like a file that
// cannot be opened, it is left alone and the stream's text still written.
// A dump used to wait there for a reader for good.
TEST_F(SequenceStore, DumpsLeaveWhatIsNotARegularFileAlone) {
    const auto fifo = root_ / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const sx_point2_i points[1] = {sx_point2_make_i(1, 2)};
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    // The FIFO is skipped and the call still returns 0, and the stream still gets "1 2\n", four
    // bytes.
    EXPECT_EQ(sx_write_point2_i_array(points, 1, stream, "%s", fifo.c_str()), 0);
    EXPECT_EQ(std::ftell(stream), 4);
    std::fclose(stream);
    // /dev/full as the target also leaves the point dump returning 0.
    EXPECT_EQ(sx_write_point2_i_array(points, 1, nullptr, "%s", "/dev/full"), 0);
    sx_image_u8* grey = sx_image_create_u8(4, 4);
    ASSERT_NE(grey, nullptr);
    // The fake NV21 writer, unlike the point dump, reports both the FIFO and /dev/full with a
    // nonzero result.
    EXPECT_NE(sx_write_fake_nv21_from_channels(grey, grey, "%s", fifo.c_str()), 0);
    EXPECT_NE(sx_write_fake_nv21_from_channels(grey, grey, "%s", "/dev/full"), 0);
    sx_image_release_u8(&grey);
    // The FIFO is still in place, not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SequenceStore, FakeNv21PictureLoadsBackThroughTheReader) {
    sx_image_u8* luminance = sx_image_create_u8(6, 4);
    sx_image_u8* chroma = sx_create_image_aligned_16(4, 2);  // narrower, with a wider row step
    std::fill_n(luminance->data, 24, 200);
    // Filling step * 2 bytes covers both chroma rows including any padding past the width of 4.
    std::fill_n(chroma->data, chroma->step * 2, 128);
    EXPECT_EQ(sx_write_fake_nv21_from_channels(luminance, chroma, "%s/seq/%06d.png", root_.c_str(), 1), 0);
    const ImagePtr whole(sx_tavri_load_image_nv21(reader_.get(), "seq", 1));
    ASSERT_NE(whole, nullptr);
    // The width of 6 comes from the luminance. The height of 6 is the 4 luminance rows plus the 2
    // chroma rows.
    EXPECT_EQ(whole->width, 6);
    EXPECT_EQ(whole->height, 6);
    // Index 3 * 6 + 5 is the last luminance pixel, and 4 * 6 + 3 is the last chroma column of the
    // first chroma row.
    EXPECT_EQ(whole->data[3 * 6 + 5], 200);
    EXPECT_EQ(whole->data[4 * 6 + 3], 128);
    EXPECT_EQ(whole->data[4 * 6 + 4], 0);  // zero fill right of the chroma rows
    const ImagePtr plain = load(1);
    ASSERT_NE(plain, nullptr);
    // The plain loader keeps only the 4 luminance rows.
    EXPECT_EQ(plain->height, 4);

    std::fill_n(luminance->data, 24, 5);
    EXPECT_EQ(sx_write_bin_image_u8(luminance, nullptr, "%s/raw.bin", root_.c_str()), 0);
    // The binary dump is just the 24 pixel bytes, row after row, with no header.
    EXPECT_EQ(read_file(root_ / "raw.bin"), std::string(24, '\x05'));
    sx_image_release_u8(&luminance);
    sx_image_release_u8(&chroma);
}

TEST_F(SequenceStore, RenderedSequencesReadBackFrameByFrame) {
    quorbtest::RenderOptions render;
    render.width = 96;
    render.height = 64;
    // encodeCode returns an expected value, and dereferencing it relies on this code being
    // accepted.
    const quorbtest::Tag tag{*quorbtest::encodeCode("4abcdefgh")};
    const quorbtest::TagPose start{40, 32, 20};
    for (const auto form : {quorbtest::FrameForm::RawPair, quorbtest::FrameForm::Nv21Png}) {
        const char* name = form == quorbtest::FrameForm::RawPair ? "raw" : "nv21";
        // Three frames per form; the loop below expects the centre to move 8 pixels right from
        // frame to frame.
        const quorbtest::SequenceOptions options{3, 8, 0, form};
        ASSERT_TRUE(quorbtest::writeMovingTagSequence(tag, start, render, options, root_.string(), name).has_value());
        EXPECT_EQ(sx_tavri_number_of_images(reader_.get(), name), 3) << name;
        for (int n = 1; n <= 3; ++n) {
            quorbtest::TagPose pose = start;
            pose.centreX += 8 * (n - 1);
            const auto expected = quorbtest::renderTag(tag, pose, render);
            const ImagePtr image(sx_tavri_load_image(reader_.get(), name, n));
            ASSERT_NE(image, nullptr) << name << " " << n;
            ASSERT_EQ(image->width, 96);
            ASSERT_EQ(image->height, 64);
            // Both forms must read back byte for byte as the tag rendered alone at that frame's
            // pose.
            EXPECT_TRUE(std::equal(expected->pixels.begin(), expected->pixels.end(), image->data)) << name << " " << n;
        }
    }
    const ImagePtr whole(sx_tavri_load_image_nv21(reader_.get(), "nv21", 1));
    ASSERT_NE(whole, nullptr);
    // The NV21 height is 64 * 1.5 = 96, stored at the 96-pixel width.
    EXPECT_EQ(whole->height, 96);
    // Row 95 is the last chroma row, and its first byte holds 128.
    EXPECT_EQ(whole->data[95 * 96], 128);  // neutral chroma
    // A sequence name containing ".." is refused by the writer as well.
    EXPECT_FALSE(quorbtest::writeMovingTagSequence(tag, start, render, {}, root_.string(), "../out").has_value());
}
