/*
 * Tests Reachability with its status forced through a static override. A listening monitor reports
 * the status it starts with, then one report per actual change, always on the main thread. It
 * stops reporting after stopListening. With the override cleared, the status comes from measuring
 * the interfaces.
 */
#include "platform/dispatch/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/testing/WaitBound.h"

#include <gtest/gtest.h>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(ReachabilityTest, ChangesReachTheListenerOnTheMainQueue) {
  // Set before the monitor exists, so its first report is known in advance.
  Reachability::setOverride(ReachabilityStatus::reachableViaEthernetOrWiFi);
  Reachability monitor("example.org");
  std::vector<ReachabilityStatus> reports;
  bool allOnMainThread = true;
  monitor.startListening([&](ReachabilityStatus status) {
    reports.push_back(status);
    allOnMainThread = allOnMainThread && RunLoop::isMainThread();
  });
  // Reports reach the listener through the main queue, so the test pumps the main loop until one
  // arrives.
  ASSERT_TRUE(platform::test::runMainUntil([&] { return reports.size() == 1; }));
  EXPECT_TRUE(monitor.isReachable());

  Reachability::setOverride(ReachabilityStatus::notReachable);
  Reachability::setOverride(ReachabilityStatus::notReachable);  // no change, no report
  ASSERT_TRUE(platform::test::runMainUntil([&] { return reports.size() == 2; }));
  EXPECT_FALSE(monitor.isReachable());
  Reachability::setOverride(ReachabilityStatus::reachableViaEthernetOrWiFi);
  ASSERT_TRUE(platform::test::runMainUntil([&] { return reports.size() == 3; }));

  // After this, the change below and the clearing of the override must add no report, even with
  // the main loop drained.
  monitor.stopListening();
  Reachability::setOverride(ReachabilityStatus::notReachable);
  RunLoop::main().runUntilIdle();
  // nullopt removes the override, so later status comes from measurement again.
  Reachability::setOverride(std::nullopt);
  RunLoop::main().runUntilIdle();

  EXPECT_EQ(reports, (std::vector<ReachabilityStatus>{ReachabilityStatus::reachableViaEthernetOrWiFi,
                                                       ReachabilityStatus::notReachable,
                                                       ReachabilityStatus::reachableViaEthernetOrWiFi}));
  EXPECT_TRUE(allOnMainThread);
}

TEST(ReachabilityTest, MeasuredStatusComesFromTheInterfaces) {
  ReachabilityStatus measured = Reachability::measuredStatus();
  EXPECT_TRUE(measured == ReachabilityStatus::notReachable || measured == ReachabilityStatus::reachableViaEthernetOrWiFi)
      << reachabilityStatusName(measured);
  // With no override in force, a monitor made with no host reports the same measured status.
  EXPECT_EQ(Reachability().status(), measured);
}

}  // namespace
}  // namespace platform
