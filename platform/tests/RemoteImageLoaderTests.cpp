// Pictures by address over loopback HTTP: a picture, failures that keep the
// placeholder, the cache, a stale answer, and the circle filter.

#include "platform/dispatch/RunLoop.h"
#include "platform/testing/ReleaseProbe.h"
#include "platform/testing/ServiceRequestBoundsScope.h"
#include "platform/testing/TestServer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RemoteImageLoader.h"
#include "platform/testing/WaitBound.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace platform {
namespace {

Image solid(int w, int h, std::uint8_t red) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {red, 0, 0, 255});
  return *Image::fromRGBA(w, h, std::move(rgba));
}

std::string png(const Image& image) {
  auto data = image.pngData();
  return std::string(data->begin(), data->end());
}

class RemoteImages : public ::testing::Test {
 protected:
  RemoteImages() {
    server.answer("/a.png", {200, {{"Content-Type", "image/png"}}, png(solid(8, 4, 200))});
    server.answer("/b.png", {200, {{"Content-Type", "image/png"}}, png(solid(2, 2, 10))});
    server.answer("/slow.png", {200, {}, png(solid(3, 3, 50)), std::chrono::milliseconds(300)});
    server.answer("/missing.png", {404, {}, "no"});
    server.answer("/text.png", {200, {}, "<html>not a picture</html>"});
    server.answer("/bounce", {302, {{"Location", "file:///etc/passwd"}}, ""});
  }
  // Loads into `view` and waits for the completion.
  std::expected<Image, std::string> load(ImageView& view, const std::string& path, RemoteImageOptions options = {}) {
    std::optional<std::expected<Image, std::string>> result;
    loader.setImage(view, server.url(path), options, [&](auto r) { result = std::move(r); });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return result.has_value(); }));
    return result.value_or(std::unexpected(std::string("no answer")));
  }
  TestServer server;
  RemoteImageLoader loader{2};
  std::shared_ptr<ImageView> view = std::make_shared<ImageView>();
  Image placeholder = solid(1, 1, 1);
};

TEST_F(RemoteImages, PicturesFailuresAndTheCache) {
  struct Case {
    std::string path;
    bool ok;
    // How long a picture may take in all, however steadily it comes.
    std::chrono::milliseconds deadline = kDefaultRequestDeadline;
  };
  // A picture that comes a byte every 100 ms, each well within the idle time-out.
  server.answer("/trickle.png", {200, {{"Content-Type", "image/png"}}, png(solid(8, 4, 200)), std::chrono::milliseconds(0),
                                 std::chrono::milliseconds(100)});
  const test::ServiceRequestBoundsScope restore;
  for (const auto& c : std::vector<Case>{{"/missing.png", false},
                                         {"/text.png", false},
                                         {"/bounce", false},
                                         {"/trickle.png", false, std::chrono::milliseconds(500)},
                                         {"/a.png", true}}) {
    SCOPED_TRACE(c.path);
    setServiceRequestBounds({.deadline = c.deadline});
    view->setImage(std::nullopt);
    RemoteImageOptions options;
    options.placeholder = placeholder;
    auto result = load(*view, c.path, options);
    EXPECT_EQ(result.has_value(), c.ok);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelWidth(), c.ok ? 8 : 1) << "a failure keeps the placeholder";
  }
  // Not http or https: refused without a request.
  const std::size_t sent = server.requestCount();
  std::optional<std::expected<Image, std::string>> refused;
  loader.setImage(*view, "file:///etc/hosts", {}, [&](auto r) { refused = std::move(r); });
  RunLoop::main().runUntilIdle();
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);

  // The second load of an address comes from the cache: nothing is sent,
  // and its cross-dissolve is skipped unless asked for.
  AnimationJournal::clear();
  EXPECT_TRUE(load(*view, "/a.png"));
  EXPECT_EQ(server.requestCount(), sent);
  EXPECT_TRUE(AnimationJournal::records().empty());
  RemoteImageOptions run;
  run.cachedTransition = RemoteImageCachedTransition::run;
  EXPECT_TRUE(load(*view, "/a.png", run));
  ASSERT_EQ(AnimationJournal::records().size(), 1u);
  EXPECT_EQ(AnimationJournal::records()[0].duration, 0.2);

  // Capacity 2: the least recently used goes.
  EXPECT_TRUE(load(*view, "/b.png"));
  EXPECT_TRUE(load(*view, "/slow.png"));
  EXPECT_FALSE(loader.cachedImage(server.url("/a.png")));
  EXPECT_TRUE(loader.cachedImage(server.url("/b.png")));
}

TEST_F(RemoteImages, AStaleAnswerIsCachedButNotShown) {
  std::optional<std::expected<Image, std::string>> slow;
  loader.setImage(*view, server.url("/slow.png"), {}, [&](auto r) { slow = std::move(r); });
  EXPECT_TRUE(load(*view, "/b.png"));
  ASSERT_TRUE(platform::test::runMainUntil([&] { return slow.has_value(); }));
  EXPECT_TRUE(*slow);
  EXPECT_EQ(view->image()->pixelWidth(), 2) << "the view asked for b since";
  EXPECT_TRUE(loader.cachedImage(server.url("/slow.png")));
}

// What the caller's callbacks hold (its screen's views) is handed to the
// main queue that runs them, never copied, so that no owner is left on the
// thread that decoded the answer. The transport error's callback still comes
// only for a request without answer, with the view that waits.
TEST_F(RemoteImages, WhatTheCallbacksHoldIsReleasedOnTheMainQueue) {
  struct Case {
    const char* name;
    std::string address;
    bool unanswered = false;
  };
  const Case cases[] = {
      {"picture", server.url("/a.png")},
      {"cached picture", server.url("/a.png")},
      {"not a picture", server.url("/text.png")},
      {"no answer", "http://127.0.0.1:1/a.png", true},
      {"refused address", "file:///etc/hosts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ReleaseProbe forCompletion, forError;
    const std::vector records{forCompletion.record(), forError.record()};
    bool done = false;
    std::vector<View*> waiting;
    RemoteImageOptions options;
    options.onTransportError = [&waiting, probe = std::move(forError)](const std::string&, View* view) { waiting.push_back(view); };
    loader.setImage(*view, c.address, std::move(options), [&done, probe = std::move(forCompletion)](auto) { done = true; });
    ASSERT_TRUE(platform::test::runMainUntil([&] { return done; }));
    EXPECT_EQ(waiting, c.unanswered ? std::vector<View*>{view.get()} : std::vector<View*>{});
    ASSERT_TRUE(platform::test::runMainUntil([&] {
      return std::ranges::all_of(records, [](const auto& record) { return record->released == record->copies + 1; });
    }));
    for (const auto& record : records) {
      EXPECT_EQ(record->copies, 0);
      EXPECT_EQ(record->releasedOffMain, 0);
    }
  }
}

TEST(ImageFilter, FillAndCircleKeepsTheMiddleAndClearsTheCorners) {
  // Left half red, right half blue, 20 x 10: filled into 10 x 10, the middle
  // column is the border between them.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) rgba.insert(rgba.end(), {std::uint8_t(x < 10 ? 255 : 0), 0, std::uint8_t(x < 10 ? 0 : 255), 255});
  const Image wide = *Image::fromRGBA(20, 10, std::move(rgba));
  const Image circle = wide.filledAndCircled({10, 10});
  ASSERT_TRUE(circle.hasBitmap());
  EXPECT_EQ(circle.size(), (Size{10, 10}));
  auto pixel = [&](int x, int y) { return circle.pixels().subspan(static_cast<std::size_t>((y * 10 + x) * 4), 4); };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "corner outside the circle";
  EXPECT_EQ(pixel(4, 5)[0], 255) << "left of the middle is red";
  EXPECT_EQ(pixel(5, 5)[2], 255) << "right of the middle is blue";
  EXPECT_FALSE(wide.filledAndCircled({0, 10}).hasBitmap());
  EXPECT_FALSE(Image().filledAndCircled({10, 10}).hasBitmap());
}

}  // namespace
}  // namespace platform
