// ui-shell: runs a small sample storyboard through the screen console. One
// command a line on standard input: screen, tap <title or id>, back,
// wait <seconds>, quit. The end of the input quits too.
//
//   printf 'screen\ntap Details\ntap Delete\ntap Cancel\nback\nquit\n' | ui-shell

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

#include <iostream>
#include <memory>
#include <string>

namespace {

using namespace platform;

class SampleListScreen : public ViewController {
 public:
  void viewDidLoad() override {
    setTitle("Sample");
    auto label = std::make_shared<Label>(Rect(16, 100, 343, 21));
    label->setText("Three items in the box");
    auto details = std::make_shared<Button>("Details", Rect(16, 140, 120, 44));
    details->setAccessibilityIdentifier("details");
    details->addTarget(this, "showDetails", ControlEvent::touchUpInside, [this](Control&) { performSegue("ShowDetails", {}); });
    view()->addSubview(label);
    view()->addSubview(details);
  }
};

class SampleDetailsScreen : public ViewController {
 public:
  void viewDidLoad() override {
    setTitle("Details");
    auto edit = std::make_shared<BarButtonItem>("Edit");
    edit->setEnabled(false);
    navigationItem().setRightBarButtonItem(edit);
    status_ = std::make_shared<Label>(Rect(16, 100, 343, 21));
    status_->setText("Item 1: spare valve");
    auto picture = std::make_shared<ImageView>(Rect(16, 130, 120, 120));
    picture->setImageNamed("sample_valve");
    auto remove = std::make_shared<Button>("Delete", Rect(16, 260, 120, 44));
    remove->setAccessibilityIdentifier("delete");
    remove->addTarget(this, "confirmDelete", ControlEvent::touchUpInside, [this](Control&) { confirmDelete(); });
    view()->addSubview(status_);
    view()->addSubview(picture);
    view()->addSubview(remove);
  }

 private:
  void confirmDelete() {
    auto sheet = std::make_shared<AlertController>("Delete this item?", std::nullopt, AlertControllerStyle::actionSheet);
    sheet->addAction(std::make_shared<AlertAction>("Cancel", AlertActionStyle::cancel));
    sheet->addAction(std::make_shared<AlertAction>("Delete", AlertActionStyle::destructive,
                                                   [status = status_](AlertAction&) { status->setText("Item 1 deleted"); }));
    present(sheet, true);
  }

  std::shared_ptr<Label> status_;
};

void registerSampleStoryboard() {
  StoryboardDefinition sample;
  sample.initialScene = "Navigation";
  sample.scenes["Navigation"] = {[](Storyboard& storyboard) -> std::shared_ptr<ViewController> {
                                   return std::make_shared<NavigationController>(storyboard.instantiateViewController("List"));
                                 },
                                 {}};
  sample.scenes["List"] = {[](Storyboard&) { return std::make_shared<SampleListScreen>(); },
                           {{"ShowDetails", SegueKind::show, "Details", {}}}};
  sample.scenes["Details"] = {[](Storyboard&) { return std::make_shared<SampleDetailsScreen>(); }, {}};
  Storyboard::registerStoryboard("Sample", std::move(sample));
}

class ShellDelegate : public ApplicationDelegate {
 public:
  bool didFinishLaunchingWithOptions(Application&, const LaunchOptions&) override {
    window_ = std::make_shared<Window>();
    auto storyboard = Storyboard::named("Sample", std::make_shared<Container>());
    window_->setRootViewController(storyboard ? storyboard->instantiateInitialViewController() : nullptr);
    window_->makeKeyAndVisible();
    driver_ = std::make_unique<ScreenDriver>(window_);
    console_ = std::make_unique<ScreenConsole>(*driver_, std::cout);
    DispatchQueue::main().async([this] { readLine(); });
    return true;
  }

  std::shared_ptr<Window> window() const override { return window_; }

 private:
  // One line per main-queue turn, so the loop's own work runs in between.
  void readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) {
      console_->execute("quit");
      return;
    }
    if (console_->execute(line)) DispatchQueue::main().async([this] { readLine(); });
  }

  std::shared_ptr<Window> window_;
  std::unique_ptr<ScreenDriver> driver_;
  std::unique_ptr<ScreenConsole> console_;
};

}  // namespace

int main(int argc, char** argv) {
  registerSampleStoryboard();
  return ApplicationMain(argc, argv, [] { return std::make_shared<ShellDelegate>(); });
}
