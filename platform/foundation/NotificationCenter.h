#pragma once
// In-process broadcast of named notifications. Observers register for a name,
// optionally only for one sender; posting calls every matching observer
// synchronously on the posting thread, in the order they were added.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class DispatchQueue;

struct Notification {
  std::string name;
  // What the poster passes along, often a std::shared_ptr to itself or to a
  // record; observers read it with std::any_cast.
  std::any object;
  // Identity of the sender, matched against an observer's sender filter.
  const void* sender = nullptr;
  std::map<std::string, std::any> userInfo;
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = std::uint64_t;

  static NotificationCenter& defaultCenter();

  // Calls `observer` for each notification named `name` (every notification
  // when `name` is empty) whose sender is `sender` (any sender when null).
  Token addObserver(std::string name, const void* sender, Observer observer);
  Token addObserver(std::string name, Observer observer) { return addObserver(std::move(name), nullptr, std::move(observer)); }
  // The same, delivered on `queue` (a copy of the notification), like the
  // main queue for screens. A notification already queued when the
  // observer is removed is still delivered.
  Token addObserver(std::string name, const void* sender, const DispatchQueue& queue, Observer observer);
  // From then on the observer is not called: not by later posts, nor further
  // on in a post that is running on this thread.
  void removeObserver(Token token);

  void post(const Notification& notification);
  void post(std::string name) { post(Notification{std::move(name), {}, nullptr, {}}); }
  // Posts with `object` as both the carried value and the sender.
  template <class T>
  void post(std::string name, std::shared_ptr<T> object, std::map<std::string, std::any> userInfo = {}) {
    const void* sender = object.get();
    post(Notification{std::move(name), std::move(object), sender, std::move(userInfo)});
  }

 private:
  struct Entry {
    Token token;
    std::string name;
    const void* sender;
    std::shared_ptr<Observer> observer;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token nextToken_ = 1;
};

}  // namespace platform
