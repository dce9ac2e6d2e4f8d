/*
 * RecordingCoverView turns each CoverView operation into one text line under a mutex, so a test
 * can drive a controller from any thread and then read back the exact order of calls with calls().
 * Covers are rendered with the script number formatters, so the lines match what the web view
 * would write. The view always reports ready and keeps no delegates, so nothing waits on a page.
 * FakeResolver lists every requested vxcode and either completes at once or keeps the completion
 * in pending for the test to run later.
 */
#pragma once
// Stand-ins around the state machines: a cover view that records each call
// as a line of text, and a resolver that answers as a test tells it to.

#include "ombrix/CoverView.h"
#include "ombrix/ScriptText.h"

#include <mutex>
#include <string>
#include <vector>

namespace ombrix::test {

// Any mode that is not OnQuorb is read with std::get<InSplash>, which throws if it holds something
// else; e.g. OnQuorb{{1, 0.25}} gives "onQuorb [1, 0.25]" and InSplash{0.9} gives "inSplash 0.9".
inline std::string modeText(const CoverMode& mode) {
  if (auto onQuorb = std::get_if<OnQuorb>(&mode)) return "onQuorb " + scriptArrayText(onQuorb->withHomography);
  return "inSplash " + scriptDoubleText(std::get<InSplash>(mode).withProportion);
}

class RecordingCoverView final : public CoverView {
 public:
  // Returns a copy taken under the lock, so the test may read while other threads are still
  // recording.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  // Always ready, so callers never hold work back; the delegate setters drop what they are given
  // and the getters return empty pointers.
  bool isReady() const override { return true; }
  std::weak_ptr<CoverViewStateDelegate> stateDelegate() const override { return {}; }
  void setStateDelegate(std::weak_ptr<CoverViewStateDelegate>) override {}
  std::weak_ptr<CoverViewInteractionDelegate> interactionDelegate() const override { return {}; }
  void setInteractionDelegate(std::weak_ptr<CoverViewInteractionDelegate>) override {}

  void set(platform::Rect) override { record("geometry"); }
  void set(const std::string&) override { record("loader"); }
  // For example, initCover(InSplash{0.9}, "A") records "init A inSplash 0.9".
  void initCover(const CoverMode& mode, const std::string& code) override { record("init " + code + " " + modeText(mode)); }
  void removeCover(const std::string& code) override { record("remove " + code); }
  // Only the content and the code are kept; the three middle texts are not recorded.
  void set(const std::string& content, const std::string&, const std::string&, const std::string&,
           const std::string& code) override {
    record("content " + code + " " + content);
  }
  // For example, OnQuorb{{1, 0.25}} for "A" over 50 ms records "move A onQuorb [1, 0.25] 50".
  void set(const CoverMode& mode, const std::string& code, std::int64_t ms) override {
    record("move " + code + " " + modeText(mode) + " " + std::to_string(ms));
  }
  void hide(const std::string& code) override { record("hide " + code); }
  void close(const std::string& code) override { record("close " + code); }
  void closeAll() override { record("closeAll"); }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Mutable so the const calls() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

class FakeResolver final : public CoverResolver {
 public:
  enum class Answer { cover, nothing, later };

  explicit FakeResolver(Answer answer = Answer::cover) : answer_(answer) {}

  // The code is recorded before answering, so requested also lists requests that are answered
  // later. With cover or nothing, the completion runs on the caller's thread before resolve
  // returns, with a Cover whose first text is "page " plus the vxcode, or with nullptr.
  void resolve(std::shared_ptr<const Quorb> quorb, Completion completion) override {
    requested.push_back(quorb->vxcode());
    if (answer_ == Answer::later) {
      pending.push_back(std::move(completion));
    } else {
      completion(answer_ == Answer::cover ? std::make_shared<const Cover>("page " + quorb->vxcode(), "{}", "{}", "{}")
                                          : nullptr);
    }
  }

  std::vector<std::string> requested;
  // Completions kept in request order; nothing runs them unless the test calls them.
  std::vector<Completion> pending;

 private:
  Answer answer_;
};

}  // namespace ombrix::test
