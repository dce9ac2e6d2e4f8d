/*
 * Runs the scan history page of the swipe pager: a header that follows the signed-in user, a bar
 * with a counter, search and delete-all, and a table of HistoryTableViewCell rows. scans is what
 * historyService returned, and filteredScans is what the search text keeps. displayedScans picks
 * between them, so row counts, counters and deletions must all use that same choice. refreshHeader
 * runs on each appearance and on sign-in and sign-out; it rereads the scans, redraws the counters
 * and reloads the table. Row taps arrive through closures set in cellForRowAt and lead to the
 * cover, the options sheet or the image viewer, whose zoom transition this controller supplies.
 */
#include "Application/History/HistoryViewController.h"

#include "Application/History/HistoryRules.h"
#include "Application/History/HistoryTableViewCell.h"
#include "Application/History/ImageDisplayerViewController.h"
#include "Application/Scan/ScanViewController.h"
#include "Components/SwipeNavigation/SwipePageActivation.h"
#include "modules/common/Appearance.h"
#include "modules/common/AvatarButton.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/RegisterCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/Screen.h"
#include "services/auth/AuthService.h"
#include "services/common/User.h"
#include "services/scan/HistoryService.h"
#include "services/scan/Scan.h"

#include <chrono>

namespace halvane {

namespace {

// The target name is the identifier plus "DidTouch:", so "searchButton" gives
// "searchButtonDidTouch:". A touch calls the member through the raw screen pointer held by the
// closure.
std::shared_ptr<platform::Button> headerButton(platform::Rect frame, std::string identifier, std::string image,
                                               HistoryViewController* screen, void (HistoryViewController::*action)()) {
  auto button = std::make_shared<platform::Button>(frame);
  button->setAccessibilityIdentifier(identifier);
  button->setImageName(std::move(image));
  button->addTarget(screen, identifier + "DidTouch:", platform::ControlEvent::touchUpInside,
                    [screen, action](platform::Control&) { (screen->*action)(); });
  return button;
}

std::chrono::duration<double> seconds(double value) { return std::chrono::duration<double>(value); }

}  // namespace

HistoryViewController::HistoryViewController() = default;

// Removes each token registered in viewDidLoad.
HistoryViewController::~HistoryViewController() {
  for (const auto token : observers_) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

std::shared_ptr<HistoryViewController> HistoryViewController::self() {
  return std::static_pointer_cast<HistoryViewController>(shared_from_this());
}

std::shared_ptr<SwipeNavigationViewController> HistoryViewController::swipeNavigationController() const {
  return swipeNavigationController_.lock();
}

void HistoryViewController::setSwipeNavigationController(const std::shared_ptr<SwipeNavigationViewController>& controller) {
  swipeNavigationController_ = controller;
}

// While the bar holds any text the filtered list is shown, even when it is empty; otherwise the
// full list is shown.
const std::vector<std::shared_ptr<plexa::Scan>>& HistoryViewController::displayedScans() const {
  return isSearching() ? filteredScans : scans;
}

void HistoryViewController::loadView() {
  BaseViewController::loadView();
  auto root = view();
  const double width = root->bounds().width();
  auto header = std::make_shared<platform::ImageView>(platform::Rect(0, 0, width, 200));
  header->setAccessibilityIdentifier("headerImageView");
  root->addSubview(header);
  auto settings = headerButton({width - 60, 54, 44, 44}, "settingsButton", "history_settings", this, &HistoryViewController::openSettings);
  root->addSubview(settings);
  auto avatar = std::make_shared<AvatarButton>(platform::Rect(16, 100, 64, 64));
  avatar->setAccessibilityIdentifier("profilImageButton");
  avatar->addTarget(this, "profilImageButtonDidTouch:", platform::ControlEvent::touchUpInside,
                    [this](platform::Control&) { openProfile(); });
  root->addSubview(avatar);
  auto account = std::make_shared<platform::Label>(platform::Rect(92, 110, width - 108, 24));
  account->setAccessibilityIdentifier("accountNameLabel");
  root->addSubview(account);
  auto tagPicture = std::make_shared<platform::Button>(platform::Rect(width - 60, 110, 44, 44));
  tagPicture->setAccessibilityIdentifier("quorbImageButton");
  tagPicture->setImageName("history_quorb");
  root->addSubview(tagPicture);
  auto login = headerButton({16, 200, width - 32, 50}, "loginButton", "", this, &HistoryViewController::openLogin);
  login->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(login);

  // barTop is the y of the counter bar. The table starts 40 below it, at 300, and fills the rest
  // of the root's height.
  const double barTop = 260;
  auto number = std::make_shared<platform::Label>(platform::Rect(16, barTop, 40, 24));
  number->setAccessibilityIdentifier("numberScansLabel");
  auto label = std::make_shared<platform::Label>(platform::Rect(60, barTop, 160, 24));
  label->setAccessibilityIdentifier("scansLabel");
  auto search = headerButton({width - 108, barTop - 10, 44, 44}, "searchButton", "history_search", this,
                             &HistoryViewController::startSearch);
  auto searchSeparator = std::make_shared<platform::View>(platform::Rect(width - 62, barTop, 1, 24));
  auto remove = headerButton({width - 60, barTop - 10, 44, 44}, "deleteButton", "history_delete", this,
                             &HistoryViewController::confirmDeleteAll);
  auto removeSeparator = std::make_shared<platform::View>(platform::Rect(width - 14, barTop, 1, 24));
  for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{number, label, search, searchSeparator, remove, removeSeparator}) {
    root->addSubview(view);
  }
  auto empty = std::make_shared<platform::Label>(platform::Rect(16, barTop + 60, width - 32, 48));
  empty->setNumberOfLines(0);
  empty->setAccessibilityIdentifier("dontScanAvailableLabel");
  root->addSubview(empty);
  auto table = std::make_shared<platform::TableView>(platform::Rect(0, barTop + 40, width, root->bounds().height() - barTop - 40));
  table->setAccessibilityIdentifier("historyTable");
  table->setRowHeight(88);
  table->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(table);

  // The login button's room: its height, and the gap under the header.
  auto loginHeight = login->heightAnchor().constraintEqualToConstant(50);
  // The table's top sits 260 + 40 − 200 = 100 below the bottom of the 200-high header, the gap its
  // frame already has. slideLoginButton later sets this gap and the login button's height
  // together, to 50 or 0.
  auto headerBottom = table->topAnchor().constraintEqualTo(header->bottomAnchor(), barTop + 40 - 200);
  platform::LayoutConstraint::activate({loginHeight, headerBottom});

  headerImageView = header;
  loginButton = login;
  dontScanAvailableLabel = empty;
  accountNameLabel = account;
  profilImageButton = avatar;
  quorbImageButton = tagPicture;
  headerImageViewBottomConstraint = headerBottom;
  loginButtonHeightConstraint = loginHeight;
  tableView = table;
  numberScansLabel = number;
  scansLabel = label;
  deleteButton = remove;
  searchButton = search;
  deleteButtonSeparator = removeSeparator;
  searchButtonSeparator = searchSeparator;
}

void HistoryViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto table = tableView.lock();
  auto root = view();
  if (table) {
    // The screen is its own data source, delegate, search updater and transition delegate, and
    // these casts through self() need it owned by a std::shared_ptr.
    table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
    table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
    table->setTableFooterView(std::make_shared<platform::View>());
    registerCell<HistoryTableViewCell>(*table, storyboard());
    table->setBackgroundColor(platform::SystemColors::background());
  }
  root->setBackgroundColor(platform::SystemColors::background());
  if (auto login = loginButton.lock()) {
    login->setTitle(localized("PAST_AUTH_INCITER"), platform::ControlState::normal);
    login->setTintColor(platform::Color::white(1, 1));
    login->setTitleColor(platform::Color::white(1, 1), platform::ControlState::normal);
    login->setBackgroundColor(appearance().mainColor());
  }
  if (auto empty = dontScanAvailableLabel.lock()) empty->setText(localized("SCAN_HISTORIC_EMPTY_LIST"));

  searchController->setSearchResultsUpdater(std::static_pointer_cast<platform::SearchResultsUpdating>(self()));
  searchController->setObscuresBackgroundDuringPresentation(false);
  auto bar = searchController->searchBarView();
  bar->setFrame(platform::Rect(0, 0, root->bounds().width(), 56));
  if (table) {
    table->setTableHeaderView(bar);
    table->layoutIfNeeded();
    // The search bar is the table header. Offsetting the content by the bar's height, 56, starts
    // the list with the bar scrolled out of sight. startSearch and the cancel button move between
    // these two offsets.
    table->setContentOffset({0, bar->frame().height()}, false);
  }

  // Sign-in and sign-out redraw the header on the main queue. The closure holds the screen weakly,
  // and the tokens are kept for removal in the destructor.
  std::weak_ptr<HistoryViewController> weak = self();
  auto refresh = [weak](const platform::Notification&) {
    if (auto screen = weak.lock()) screen->refreshHeader();
  };
  auto& center = platform::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(plexa::Notifications::userLoggedIn, nullptr, platform::DispatchQueue::main(), refresh));
  observers_.push_back(center.addObserver(plexa::Notifications::userLoggedOut, nullptr, platform::DispatchQueue::main(), refresh));
}

void HistoryViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  refreshHeader();
}

void HistoryViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  setSwipePageActive(swipeNavigationController(), true);
}

void HistoryViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  setSwipePageActive(swipeNavigationController(), false);
}

// Without a user, the login button and the anonymous avatar show; with one, the button hides and
// the avatar refreshes. The scans are then read again, and the counters and the table are redrawn.
void HistoryViewController::refreshHeader() {
  const auto user = plexa::User::current();
  const HistoryHeader header = historyHeader(user.get());
  if (auto account = accountNameLabel.lock()) account->setText(header.accountName);
  if (auto picture = headerImageView.lock()) picture->setImageNamed(header.headerImage);
  if (header.anonymous) {
    if (auto login = loginButton.lock()) login->setHidden(false);
    showLoginButton();
    if (auto avatar = profilImageButton.lock()) avatar->platform::Button::setImage("history_anonymous", platform::ControlState::normal);
  } else {
    if (auto login = loginButton.lock()) login->setHidden(true);
    hideLoginButton();
    if (auto avatar = profilImageButton.lock()) avatar->refresh();
  }
  view()->layoutIfNeeded();
  reloadScans();
  updateCounters();
  if (auto table = tableView.lock()) table->reloadData();
}

// Showing sets both the header gap and the login button's height to 50, and hiding sets both to 0.
// The 0.2-second spring then fades the button and lays the root out again, so the table moves with
// it. The block holds the root strongly and the button weakly.
void HistoryViewController::slideLoginButton(bool show) {
  const double constant = show ? 50 : 0;
  if (auto bottom = headerImageViewBottomConstraint.lock()) bottom->setConstant(constant);
  if (auto height = loginButtonHeightConstraint.lock()) height->setConstant(constant);
  std::weak_ptr<platform::Button> weakLogin = loginButton;
  auto root = view();
  platform::View::animate(seconds(0.2), seconds(0), 0.8, 0.1, platform::AnimationOptions::none, [weakLogin, root, show] {
    if (auto login = weakLogin.lock()) login->setAlpha(show ? 1 : 0);
    root->layoutIfNeeded();
  });
}

void HistoryViewController::hideLoginButton() { slideLoginButton(false); }

void HistoryViewController::showLoginButton() { slideLoginButton(true); }

// Returns false only when the service reports a failure. Then an error alert shows, unread_ is set
// and scans keeps its previous contents. Without a service the list is emptied, counts as read,
// and the call returns true.
bool HistoryViewController::reloadScans() {
  if (!historyService) {
    scans.clear();
    unread_ = false;
    return true;
  }
  auto read = historyService->scans();
  unread_ = !read;
  if (!read) {
    showErrorAlert(*this, read.error(), serverErrorTexts());
    return false;
  }
  scans = std::move(*read);
  return true;
}

void HistoryViewController::updateCounters() {
  // Counts displayedScans, so during a search the number and its plural label count the matches.
  const auto count = static_cast<std::int64_t>(displayedScans().size());
  // A history that could not be read has no count: nothing, not a zero.
  const bool counted = !unread_ || count > 0;
  if (auto number = numberScansLabel.lock()) number->setText(counted ? std::to_string(count) : std::string());
  if (auto label = scansLabel.lock()) {
    const std::vector<platform::FormatArgument> arguments{count};
    label->setText(counted ? platform::formatString(platform::Bundle::main()->localizedPluralString(
                                                        "NUMBER_THINGS_HISTORY", static_cast<double>(count)),
                                                    arguments)
                           : std::string());
  }
  // Both bar buttons fade out when the list shows nothing or a search is on, so delete-all is only
  // reachable on the full, unfiltered list.
  const bool hidden = count == 0 || isSearching();
  setDeleteButtonHidden(hidden);
  setSearchButtonHidden(hidden);
  // While a search is on the list stays, with the search bar in its header
  // that takes the search back, even when nothing matches.
  if (auto table = tableView.lock()) table->setHidden(count < 1 && !isSearching());
  // "No scan yet." is true only of an empty history: it never shows beside
  // rows, nor when a search finds nothing among kept scans.
  if (auto empty = dontScanAvailableLabel.lock()) empty->setHidden(!scans.empty() || unread_);
}

namespace {

// To show, the button and separator are unhidden first so the alpha rise is visible; to hide, they
// stay visible until the 0.2-second fade ends. The completion hides them only if their alpha still
// equals the target. A hide followed quickly by a show leaves alpha at 1, so they stay visible.
void fadeButton(const std::weak_ptr<platform::Button>& weakButton, const std::weak_ptr<platform::View>& weakSeparator, bool hidden) {
  auto button = weakButton.lock();
  auto separator = weakSeparator.lock();
  if (button && !hidden) button->setHidden(false);
  if (separator && !hidden) separator->setHidden(false);
  platform::View::animate(
      seconds(0.2),
      [button, separator, hidden] {
        if (button) button->setAlpha(hidden ? 0 : 1);
        if (separator) separator->setAlpha(hidden ? 0 : 1);
      },
      [weakButton, weakSeparator, hidden](bool) {
        // A later fade may have reversed this one meanwhile.
        auto laterButton = weakButton.lock();
        auto laterSeparator = weakSeparator.lock();
        if (laterButton && laterButton->alpha() == (hidden ? 0 : 1)) laterButton->setHidden(hidden);
        if (laterSeparator && laterSeparator->alpha() == (hidden ? 0 : 1)) laterSeparator->setHidden(hidden);
      });
}

}  // namespace

void HistoryViewController::setDeleteButtonHidden(bool hidden) { fadeButton(deleteButton, deleteButtonSeparator, hidden); }

void HistoryViewController::setSearchButtonHidden(bool hidden) { fadeButton(searchButton, searchButtonSeparator, hidden); }

// Searching means the bar holds non-empty text, not that the search controller is active.
bool HistoryViewController::isSearching() const {
  const auto& text = searchController->searchBarView()->text();
  return text && !text->empty();
}

// Runs then after an active search controller has been dismissed, or at once when none is active,
// so segues start only once the search presentation is gone.
void HistoryViewController::afterSearch(std::function<void()> then) {
  if (searchController->isActive()) {
    searchController->dismiss(true, std::move(then));
  } else {
    then();
  }
}

void HistoryViewController::openSettings() {
  auto screen = self();
  afterSearch([screen] { screen->performSegue("SettingsSegue", screen); });
}

void HistoryViewController::openLogin() {
  auto screen = self();
  afterSearch([screen] { screen->performSegue("LoginSegue", screen); });
}

void HistoryViewController::openProfile() {
  auto screen = self();
  afterSearch([screen] { screen->performSegue(plexa::User::current() ? "ProfilSegue" : "LoginSegue", screen); });
}

// Scrolls to the top in 0.3 seconds so the search bar in the table header comes into view, then
// focuses the bar once the animation completes.
void HistoryViewController::startSearch() {
  auto table = tableView.lock();
  if (!table) return;
  auto bar = searchController->searchBarView();
  platform::View::animate(
      seconds(0.3), [table] { table->setContentOffset({0, 0}, false); },
      [bar](bool) { bar->becomeFirstResponder(); });
}

// Scrolls the bar back out of sight, as viewDidLoad does, and recounts.
void HistoryViewController::searchBarCancelButtonClicked() {
  if (auto table = tableView.lock()) table->setContentOffset({0, searchController->searchBarView()->frame().height()}, true);
  updateCounters();
}

void HistoryViewController::touchesBegan(const std::vector<platform::Touch>& /*touches*/) {
  searchController->searchBarView()->resignFirstResponder();
}

// Always filters the full list rather than the previous result, so removing letters widens the
// matches again.
void HistoryViewController::filterScans(const std::string& with) { filteredScans = halvane::filterScans(scans, with); }

// A bar without text filters with no text, which keeps every scan.
void HistoryViewController::updateSearchResults(platform::SearchController& controller) {
  filterScans(controller.searchBar().text().value_or(""));
  updateCounters();
  if (auto table = tableView.lock()) table->reloadData();
}

int HistoryViewController::numberOfRowsInSection(platform::TableView& /*tableView*/, int /*section*/) {
  return static_cast<int>(displayedScans().size());
}

// Indexes displayedScans, the same list numberOfRowsInSection counts. A row outside it, or a cell
// of another class, is returned unconfigured. The closures are reset on every reuse, replacing
// those of the cell's previous scan.
std::shared_ptr<platform::TableViewCell> HistoryViewController::cellForRowAt(platform::TableView& table, platform::IndexPath indexPath) {
  auto cell = table.dequeueReusableCell(HistoryTableViewCell::reuseIdentifier, indexPath);
  auto row = std::dynamic_pointer_cast<HistoryTableViewCell>(cell);
  const auto& list = displayedScans();
  if (!row || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= list.size()) return cell;
  const auto& scan = list[static_cast<std::size_t>(indexPath.row)];
  row->configure(*scan);
  row->scan = scan;
  // The rows live in this screen's table: they hold it weakly.
  std::weak_ptr<HistoryViewController> weak = self();
  row->onQuorbButtonClicked = [weak](HistoryTableViewCell& tapped) {
    if (auto screen = weak.lock()) screen->showImage(tapped);
  };
  row->onOptionsButtonClicked = [weak](HistoryTableViewCell& tapped) {
    if (auto screen = weak.lock()) screen->showOptions(tapped);
  };
  row->onArcoverButtonClicked = [weak](HistoryTableViewCell& tapped) {
    if (auto screen = weak.lock()) screen->showCover(tapped);
  };
  return row;
}

// A row tap does what the cover button does, then clears the selection, ends any search and drops
// the keyboard.
void HistoryViewController::didSelectRowAt(platform::TableView& table, platform::IndexPath indexPath) {
  if (auto row = std::dynamic_pointer_cast<HistoryTableViewCell>(table.cellForRow(indexPath))) showCover(*row);
  table.deselectRow(indexPath, true);
  searchController->dismiss(true);
  searchController->searchBarView()->resignFirstResponder();
}

// Switches the pager to its main page first. Then, if that page is a navigation controller whose
// top is a ScanViewController with a state machine, it forces the splash for the scan's code. Any
// missing link ends the call quietly, but by then the page switch has already happened.
void HistoryViewController::showCover(HistoryTableViewCell& row) {
  if (!row.scan) return;
  const std::string code = row.scan->quorb().vxcode();
  auto swipe = swipeNavigationController();
  if (!swipe) return;
  swipe->show(SwipeViewPosition::main, true);
  auto* navigation = dynamic_cast<platform::NavigationController*>(swipe->mainViewController.get());
  if (!navigation) return;
  auto* scan = dynamic_cast<ScanViewController*>(navigation->topViewController());
  if (scan && scan->stateMachine) scan->stateMachine->forceSplash(code);
}

// Share is offered only for a recognized scan, whose thing name also titles the sheet; delete and
// cancel are always offered. The sheet is anchored to the options button in root coordinates. The
// actions hold the screen strongly but the row weakly, and do nothing if the row is gone when
// tapped.
void HistoryViewController::showOptions(HistoryTableViewCell& row) {
  const auto scan = row.scan;
  std::optional<std::string> title;
  if (scan && scan->thing()) title = scan->thing()->name().value();
  auto sheet = std::make_shared<platform::AlertController>(title, std::nullopt, platform::AlertControllerStyle::actionSheet);
  auto root = view();
  sheet->popoverPresentationController().sourceView = root;
  if (auto options = row.optionsButton.lock()) {
    sheet->popoverPresentationController().sourceRect = options->convert(options->bounds(), root.get());
  }
  auto screen = self();
  std::weak_ptr<platform::View> weakRow = std::static_pointer_cast<platform::View>(row.shared_from_this());
  auto rowOf = [weakRow]() { return std::dynamic_pointer_cast<HistoryTableViewCell>(weakRow.lock()); };
  if (scan && scan->thing()) {
    sheet->addAction(std::make_shared<platform::AlertAction>(localized("SCAN_HISTORIC_ACTION_SHARE"), platform::AlertActionStyle::default_,
                                                             [screen, rowOf](platform::AlertAction&) {
                                                               if (auto tapped = rowOf()) screen->share(*tapped);
                                                             }));
  }
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("SCAN_HISTORIC_ACTION_DELETE"),
                                                           platform::AlertActionStyle::destructive,
                                                           [screen, rowOf, scan](platform::AlertAction&) {
                                                             if (auto tapped = rowOf(); tapped && scan) screen->delete_(scan, *tapped);
                                                           }));
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  present(sheet, true);
}

// Shares the picture the row currently shows, and nothing when there is none.
void HistoryViewController::share(HistoryTableViewCell& row) {
  auto picture = row.quorbImage.lock();
  if (!picture || !picture->image()) return;
  auto sheet = std::make_shared<platform::ActivityViewController>(std::vector<std::any>{*picture->image()});
  present(sheet, true);
}

// The index path is taken before anything changes, and a cell no longer in the table stops the
// call before the service is touched. If the reread fails, the scan is only removed locally. The
// filter is rebuilt from the current text so displayedScans matches the rows left after
// deleteRows.
void HistoryViewController::delete_(const std::shared_ptr<plexa::Scan>& scan, HistoryTableViewCell& cell) {
  auto table = tableView.lock();
  if (!table) return;
  const auto indexPath = table->indexPath(cell);
  if (!indexPath) return;
  if (historyService) historyService->delete_(*scan);
  // Unread, the list keeps the others: the row goes either way.
  if (!reloadScans()) std::erase(scans, scan);
  filterScans(searchController->searchBarView()->text().value_or(""));
  table->deleteRows({*indexPath}, platform::TableViewRowAnimation::automatic);
  updateCounters();
}

void HistoryViewController::confirmDeleteAll() {
  auto alert = std::make_shared<platform::AlertController>(localized("SCAN_HISTORIC_DELETE_ALL_ALERT_TITLE"),
                                                           localized("SCAN_HISTORIC_DELETE_ALL_ALERT_MESSAGE"),
                                                           platform::AlertControllerStyle::alert);
  auto screen = self();
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_YES_BUTTON"), platform::AlertActionStyle::destructive,
                                                           [screen](platform::AlertAction&) { screen->deleteAll(); }));
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_NO_BUTTON"), platform::AlertActionStyle::default_));
  present(alert, true);
}

// The index paths cover all of scans in section 0. That matches the table because delete-all is
// hidden during a search. An empty list returns before the service is called, and the rows are
// removed after scans is cleared.
void HistoryViewController::deleteAll() {
  if (scans.empty()) return;
  std::vector<platform::IndexPath> rows;
  for (std::size_t i = 0; i < scans.size(); ++i) rows.push_back(platform::IndexPath{0, static_cast<int>(i)});
  if (historyService) historyService->deleteAll();
  scans.clear();
  if (auto table = tableView.lock()) table->deleteRows(rows, platform::TableViewRowAnimation::automatic);
  updateCounters();
}

// The row is held weakly and locked when the segue starts, so the sender may be empty if the row
// has gone; prepare accepts that.
void HistoryViewController::showImage(HistoryTableViewCell& row) {
  auto screen = self();
  std::weak_ptr<platform::View> weakRow = std::static_pointer_cast<platform::View>(row.shared_from_this());
  afterSearch([screen, weakRow] {
    auto tapped = std::dynamic_pointer_cast<HistoryTableViewCell>(weakRow.lock());
    screen->performSegue("ImageDisplaySegue", tapped);
  });
}

bool HistoryViewController::shouldPerformSegue(const std::string& /*identifier*/, const std::any& /*sender*/) { return true; }

// The picture's frame goes from row to table to root coordinates and becomes the zoom's start. The
// viewer gets the image, and the row's own picture hides while the viewer shows; dismissCompletion
// unhides it through a weak reference. With no row or picture, the origin stays a default Rect and
// the viewer gets no image.
void HistoryViewController::prepare(platform::StoryboardSegue& segue, const std::any& sender) {
  if (segue.identifier() != "ImageDisplaySegue") return;
  std::shared_ptr<HistoryTableViewCell> row;
  if (const auto* cell = std::any_cast<std::shared_ptr<HistoryTableViewCell>>(&sender)) row = *cell;
  auto viewer = std::dynamic_pointer_cast<ImageDisplayerViewController>(segue.destination());
  if (!viewer) return;
  auto root = view();
  auto table = tableView.lock();
  platform::Rect origin;
  auto picture = row ? row->quorbImage.lock() : nullptr;
  if (picture && table) {
    const platform::Rect inTable = row->convert(picture->frame(), table.get());
    origin = table->convert(inTable, root.get());
  }
  transition->originFrame = origin;
  viewer->setTransitioningDelegate(std::static_pointer_cast<platform::ViewControllerTransitioningDelegate>(self()));
  if (picture) {
    viewer->quorbImage = picture->image();
    picture->setHidden(true);
  } else {
    viewer->quorbImage.reset();
  }
  std::weak_ptr<platform::ImageView> weakPicture = picture;
  transition->dismissCompletion = [weakPicture] {
    if (auto shown = weakPicture.lock()) shown->setHidden(false);
  };
}

// One transition object serves both directions, and only the presenting flag set here tells it
// which way to animate.
std::shared_ptr<platform::ViewControllerAnimatedTransitioning> HistoryViewController::animationControllerForPresented(
    platform::ViewController& /*presented*/, platform::ViewController& /*presenting*/, platform::ViewController& /*source*/) {
  transition->presenting = true;
  return transition;
}

std::shared_ptr<platform::ViewControllerAnimatedTransitioning> HistoryViewController::animationControllerForDismissed(
    platform::ViewController& /*dismissed*/) {
  transition->presenting = false;
  return transition;
}

}  // namespace halvane
