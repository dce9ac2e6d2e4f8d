/*
 * Checks how NotificationCenter routes posts to observers. An observer added with a name and no
 * sender gets every post of that name. One added with a sender gets only posts whose object is
 * that sender. One added with an empty name gets every post. Observers run inside post, on the
 * posting thread, and a removed token gets no further calls.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <thread>

namespace platform {
namespace {

struct User {
  std::string email;
};

TEST(NotificationCenterTest, ObserversMatchByNameAndSender) {
  NotificationCenter center;
  auto alice = std::make_shared<User>(User{"alice@example.com"});
  auto bob = std::make_shared<User>(User{"bob@example.com"});
  std::vector<std::string> seen;
  center.addObserver("user-logged-in", [&](const Notification& n) {
    seen.push_back("any:" + std::any_cast<std::shared_ptr<User>>(n.object)->email);
  });
  // Registered with the raw pointer, while the post passes the shared_ptr; the test expects bob's
  // post not to reach it.
  center.addObserver("user-logged-in", alice.get(), [&](const Notification& n) {
    seen.push_back("alice:" + std::to_string(std::any_cast<int>(n.userInfo.at("count"))));
  });
  center.addObserver("", [&](const Notification& n) { seen.push_back("all:" + n.name); });

  center.post("user-logged-in", alice, {{"count", 1}});
  center.post("user-logged-in", bob, {{"count", 2}});
  // No object and no userInfo; only the empty-name observer matches this name.
  center.post("user-logged-out");
  // Trace: alice's post reaches all three observers in the order they were added; bob's post skips
  // the alice-only one; the logout post reaches only the empty-name one.
  EXPECT_EQ(seen, (std::vector<std::string>{"any:alice@example.com", "alice:1", "all:user-logged-in",
                                            "any:bob@example.com", "all:user-logged-in", "all:user-logged-out"}));
}

TEST(NotificationCenterTest, RemovedObserversAreNotCalledEvenWithinThePost) {
  NotificationCenter center;
  int first = 0, second = 0;
  NotificationCenter::Token secondToken = 0;
  auto firstToken = center.addObserver("n", [&](const Notification&) {
    ++first;
    // Removes the second observer while this same post is still delivering, so the second must not
    // be called even once.
    center.removeObserver(secondToken);
  });
  secondToken = center.addObserver("n", [&](const Notification&) { ++second; });
  center.post("n");
  center.removeObserver(firstToken);
  // Both observers are gone now, so this post changes neither count.
  center.post("n");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(NotificationCenterTest, DeliversOnThePostingThread) {
  NotificationCenter center;
  std::thread::id deliveredOn;
  center.addObserver("n", [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id postedOn;
  std::thread poster([&] {
    postedOn = std::this_thread::get_id();
    center.post("n");
  });
  // join orders the worker's writes before the comparison below.
  poster.join();
  EXPECT_EQ(deliveredOn, postedOn);
}

}  // namespace
}  // namespace platform
