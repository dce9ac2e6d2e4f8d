/*
 * Keeps observers in a vector in the order they were added, each under a token counted up from 1.
 * post copies the matching entries under the mutex, then calls each observer with the mutex
 * released, first checking that its token is still registered.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter;  // never destroyed: threads may post until the process ends
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* sender, Observer observer) {
  std::lock_guard lock(mutex_);
  // Tokens only grow, so a removed token is never reused. Removing an unknown token does nothing.
  Token token = nextToken_++;
  entries_.push_back(Entry{token, std::move(name), sender, std::make_shared<Observer>(std::move(observer))});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::pair<Token, std::shared_ptr<Observer>>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      // An empty name or a null sender in an entry matches anything.
      if (!entry.name.empty() && entry.name != notification.name) continue;
      if (entry.sender != nullptr && entry.sender != notification.sender) continue;
      matching.emplace_back(entry.token, entry.observer);
    }
  }
  // Observers run without the lock so they may add or remove observers; one
  // removed by an earlier observer of this same post is skipped.
  for (const auto& [token, observer] : matching) {
    {
      std::lock_guard lock(mutex_);
      if (std::none_of(entries_.begin(), entries_.end(), [token](const Entry& e) { return e.token == token; })) continue;
    }
    (*observer)(notification);
  }
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* sender, const DispatchQueue& queue,
                                                        Observer observer) {
  return addObserver(std::move(name), sender, [queue, observer = std::move(observer)](const Notification& notification) {
    // Removal is checked at post time, not at delivery, and each queued block carries its own copy
    // of the notification.
    queue.async([observer, notification] { observer(notification); });
  });
}

}  // namespace platform
