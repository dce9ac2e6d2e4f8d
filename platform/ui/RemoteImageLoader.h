#pragma once
// Pictures from web addresses into image views and buttons. The view shows
// the placeholder at once; the picture is fetched over http or https only
// (redirects included), within a time-out and a size cap, decoded off the
// main thread and kept in an in-memory cache of the most recently used
// addresses. A picture that arrives after its view has asked for another
// address is cached but not shown. Showing it is a 0.2 s cross-dissolve,
// recorded in the animation journal; a cached picture can skip it.

#include "platform/media/Image.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class Button;
class ImageView;
class View;

enum class RemoteImageCachedTransition { run, skip };

// The longest picture body fetched from a web address (20 MiB): the body is
// held whole, then decoded.
inline constexpr std::size_t kMaxRemoteImageBytes = 20 * 1024 * 1024;

struct RemoteImageOptions {
  std::optional<Image> placeholder;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  std::size_t maximumBytes = kMaxRemoteImageBytes;
  // Scaled to fill this size and cut to its inscribed circle.
  std::optional<Size> fillAndCircle;
  bool crossDissolve = true;
  RemoteImageCachedTransition cachedTransition = RemoteImageCachedTransition::skip;
  // False: any answer's bytes are decoded, whatever its HTTP status.
  bool checkStatus = true;
  // A picture declaring more pixels is refused before decoding; 0: the
  // process-wide cap of ImageLimits.h.
  std::uint64_t maximumPixels = 0;
  // True: the loader writes no notice of its own for a failure.
  bool quiet = false;
  // Called on the main queue when the request got no answer, with the
  // error's text and the view when it still waits for this address (null
  // when it asked for another since or is gone).
  std::function<void(const std::string& error, View* waitingView)> onTransportError;
};

class RemoteImageLoader {
 public:
  using CachedTransition = RemoteImageCachedTransition;
  using Options = RemoteImageOptions;
  using Completion = std::function<void(std::expected<Image, std::string>)>;

  explicit RemoteImageLoader(std::size_t cacheCapacity = 100) : state_(std::make_shared<State>(cacheCapacity)) {}
  static RemoteImageLoader& shared();

  // Main thread. The completion runs on the main queue with the picture or
  // why there is none (the placeholder then stays); it and the options'
  // callback are released there.
  void setImage(ImageView& view, const std::string& address, Options options = {}, Completion completion = {});
  void setImage(Button& button, const std::string& address, Options options = {}, Completion completion = {});
  // Forgets what a view asked for: a later answer is not shown.
  void cancel(const View& view);

  std::optional<Image> cachedImage(const std::string& address) const;
  void removeAllCachedImages();
  std::size_t cachedCount() const { return state_->order.size(); }

 private:
  using Apply = std::function<void(const Image&)>;
  // Shared with the answers in flight, which may outlive the loader.
  struct State {
    explicit State(std::size_t capacity) : capacity(capacity) {}
    std::size_t capacity;
    // Most recent first.
    std::list<std::pair<std::string, Image>> order;
    std::map<std::string, std::list<std::pair<std::string, Image>>::iterator> cache;
    // What each view asked for last, as a request number.
    std::map<const View*, std::uint64_t> asked;
    std::uint64_t nextRequest = 1;
    std::optional<Image> cached(const std::string& key) const;
    void remember(const std::string& key, const Image& image);
  };
  void load(View& view, const std::string& address, Options options, Apply apply, Completion completion);

  std::shared_ptr<State> state_;
};

}  // namespace platform
