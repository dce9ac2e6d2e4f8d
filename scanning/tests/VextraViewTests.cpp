// The composite scanning view: frames reach the state machine, which drives
// the view's own cover view.

#include "CoverFakes.h"
#include "FakeEngine.h"
#include "ScanningFixture.h"
#include "ombrix/MonoTagStateMachine.h"
#include "ombrix/VextraView.h"

namespace ombrix {
namespace {

class VextraViewTest : public test::ScanningFixture {
 protected:
  std::shared_ptr<test::FakeEngine::Record> engine = std::make_shared<test::FakeEngine::Record>();
  std::shared_ptr<VextraView> view;
  std::shared_ptr<test::FakeResolver> resolver = std::make_shared<test::FakeResolver>();

  // The view configures its camera as it is made, so the cameras must be in
  // place first.
  void SetUp() override {
    ScanningFixture::SetUp();
    view = VextraView::create({0, 0, 375, 812}, std::make_unique<test::FakeEngine>(engine));
  }

  const std::vector<std::string>& scripts() { return view->coverView()->webView()->evaluatedScripts(); }
  TagList oneTag() { return {std::make_shared<Quorb>(0, "A", std::vector<double>{}, std::vector<double>{1})}; }
};

TEST_F(VextraViewTest, StacksTheCoverViewOverTheScannerView) {
  ASSERT_EQ(view->subviews().size(), 2u);
  EXPECT_EQ(view->subviews()[0], view->scannerView());
  EXPECT_EQ(view->subviews()[1], view->coverView());
  EXPECT_EQ(view->scannerView()->delegate().lock(), view);
  view->setDetectionEnabled(false);
  EXPECT_FALSE(view->scannerView()->isDetectionEnabled());
}

TEST_F(VextraViewTest, FeedsFramesToItsStateMachineWhichDrivesItsCoverView) {
  // The frames here are handed in by the test, not filmed.
  view->setDetectionEnabled(false);
  // Without a machine, frames make no cover call.
  view->scannerView(*view->scannerView(), oneTag());
  view->set("<p>wait</p>");  // held until the page has loaded
  runUntil([&] { return view->coverView()->isReady(); });
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(scripts(), std::vector<std::string>{"setLoader('<p>wait</p>');"});

  auto machine = MonoTagStateMachine::create(resolver);
  auto other = std::make_shared<test::RecordingCoverView>();
  machine->setCoverView(other);
  view->setStateMachine(machine);
  EXPECT_EQ(machine->coverView(), view->coverView());
  view->scannerView(*view->scannerView(), oneTag());
  view->scannerView(*view->scannerView(), oneTag());
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(machine->currentState(), State::tracking);
  EXPECT_EQ(scripts().back(), "setCoverContent('A', 'page A', '{}', '{}', '{}');");
  EXPECT_TRUE(other->calls().empty());

  // Setting none keeps the old machine's cover view; frames go nowhere.
  view->setStateMachine(nullptr);
  auto count = scripts().size();
  view->scannerView(*view->scannerView(), TagList{});
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(scripts().size(), count);
  EXPECT_EQ(machine->coverView(), view->coverView());
  EXPECT_EQ(machine->currentState(), State::tracking);
}

TEST_F(VextraViewTest, RunsFramesFromTheCameraThroughTheMachine) {
  engine->tags = {{1, "A", std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}}};
  auto machine = MonoTagStateMachine::create(resolver);
  view->setStateMachine(machine);
  view->startCapture();
  ASSERT_TRUE(runUntil([&] { return machine->currentState() == State::tracking; }));
  view->stopCatpure();
  ASSERT_FALSE(resolver->requested.empty());
  EXPECT_EQ(resolver->requested.front(), "A");
}

}  // namespace
}  // namespace ombrix
