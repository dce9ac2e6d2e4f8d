#pragma once
// The scan history page, left of the scan page in the home pager: the
// scans kept on the device, newest first, under a header that shows who is
// signed in. A row sends its code back to the scan page; its picture opens
// full screen; its options share the picture or delete the scan; the list
// can be searched by thing name and emptied.

#include "Application/History/ImageDisplayAnimator.h"
#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "modules/common/BaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <vector>

namespace platform {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace platform
namespace plexa {
class HistoryService;
class Scan;
}  // namespace plexa

namespace halvane {

class AvatarButton;
class HistoryTableViewCell;

class HistoryViewController : public BaseViewController,
                              public SwipableViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public platform::SearchResultsUpdating,
                              public platform::ViewControllerTransitioningDelegate {
 public:
  HistoryViewController();
  ~HistoryViewController() override;

  // Outlets, made with the view.
  std::weak_ptr<platform::ImageView> headerImageView;
  std::weak_ptr<platform::Button> loginButton;
  std::weak_ptr<platform::Label> dontScanAvailableLabel;
  std::weak_ptr<platform::Label> accountNameLabel;
  std::weak_ptr<AvatarButton> profilImageButton;
  std::weak_ptr<platform::Button> quorbImageButton;
  std::weak_ptr<platform::LayoutConstraint> headerImageViewBottomConstraint;
  std::weak_ptr<platform::LayoutConstraint> loginButtonHeightConstraint;
  std::weak_ptr<platform::TableView> tableView;
  std::weak_ptr<platform::Label> numberScansLabel;
  std::weak_ptr<platform::Label> scansLabel;
  std::weak_ptr<platform::Button> deleteButton;
  std::weak_ptr<platform::Button> searchButton;
  std::weak_ptr<platform::View> deleteButtonSeparator;
  std::weak_ptr<platform::View> searchButtonSeparator;

  // Given before the view loads; none: an empty list.
  std::shared_ptr<plexa::HistoryService> historyService;
  // The history as last read, in the service's order. A read that fails
  // keeps it, shows why in an alert, and leaves no "no scan yet" nor a
  // zero count.
  std::vector<std::shared_ptr<plexa::Scan>> scans;
  std::vector<std::shared_ptr<plexa::Scan>> filteredScans;
  const std::shared_ptr<ImageDisplayAnimator> transition = std::make_shared<ImageDisplayAnimator>();
  const std::shared_ptr<platform::SearchController> searchController = std::make_shared<platform::SearchController>();

  // The pager is held weakly: it owns this page.
  std::shared_ptr<SwipeNavigationViewController> swipeNavigationController() const override;
  void setSwipeNavigationController(const std::shared_ptr<SwipeNavigationViewController>& controller) override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
  bool shouldPerformSegue(const std::string& identifier, const std::any& sender) override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;
  std::string className() const override { return "HistoryViewController"; }

  virtual void refreshHeader();
  virtual void hideLoginButton();
  virtual void showLoginButton();
  virtual void updateCounters();
  virtual void setDeleteButtonHidden(bool hidden);
  virtual void setSearchButtonHidden(bool hidden);
  // A search text is present and not empty.
  virtual bool isSearching() const;
  virtual void openSettings();
  virtual void openLogin();
  virtual void openProfile();
  virtual void startSearch();
  virtual void showCover(HistoryTableViewCell& row);
  virtual void showOptions(HistoryTableViewCell& row);
  virtual void delete_(const std::shared_ptr<plexa::Scan>& scan, HistoryTableViewCell& cell);
  virtual void confirmDeleteAll();
  void deleteAll();
  void share(HistoryTableViewCell& row);
  void showImage(HistoryTableViewCell& row);
  void filterScans(const std::string& with);
  // The search bar's cancel button.
  void searchBarCancelButtonClicked();

  // The list shown: the matches while searching, else every scan.
  const std::vector<std::shared_ptr<plexa::Scan>>& displayedScans() const;

  // Table.
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;
  void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;
  // Search.
  void updateSearchResults(platform::SearchController& searchController) override;
  // The zoom of the tag picture, both ways.
  std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented(
      platform::ViewController& presented, platform::ViewController& presenting, platform::ViewController& source) override;
  std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForDismissed(
      platform::ViewController& dismissed) override;

 private:
  std::shared_ptr<HistoryViewController> self();
  // Runs `then` at once, or once the active search is dismissed.
  void afterSearch(std::function<void()> then);
  void slideLoginButton(bool show);
  // Reads `scans` from the service; false, with the alert shown, when the
  // history cannot be read.
  bool reloadScans();

  std::weak_ptr<SwipeNavigationViewController> swipeNavigationController_;
  std::vector<platform::NotificationCenter::Token> observers_;
  bool unread_ = false;  // the last read of the history failed
};

}  // namespace halvane
