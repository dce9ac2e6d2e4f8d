/*
 * Loads pictures by http or https address into image views and buttons through a shared state: a
 * least-recently-used cache, and a map from each view to the number of its latest request. Each
 * `setImage` shows any placeholder, then `load` answers from the cache at once or sends an HTTP
 * request whose body is decoded on the global queue. The result is applied on the main queue only
 * if the view is still alive and this is still its latest request, so an older answer never
 * replaces a newer one. The completion always runs on the main queue.
 */
#include "platform/ui/RemoteImageLoader.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

#include <span>
#include <utility>

namespace platform {

RemoteImageLoader& RemoteImageLoader::shared() {
  static RemoteImageLoader loader;
  return loader;
}

std::optional<Image> RemoteImageLoader::State::cached(const std::string& key) const {
  auto found = cache.find(key);
  // A lookup does not refresh recency; `remember` does.
  if (found == cache.end()) return std::nullopt;
  return found->second->second;
}

void RemoteImageLoader::State::remember(const std::string& key, const Image& image) {
  // `order` runs from most to least recent. With capacity 2, remembering A, B, then C drops A,
  // while remembering A again moves it to the front.
  if (auto found = cache.find(key); found != cache.end()) order.erase(found->second);
  order.emplace_front(key, image);
  cache[key] = order.begin();
  while (order.size() > capacity && !order.empty()) {
    cache.erase(order.back().first);
    order.pop_back();
  }
}

std::optional<Image> RemoteImageLoader::cachedImage(const std::string& address) const { return state_->cached(address); }

void RemoteImageLoader::removeAllCachedImages() {
  state_->order.clear();
  state_->cache.clear();
}

// The view forgets its request, so an answer still arriving is not shown, though its completion
// still runs.
void RemoteImageLoader::cancel(const View& view) { state_->asked.erase(&view); }

void RemoteImageLoader::setImage(ImageView& view, const std::string& address, Options options, Completion completion) {
  if (options.placeholder) view.setImage(options.placeholder);
  // `apply` holds the view by reference; `show` runs it only after locking the weak pointer.
  load(view, address, std::move(options), [&view](const Image& image) { view.setImage(image); }, std::move(completion));
}

void RemoteImageLoader::setImage(Button& button, const std::string& address, Options options, Completion completion) {
  if (options.placeholder) button.setImage(*options.placeholder);
  load(button, address, std::move(options), [&button](const Image& image) { button.setImage(image); }, std::move(completion));
}

void RemoteImageLoader::load(View& view, const std::string& address, Options options, Apply apply, Completion completion) {
  auto state = state_;
  // Numbers only grow, so a later request for the same view replaces the earlier one in `asked`.
  const std::uint64_t request = state->nextRequest++;
  state->asked[&view] = request;
  std::weak_ptr<View> weakView = view.weak_from_this();
  // Shows the picture when the view still exists and still wants it.
  auto show = [weakView, viewKey = &view, request, apply = std::move(apply), crossDissolve = options.crossDissolve,
               cachedTransition = options.cachedTransition](State& state, const Image& image, bool cached) {
    auto alive = weakView.lock();
    auto wanted = state.asked.find(viewKey);
    if (!alive || wanted == state.asked.end() || wanted->second != request) return;
    state.asked.erase(wanted);
    // Downloaded pictures dissolve when asked to; cached ones only when `cachedTransition` is
    // `run`.
    const bool dissolve = crossDissolve && (!cached || cachedTransition == CachedTransition::run);
    if (dissolve) Window::transition(*alive, std::chrono::duration<double>(0.2), AnimationOptions::transitionCrossDissolve, [&] { apply(image); });
    else apply(image);
  };
  // The caller's callbacks are handed on, never copied, to the main queue
  // that runs them: what they hold (its screen's views) is released there,
  // not on the thread that decoded the answer.
  auto finish = [completion = std::move(completion)](std::expected<Image, std::string> result) {
    if (completion) completion(std::move(result));
  };
  // The transport-error handler travels apart from `options`, which is left without it.
  auto onError = std::exchange(options.onTransportError, nullptr);
  const std::string key = options.fillAndCircle ? address + "#circle" : address;
  if (auto cached = state->cached(key)) {
    // A hit is remembered again to become the most recent, then shown at once while the completion
    // is queued.
    state->remember(key, *cached);
    show(*state, *cached, true);
    DispatchQueue::main().async([finish = std::move(finish), image = *cached] { finish(image); });
    return;
  }
  const std::string scheme = referenceScheme(address);
  if ((scheme != "http" && scheme != "https") || !URL::parse(address)) {
    // A refused address also cancels the view's earlier request, so an older answer for it is not
    // shown.
    state->asked.erase(&view);
    if (!options.quiet) SystemLog::notice("A picture address that is not http or https was refused");
    DispatchQueue::main().async(
        [finish = std::move(finish)] { finish(std::unexpected(std::string("only http and https pictures are loaded"))); });
    return;
  }
  HTTPRequest httpRequest(address);
  httpRequest.timeout = options.timeout;
  httpRequest.maximumBodySize = options.maximumBytes;
  // The request holds the state weakly; once the state is gone, the answer is neither cached nor
  // shown.
  std::weak_ptr<State> weakState = state;
  // The HTTP client follows redirects over http and https only. The answer
  // is decoded on the global queue, then handed to the main queue.
  HTTPClient::shared().send(std::move(httpRequest), DispatchQueue::global(),
                            [weakState, show = std::move(show), finish = std::move(finish), onError = std::move(onError), key,
                             options = std::move(options), weakView, viewKey = &view, request](HTTPResult result) mutable {
    // Each branch below replaces this empty error.
    std::expected<Image, std::string> picture = std::unexpected(std::string());
    const bool unanswered = !result;
    if (!result) {
      picture = std::unexpected(result.error().message);
    } else if (options.checkStatus && (result->statusCode < 200 || result->statusCode > 299)) {
      picture = std::unexpected("the server answered " + std::to_string(result->statusCode));
    } else {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(result->body.data());
      picture = Image::decode(std::span<const std::uint8_t>(bytes, result->body.size()), options.maximumPixels);
    }
    if (picture && options.fillAndCircle) {
      Image circled = picture->filledAndCircled(*options.fillAndCircle);
      // A cut that yields no bitmap turns the result into an error, so nothing is cached.
      if (circled.hasBitmap()) picture = std::move(circled);
      else picture = std::unexpected(std::string("the picture cannot be cut to a circle"));
    }
    DispatchQueue::main().async([weakState, weakView, viewKey, request, show = std::move(show), finish = std::move(finish),
                                 onError = std::move(onError), unanswered, key, quiet = options.quiet, picture = std::move(picture)] {
      // Only transport failures, with no HTTP answer at all, reach `onError`, never bad statuses
      // or undecodable bodies.
      if (unanswered && onError) {
        auto alive = weakView.lock();
        auto state = weakState.lock();
        View* waiting = nullptr;
        if (alive && state) {
          auto wanted = state->asked.find(viewKey);
          if (wanted != state->asked.end() && wanted->second == request) {
            state->asked.erase(wanted);
            waiting = alive.get();
          }
        }
        // `waiting` is null when the view is gone or waits for a later request; otherwise that
        // request is consumed here.
        onError(picture.error(), waiting);
      }
      if (!picture) {
        if (!quiet) SystemLog::notice("A picture could not be loaded: " + picture.error());
      } else if (auto state = weakState.lock()) {
        state->remember(key, *picture);
        show(*state, *picture, false);
      }
      // The completion runs last, on success and on failure alike.
      finish(picture);
    });
  });
}

}  // namespace platform
