// Image rows and pictures by address over loopback HTTP: what is shown, what
// is cached, what is logged, and which answer a reused view keeps.

#include "LogCapture.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TestServer.h"
#include "platform/ui/RemoteImageLoader.h"
#include "tindra/ImageComponent.h"
#include "platform/testing/WaitBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindra {
namespace {

// Red is set to the given value, green and blue to 0, and alpha to 255. The width alone tells the
// tests which answer a view shows.
platform::Image solidPicture(int width, int height, std::uint8_t red) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {red, 0, 0, 255});
  return *platform::Image::fromRGBA(width, height, std::move(rgba));
}

// The PNG bytes as a string, the form the test server's answer bodies take.
std::string pngText(const platform::Image& image) {
  const auto data = image.pngData();
  return std::string(data->begin(), data->end());
}

// The prefix each logged load failure is expected to start with.
constexpr const char* kErrorLine = "ERROR LOADING IMAGES FROM URL: ";

class ImageLoading : public ::testing::Test {
 protected:
  // Each path answers a picture of its own width: a 8, A 3, b 2, slow 5 after 300 ms, and
  // missing.png 6. huge.png declares 8000 × 5001 = 40,008,000 pixels.
  ImageLoading() {
    server.answer("/a.png", {200, {{"Content-Type", "image/png"}}, pngText(solidPicture(8, 4, 200))});
    server.answer("/A.png", {200, {}, pngText(solidPicture(3, 3, 30))});
    server.answer("/b.png", {200, {}, pngText(solidPicture(2, 2, 10))});
    server.answer("/slow.png", {200, {}, pngText(solidPicture(5, 5, 50)), std::chrono::milliseconds(300)});
    server.answer("/missing", {404, {{"Content-Type", "text/html"}}, "<html>not here</html>"});
    server.answer("/missing.png", {404, {}, pngText(solidPicture(6, 6, 60))});
    server.answer("/huge.png", {200, {}, platform::test::zeroPng(8000, 5001)});
    server.answer("/bounce", {302, {{"Location", "file:///etc/hostname"}}, ""});
  }
  // Loads into `view` and waits until the load has ended.
  void load(platform::ImageView& view, const std::string& address, std::optional<platform::Image> placeholder = std::nullopt) {
    bool done = false;
    // Waits on the completion block. EXPECT rather than ASSERT lets the calling test go on, and
    // the message names the address.
    loadImage(view, address, std::move(placeholder), [&] { done = true; });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return done; })) << address;
  }
  std::size_t requestsFor(std::string_view path) const {
    const auto all = server.requests();
    // Counts the captured requests whose path equals the given one.
    return static_cast<std::size_t>(std::ranges::count(all, path, &platform::CapturedRequest::path));
  }
  // 0 means no picture. The placeholder is 1 pixel wide, so 1 means the placeholder is shown.
  static int widthShown(const platform::ImageView& view) { return view.image() ? view.image()->pixelWidth() : 0; }

  platform::TestServer server;
  std::shared_ptr<platform::ImageView> view = std::make_shared<platform::ImageView>();
  platform::Image placeholder = solidPicture(1, 1, 1);
};

TEST_F(ImageLoading, APictureIsShownAndCachedByItsExactText) {
  test_support::LogCapture log;
  view->setImage(placeholder);
  // Started without waiting and without a placeholder, so the earlier placeholder must go at once.
  loadImage(*view, server.url("/slow.png"));
  EXPECT_FALSE(view->image()) << "cleared at once";
  load(*view, server.url("/a.png"));
  EXPECT_EQ(widthShown(*view), 8);
  auto second = std::make_shared<platform::ImageView>();
  // A second view asking for the same text is expected to be served from the cache.
  load(*second, server.url("/a.png"));
  EXPECT_EQ(widthShown(*second), 8);
  // The slow request may still be on its way: only a.png's are counted.
  EXPECT_EQ(requestsFor("/a.png"), 1u) << "a.png once, then from the cache";
  // Texts differing only in case are two keys, two requests.
  load(*second, server.url("/A.png"));
  EXPECT_EQ(widthShown(*second), 3);
  EXPECT_TRUE(platform::RemoteImageLoader::shared().cachedImage(server.url("/a.png")));
  EXPECT_TRUE(platform::RemoteImageLoader::shared().cachedImage(server.url("/A.png")));
  // The status is not looked at: a picture answered 404 is a picture.
  load(*second, server.url("/missing.png"));
  EXPECT_EQ(widthShown(*second), 6);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ImageLoading, FailuresShowNothingOrThePlaceholder) {
  struct Case {
    std::string address;
    int shownWidth;  // 0: nothing; 1: the placeholder
    bool logged;
    bool requested;
  };
  const std::string refused = "http://127.0.0.1:9/a.png";
  // Only the unreachable host shows the placeholder and logs. The HTML page and the oversize
  // picture are fetched but show nothing, even though a placeholder is given. Invalid and non-HTTP
  // addresses make no request. No case is cached.
  const std::vector<Case> cases{
      {server.url("/missing"), 0, false, true},          // an HTML page
      {server.url("/huge.png"), 0, false, true},         // declares more than 40 megapixels
      {refused, 1, true, false},                         // nobody listens
      {"not an address", 0, false, false},               // invalid
      {"file:///etc/hostname", 0, false, false},         // not http or https
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    test_support::LogCapture log;
    // Taking the count before and after isolates this case's requests.
    const auto before = server.requestCount();
    load(*view, c.address, placeholder);
    EXPECT_EQ(widthShown(*view), c.shownWidth);
    EXPECT_FALSE(platform::RemoteImageLoader::shared().cachedImage(c.address));
    EXPECT_EQ(server.requestCount() - before, c.requested ? 1u : 0u);
    const auto lines = log.lines();
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with(kErrorLine)) << lines[0];
      EXPECT_GT(lines[0].size(), std::string(kErrorLine).size()) << "with the error's text";
    } else {
      // gtest evaluates the streamed message only when the check fails, so front() is reached only
      // on a non-empty list.
      EXPECT_TRUE(lines.empty()) << lines.front();
    }
  }
  // A redirect to a file is not followed.
  load(*view, server.url("/bounce"));
  EXPECT_FALSE(view->image());
}

TEST_F(ImageLoading, AReusedViewShowsOnlyTheLastAddressAsked) {
  // slow.png is asked for first and b.png after. Once slow's answer has been cached, the view must
  // still show b's width of 2, not slow's 5.
  loadImage(*view, server.url("/slow.png"));
  load(*view, server.url("/b.png"));
  ASSERT_TRUE(platform::test::runMainUntil(
      [&] { return platform::RemoteImageLoader::shared().cachedImage(server.url("/slow.png")).has_value(); }));
  EXPECT_EQ(widthShown(*view), 2);
}

TEST_F(ImageLoading, AnImageRowLoadsItsAddressAndKeepsItsPictureWithoutOne) {
  auto cell = std::make_shared<ImageCell>();
  // The configure block sets the address before the cell is set up.
  auto component = ImageComponent::make("Plan", [&](ImageComponent& c) { c.setUrl(server.url("/a.png")); });
  cell->setComponent(component);
  cell->setup();
  EXPECT_EQ(cell->label()->text(), "Plan");
  EXPECT_EQ(cell->selectionStyle(), platform::TableViewCellSelectionStyle::none);
  // The load is asynchronous, so the loop runs until the 8-pixel a.png appears.
  ASSERT_TRUE(platform::test::runMainUntil([&] { return widthShown(*cell->componentImageView()) == 8; }));
  // Reused for a row without an address: the picture stays.
  cell->setComponent(ImageComponent::make("No address"));
  cell->setup();
  EXPECT_EQ(widthShown(*cell->componentImageView()), 8);
  EXPECT_EQ(ImageComponent::cellReuseIdentifier(), "ImageCell");
}

}  // namespace
}  // namespace tindra
