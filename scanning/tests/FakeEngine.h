/*
 * FakeEngine writes every call into a Record shared with the test, so the test can script results
 * before frames arrive and inspect them afterwards. Scripted results are the creation statuses and
 * the tag list; recorded values are the call names, sizes, options, last plane and last bitmap.
 * Each method takes the engine's mutex while touching the Record. Detection always returns 0 and
 * changes nothing, so the tags reported are exactly those the test placed in tags.
 */
#pragma once
// A stand-in for the tag engine that reports what it was told to and
// records every call, so frame loops can be checked without real tags.

#include "ombrix/SalvexEngine.h"

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::test {

struct FakeTag {
  int32_t id;
  std::optional<std::string> code;
  std::optional<std::array<double, 9>> homography;
};

class FakeEngine final : public SalvexEngine {
 public:
  struct Record {
    std::vector<std::string> calls;
    std::deque<int32_t> createStatuses;  // next creation results; 0 once empty
    std::vector<FakeTag> tags;
    std::vector<uint8_t> lastPlane;
    std::optional<SalvexBitmap> lastBitmap;
    std::optional<SalvexOptions> lastOptions;
    int32_t width = 0, height = 0;
    // True only between a create that returned 0 and the next release.
    bool sessionOpen = false;
  };

  explicit FakeEngine(std::shared_ptr<Record> record) : r_(std::move(record)) {}

  // With createStatuses {-1}, the first create returns -1 and leaves the session closed; the next
  // returns 0 and opens it.
  int32_t createSessionWithImageWidth(int32_t width, int32_t height, const SalvexOptions& options) override {
    std::lock_guard lock(mutex_);
    r_->calls.push_back("create");
    r_->width = width;
    r_->height = height;
    r_->lastOptions = options;
    int32_t status = 0;
    if (!r_->createStatuses.empty()) {
      status = r_->createStatuses.front();
      r_->createStatuses.pop_front();
    }
    r_->sessionOpen = status == 0;
    return status;
  }
  // Returns 0 even when no session is open.
  int32_t releaseSession() override {
    std::lock_guard lock(mutex_);
    r_->calls.push_back("release");
    r_->sessionOpen = false;
    return 0;
  }
  // The bytes are copied, so the test can check them after the caller's buffer is gone.
  int32_t preprocess(std::span<const uint8_t> data, int32_t) override {
    std::lock_guard lock(mutex_);
    r_->calls.push_back("preprocess");
    r_->lastPlane.assign(data.begin(), data.end());
    return 0;
  }
  int32_t preprocessimage(const SalvexBitmap& image, int32_t) override {
    std::lock_guard lock(mutex_);
    r_->calls.push_back("preprocessimage");
    r_->lastBitmap = image;
    return 0;
  }
  int32_t detectAndTrack() override {
    std::lock_guard lock(mutex_);
    r_->calls.push_back("detect");
    return 0;
  }
  int32_t getNumberOfQuorbs() const override {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(r_->tags.size());
  }
  int32_t getQuorbId(int32_t index) const override {
    std::lock_guard lock(mutex_);
    // An index outside the list gives -1; with two tags, index 2 gives -1.
    return index >= 0 && index < static_cast<int32_t>(r_->tags.size()) ? r_->tags[static_cast<std::size_t>(index)].id : -1;
  }
  std::optional<std::string> getQuorbVxCodeFor(int32_t id) const override {
    std::lock_guard lock(mutex_);
    // The first tag with a matching id wins. A tag without a code gives nullopt, the same as an
    // unknown id.
    for (const auto& tag : r_->tags)
      if (tag.id == id) return tag.code;
    return std::nullopt;
  }
  std::optional<std::array<double, 9>> getQuorbHomographyFor(int32_t id) const override {
    std::lock_guard lock(mutex_);
    for (const auto& tag : r_->tags)
      if (tag.id == id) return tag.homography;
    return std::nullopt;
  }

 private:
  // Shared so the test keeps the Record while the engine belongs to the code under test.
  std::shared_ptr<Record> r_;
  mutable std::mutex mutex_;
};

}  // namespace ombrix::test
