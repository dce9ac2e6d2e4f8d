/*
 * Checks the cover cache over a download service that holds each download until the test answers
 * it. A load of a kind and digest either reads documents/covers/<kind>/<digest> at once, or starts
 * one download to that path and reports to every load waiting on it when it ends. Each load writes
 * into an Answer how often its completion ran and with what text or error. A test can therefore
 * tell an answer given before load returned from one given only after HeldDownloads::answer. The
 * tests cover the kinds' names, shared downloads, failures, size and encoding limits, and digests
 * refused as file names.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "ombrix/Cover.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "services/common/tests/ReadFile.h"
#include "services/common/tests/TestHome.h"
#include "services/scan/CoverCacheServiceImpl.h"
#include "services/scan/tests/HeldDownloads.h"

namespace plexa {
namespace {

// What one load's completion reported. calls stays 0 until the completion runs, and a count above
// 1 would show a completion run twice.
struct Answer {
    int calls = 0;
    std::optional<std::string> text;
    std::optional<std::error_code> error;
};

class CoverCacheServiceTest : public testing::TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        downloads = std::make_shared<testing::HeldDownloads>();
        cache = std::make_shared<CoverCacheServiceImpl>(downloads);
    }

    // Loads through the given service, or else the fixture's cache, from the test host followed by
    // the digest. The shared Answer outlives this call, so a completion that runs later from
    // answer() still has somewhere to write.
    std::shared_ptr<Answer> load(CoverFileType type, const std::string& md5, CoverCacheService* service = nullptr)
    {
        auto answer = std::make_shared<Answer>();
        (service ? service : cache.get())
            ->load(type, *platform::URL::parse("https://cdn.test/" + md5), md5,
                   [answer](std::optional<std::string> text, std::optional<std::error_code> error) {
                       // A count rather than a flag lets each test assert the completion ran
                       // exactly once, for example for both waiters of one shared download.
                       ++answer->calls;
                       answer->text = std::move(text);
                       answer->error = error;
                   });
        return answer;
    }

    // Where the cache keeps a file, for example documents/covers/template/abc-1. Download
    // destinations and files on disk are compared against it.
    static std::filesystem::path coverFile(const char* kind, const std::string& md5)
    {
        return platform::Sandbox::documents() / "covers" / kind / md5;
    }

    std::shared_ptr<testing::HeldDownloads> downloads;
    std::shared_ptr<CoverCacheServiceImpl> cache;
};

// Names are lowercase and matching is case-sensitive, so "Template" gives no kind.
TEST_F(CoverCacheServiceTest, KindsHaveTheirRawValues)
{
    EXPECT_EQ(rawValue(CoverFileType::template_), "template");
    EXPECT_EQ(rawValue(CoverFileType::design), "design");
    EXPECT_EQ(coverFileType("design"), CoverFileType::design);
    EXPECT_EQ(coverFileType("template"), CoverFileType::template_);
    EXPECT_FALSE(coverFileType("Template"));
}

TEST_F(CoverCacheServiceTest, DownloadsOnceThenAnswersFromTheDevice)
{
    const auto first = load(CoverFileType::template_, "abc-1");
    ASSERT_EQ(downloads->count(), 1u);
    EXPECT_EQ(downloads->calls()[0].url, "https://cdn.test/abc-1");
    EXPECT_EQ(downloads->calls()[0].destination, coverFile("template", "abc-1"));
    // Nothing is reported while the download is held.
    EXPECT_EQ(first->calls, 0);
    // The three bytes before <html> do not reach the text the load reports.
    downloads->answer(0, "\xEF\xBB\xBF<html>é</html>");
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(first->text, "<html>é</html>");
    EXPECT_FALSE(first->error);

    // A hit completes before load returns and downloads nothing.
    const auto hit = load(CoverFileType::template_, "abc-1");
    // The file written by the first download answers this load before load returns.
    EXPECT_EQ(hit->calls, 1);
    EXPECT_EQ(hit->text, "<html>é</html>");
    EXPECT_EQ(downloads->count(), 1u);

    // The same digest as a design is another file; a new digest a new one,
    // the old file kept.
    load(CoverFileType::design, "abc-1");
    load(CoverFileType::template_, "abc-2");
    ASSERT_EQ(downloads->count(), 3u);
    EXPECT_EQ(downloads->calls()[1].destination, coverFile("design", "abc-1"));
    EXPECT_EQ(downloads->calls()[2].destination, coverFile("template", "abc-2"));
    // Loading abc-2 leaves the abc-1 template file in place.
    EXPECT_TRUE(std::filesystem::exists(coverFile("template", "abc-1")));
}

TEST_F(CoverCacheServiceTest, OverlappingLoadsShareOneDownload)
{
    // Two loads of one kind and digest made before the first download ends wait on a single
    // download call.
    const auto a = load(CoverFileType::design, "same");
    const auto b = load(CoverFileType::design, "same");
    ASSERT_EQ(downloads->count(), 1u);
    downloads->answer(0, "{}");
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(a->text, "{}");
    EXPECT_EQ(b->text, "{}");

    // A file already on the device answers at once, even while a download of
    // it is still running.
    const auto waiting = load(CoverFileType::design, "later");
    // The file appears on disk while the "later" download is still held. The next load reads it
    // without a second download. Answering the held download afterwards reaches only the first
    // waiter, so hit->calls stays 1.
    std::ofstream(coverFile("design", "later")) << "{\"on\":\"disk\"}";
    const auto hit = load(CoverFileType::design, "later");
    EXPECT_EQ(hit->calls, 1);
    EXPECT_EQ(hit->text, R"({"on":"disk"})");
    ASSERT_EQ(downloads->count(), 2u);
    downloads->answer(1, "{}");
    EXPECT_EQ(waiting->calls, 1);
    EXPECT_EQ(hit->calls, 1);
}

TEST_F(CoverCacheServiceTest, FailuresGiveNoTextAndTheirError)
{
    // A failed download: every waiter gets its error, and a later load
    // downloads the file again.
    const auto failed = load(CoverFileType::design, "missing");
    const auto alsoWaiting = load(CoverFileType::design, "missing");
    ASSERT_EQ(downloads->count(), 1u);
    // nullopt makes HeldDownloads report resource not found. The cache gives each waiter
    // no_such_file_or_directory.
    downloads->answer(0, std::nullopt);
    for (const auto& answer : {failed, alsoWaiting}) {
        EXPECT_EQ(answer->calls, 1);
        EXPECT_FALSE(answer->text);
        EXPECT_EQ(answer->error, std::make_error_code(std::errc::no_such_file_or_directory));
    }
    // The failed download is not remembered, so a new load makes a second download call.
    const auto again = load(CoverFileType::design, "missing");
    ASSERT_EQ(downloads->count(), 2u);
    downloads->answer(1, "{}");
    EXPECT_EQ(again->text, "{}");

    // Not UTF-8: no text and the read error, after a download as from the
    // device.
    const auto downloaded = load(CoverFileType::design, "latin1");
    // The bytes are written, read back and refused. The file stays on disk, so the next load fails
    // the same way from the device without downloading, and the count stays at 3 below.
    downloads->answer(2, "caf\xE9");
    EXPECT_EQ(downloaded->calls, 1);
    EXPECT_FALSE(downloaded->text);
    EXPECT_EQ(downloaded->error, std::make_error_code(std::errc::illegal_byte_sequence));
    const auto cached = load(CoverFileType::design, "latin1");
    EXPECT_EQ(cached->calls, 1);
    EXPECT_FALSE(cached->text);
    EXPECT_EQ(cached->error, std::make_error_code(std::errc::illegal_byte_sequence));

    // A file longer than a cover file may be is not read.
    std::filesystem::create_directories(coverFile("template", "large").parent_path());
    std::ofstream(coverFile("template", "large")) << "<html>";
    // resize_file pads the file to one byte over ombrix::kMaxCoverFileBytes. The load finds it on
    // disk and refuses it with file_too_large, without downloading.
    std::filesystem::resize_file(coverFile("template", "large"), ombrix::kMaxCoverFileBytes + 1);
    const auto large = load(CoverFileType::template_, "large");
    EXPECT_EQ(large->calls, 1);
    EXPECT_FALSE(large->text);
    EXPECT_EQ(large->error, std::make_error_code(std::errc::file_too_large));
    EXPECT_EQ(downloads->count(), 3u);

    // Without a download service a missing file is answered at once.
    CoverCacheServiceImpl offline(nullptr);
    const auto none = load(CoverFileType::template_, "never", &offline);
    EXPECT_EQ(none->calls, 1);
    EXPECT_FALSE(none->text);
    EXPECT_FALSE(none->error);
}

TEST_F(CoverCacheServiceTest, DigestsThatAreNoPlainNameAreRefused)
{
    // Each of these is refused before any download or folder is made. They include an empty name,
    // dot paths, slashes, a leading slash, a space, an extension and 129 characters.
    for (const std::string& md5 : std::vector<std::string>{"", "..", "../escape", "a/b", "/etc/passwd", "a b", "x.json", "d\xC3\xA9",
                                  std::string(129, 'a')}) {
        const auto answer = load(CoverFileType::template_, md5);
        EXPECT_EQ(answer->calls, 1) << md5;
        EXPECT_FALSE(answer->text) << md5;
        EXPECT_TRUE(answer->error) << md5;
    }
    EXPECT_EQ(downloads->count(), 0u);
    // The refusal happens before the covers folder is created.
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::documents() / "covers"));
    // 128 characters is still accepted, so 128 is the longest name these cases allow.
    load(CoverFileType::template_, std::string(128, 'a'));
    EXPECT_EQ(downloads->count(), 1u);
}

} // namespace
} // namespace plexa
