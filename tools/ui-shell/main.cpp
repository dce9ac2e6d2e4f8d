// ui-shell: runs a small sample storyboard through the screen console. One
// command a line on standard input: screen, tap <title or id>, back,
// wait <seconds>, type <field> <text>, switch <name> on|off,
// segment <name> <title>, swipe left|right|<row>, scroll,
// pick <file>|cancel, quit. The end of the input quits too. The sample has
// a details screen, a list, a form and a pager.
//
//   printf 'screen\ntap Details\ntap Delete\ntap Cancel\nback\nquit\n' | ui-shell
//   printf 'tap Form\ntype email a@b.c\ntap Photo\npick photo.jpg\n' | ui-shell

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Journal.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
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
    // The button's target name and the segue identifier differ; the closure asks for
    // "ShowDetails", which must match the segue registered on the List scene in
    // registerSampleStoryboard.
    details->addTarget(this, "showDetails", ControlEvent::touchUpInside, [this](Control&) { performSegue("ShowDetails", {}); });
    view()->addSubview(label);
    view()->addSubview(details);
    // Starting height for the three scene buttons, which step down by 50 each, so they sit at 200,
    // 250 and 300.
    double y = 200;
    for (auto [title, scene] : {std::pair{"List", "Rows"}, {"Form", "Form"}, {"Pager", "Pager"}}) {
      auto button = std::make_shared<Button>(title, Rect(16, y, 120, 44));
      button->addTarget(this, scene, ControlEvent::touchUpInside,
                        [this, scene](Control&) { show(storyboard()->instantiateViewController(scene), {}); });
      view()->addSubview(button);
      y += 50;
    }
  }
};

// Twenty rows "Row 1" to "Row 20"; a row can be deleted by its swipe
// action.
class SampleRowsScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  void viewDidLoad() override {
    setTitle("List");
    for (int i = 1; i <= 20; ++i) rows_.push_back("Row " + std::to_string(i));
    table_ = std::make_shared<TableView>();
    table_->setLayoutRule(LayoutRule::fillSuperview);
    table_->setContentInset({44, 0, 34, 0});
    // Cells are made by this factory under the "Row" identifier, which cellForRowAt passes back to
    // dequeueReusableCell.
    table_->register_([] { return std::make_shared<TableViewCell>(); }, "Row");
    view()->addSubview(table_);
  }
  void viewWillAppear(bool) override {
    // The screen is held by its navigation stack when it appears.
    auto self = std::dynamic_pointer_cast<SampleRowsScreen>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  }
  // The count comes straight from rows_, so it falls by one after each commit.
  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows_.size()); }
  std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath path) override {
    auto cell = table.dequeueReusableCell("Row", path);
    cell->textLabel().setText(rows_[static_cast<std::size_t>(path.row)]);
    // Only the row whose index equals selected_ shows a checkmark; the starting value of -1
    // matches no row, so none is checked until a row is picked.
    cell->setAccessoryType(selected_ == path.row ? TableViewCellAccessoryType::checkmark : TableViewCellAccessoryType::none);
    return cell;
  }
  // Every row offers the delete swipe action.
  bool canEditRowAt(TableView&, IndexPath) override { return true; }
  void commit(TableView& table, TableViewCellEditingStyle, IndexPath path) override {
    // rows_ shrinks before the table is told, so the count the data source reports already matches
    // the rows left when deleteRows runs.
    rows_.erase(rows_.begin() + path.row);
    table.deleteRows({path});
  }
  void didSelectRowAt(TableView& table, IndexPath path) override {
    selected_ = path.row;
    Journal::record("picked " + rows_[static_cast<std::size_t>(path.row)]);
    // The whole table reloads so that the old checkmark is cleared and the new one drawn.
    table.reloadData();
  }

 private:
  std::shared_ptr<TableView> table_;
  std::vector<std::string> rows_;
  // Index into rows_ of the last picked row, or -1 before any pick.
  int selected_ = -1;
};

// A form: email, password, a switch, a date and a photo from the picker.
class SampleFormScreen : public ViewController, public ImagePickerControllerDelegate {
 public:
  void viewDidLoad() override {
    setTitle("Form");
    auto email = std::make_shared<TextField>(Rect(16, 100, 343, 34));
    email->setPlaceholder("Email");
    email->setAccessibilityIdentifier("email");
    email->setKeyboardType(KeyboardType::emailAddress);
    auto password = std::make_shared<TextField>(Rect(16, 140, 343, 34));
    password->setPlaceholder("Password");
    password->setSecureTextEntry(true);
    auto remember = std::make_shared<Switch>(Rect(16, 180, 51, 31));
    remember->setAccessibilityIdentifier("remember");
    auto date = std::make_shared<DatePicker>(Rect(16, 220, 343, 44));
    date->setAccessibilityIdentifier("due");
    date->setDatePickerMode(DatePickerMode::date);
    date->setDate(std::chrono::sys_days{std::chrono::year{2026} / 1 / 1});
    photo_ = std::make_shared<ImageView>(Rect(16, 270, 80, 80));
    auto choose = std::make_shared<Button>("Photo", Rect(16, 360, 120, 44));
    choose->addTarget(this, "choosePhoto", ControlEvent::touchUpInside, [this](Control&) { choosePhoto(); });
    // All six views go onto the screen in this order.
    for (const std::shared_ptr<View>& v : std::vector<std::shared_ptr<View>>{email, password, remember, date, photo_, choose})
      view()->addSubview(v);
  }
  void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerInfo& info) override {
    photo_->setImage(info.originalImage);
    // Both the finish path and the cancel path dismiss the picker, so it never stays on screen
    // after an answer.
    picker.dismiss(true);
  }
  void imagePickerControllerDidCancel(ImagePickerController& picker) override { picker.dismiss(true); }

 private:
  void choosePhoto() {
    auto picker = std::make_shared<ImagePickerController>();
    // The picker's delegate is this screen, taken from shared_from_this, so the screen must
    // already be owned by a shared pointer when the Photo button is tapped.
    picker->setDelegate(std::dynamic_pointer_cast<SampleFormScreen>(shared_from_this()));
    present(picker, true);
  }
  std::shared_ptr<ImageView> photo_;
};

// Three pages side by side in a paging scroll view, with their dots.
class SamplePagerScreen : public ViewController, public ScrollViewDelegate {
 public:
  void viewDidLoad() override {
    setTitle("Pager");
    const Rect area = view()->bounds();
    // The pager is as wide as the screen's view, and its content is three of those widths, one per
    // page.
    pager_ = std::make_shared<ScrollView>(Rect(0, 100, area.width(), 300));
    pager_->setPagingEnabled(true);
    pager_->setContentSize({area.width() * 3, 300});
    dots_ = std::make_shared<PageControl>(Rect(0, 410, area.width(), 30));
    dots_->setNumberOfPages(3);
    view()->addSubview(pager_);
    view()->addSubview(dots_);
    showPage();
  }
  void viewWillAppear(bool) override {
    // The delegate is set here rather than in viewDidLoad, for the same ownership reason as on the
    // list screen.
    pager_->setDelegate(std::dynamic_pointer_cast<SamplePagerScreen>(shared_from_this()));
  }
  void scrollViewDidEndDecelerating(ScrollView& scrollView) override {
    const double width = scrollView.frame().width();
    // The offset divided by the page width gives the page number: with a width of 320 and an
    // offset of 640 the progress is 2. A zero width yields 0 rather than a division by zero. dots_
    // is updated before showPage, which reads the page back from it.
    dots_->setProgress(width > 0 ? scrollView.contentOffset().x / width : 0);
    showPage();
  }

 private:
  void showPage() {
    // Only the page in view is kept in the scroll view.
    if (page_) page_->removeFromSuperview();
    // The label sits 16 points into the current page: with a width of 320 on page 1, x is 336.
    page_ = std::make_shared<Label>(Rect(pager_->frame().width() * dots_->currentPage() + 16, 20, 200, 21));
    // Pages are shown to the user counting from 1.
    page_->setText("Page " + std::to_string(dots_->currentPage() + 1));
    pager_->addSubview(page_);
  }
  std::shared_ptr<ScrollView> pager_;
  std::shared_ptr<PageControl> dots_;
  std::shared_ptr<Label> page_;
};

class SampleDetailsScreen : public ViewController {
 public:
  void viewDidLoad() override {
    setTitle("Details");
    auto edit = std::make_shared<BarButtonItem>("Edit");
    // Edit is shown but stays disabled; nothing in the code enables it.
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
    // The sheet has a title and no message.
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
                                   // The navigation scene builds the List scene as its root, so
                                   // the list is the first screen shown.
                                   return std::make_shared<NavigationController>(storyboard.instantiateViewController("List"));
                                 },
                                 {}};
  sample.scenes["List"] = {[](Storyboard&) { return std::make_shared<SampleListScreen>(); },
                           {{"ShowDetails", SegueKind::show, "Details", {}}}};
  sample.scenes["Details"] = {[](Storyboard&) { return std::make_shared<SampleDetailsScreen>(); }, {}};
  sample.scenes["Rows"] = {[](Storyboard&) { return std::make_shared<SampleRowsScreen>(); }, {}};
  sample.scenes["Form"] = {[](Storyboard&) { return std::make_shared<SampleFormScreen>(); }, {}};
  sample.scenes["Pager"] = {[](Storyboard&) { return std::make_shared<SamplePagerScreen>(); }, {}};
  // The name "Sample" is the one the delegate looks up at launch.
  Storyboard::registerStoryboard("Sample", std::move(sample));
}

class ShellDelegate : public ApplicationDelegate {
 public:
  bool didFinishLaunchingWithOptions(Application&, const LaunchOptions&) override {
    window_ = std::make_shared<Window>();
    auto storyboard = Storyboard::named("Sample", std::make_shared<Container>());
    // If no storyboard is found under that name, the window gets a null root.
    window_->setRootViewController(storyboard ? storyboard->instantiateInitialViewController() : nullptr);
    window_->makeKeyAndVisible();
    // The driver works on the window, and the console works through the driver and writes its
    // output to standard output.
    driver_ = std::make_unique<ScreenDriver>(window_);
    console_ = std::make_unique<ScreenConsole>(*driver_, std::cout);
    // Reading is queued rather than started here, so launch returns and the main loop is running
    // before the first line is read.
    DispatchQueue::main().async([this] { readLine(); });
    return true;
  }

  std::shared_ptr<Window> window() const override { return window_; }

 private:
  // One line per main-queue turn, so the loop's own work runs in between.
  void readLine() {
    std::string line;
    // At end of input the shell quits as if "quit" had been typed.
    if (!std::getline(std::cin, line)) {
      console_->execute("quit");
      return;
    }
    // The next read is queued only while execute returns true, so a false result ends the loop.
    if (console_->execute(line)) DispatchQueue::main().async([this] { readLine(); });
  }

  std::shared_ptr<Window> window_;
  std::unique_ptr<ScreenDriver> driver_;
  // Members are destroyed in reverse order, so console_ goes before driver_, and driver_ before
  // window_, and neither outlives what it uses.
  std::unique_ptr<ScreenConsole> console_;
};

}  // namespace

int main(int argc, char** argv) {
  // The storyboard must be registered before ApplicationMain, because launch looks it up by name.
  registerSampleStoryboard();
  // ApplicationMain uses this factory to create the shell's delegate.
  return ApplicationMain(argc, argv, [] { return std::make_shared<ShellDelegate>(); });
}
