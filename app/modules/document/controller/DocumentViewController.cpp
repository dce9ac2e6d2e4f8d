/*
 * Shows one document in a web view after fetching a local copy of it. viewDidLoad settles the
 * source from path, resource or origin, in that priority. startDownload then picks the service:
 * the store for a resource or a path, the file download service for a web address. Progress
 * reaches the percent label through the main queue. The completion either shows the file or, when
 * nothing is on screen yet, raises an alert that closes the screen. Navigation results return
 * through NavigationDelegate, and once a file is shown the share item and the open button hand it
 * to a document interaction controller.
 */
#include "modules/document/controller/DocumentViewController.h"

#include <cmath>
#include <system_error>
#include <vector>

#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "services/common/FileDownloadService.h"
#include "services/common/Log.h"
#include "services/store/Resource.h"
#include "services/store/StoreService.h"

namespace halvane {

namespace documentviewer {

// Truncates to a whole percent: 0.456 gives "45 %" and 1.0 gives "100 %". Negative values, values
// of 1.01 and above, and NaN fail the range test and give none, so the label keeps its last text.
std::optional<std::string> percentText(double fraction) {
  const double percent = std::trunc(fraction * 100);
  if (!(percent >= 0 && percent <= 100)) return std::nullopt;
  return std::to_string(static_cast<int>(percent)) + " %";
}

// The result is "/workspace/", then the workspace, then the name, joined as they are; without a
// workspace, the name is used alone.
std::string cacheFileName(const std::string& name, const std::optional<std::string>& workspace) {
  return workspace ? "/workspace/" + *workspace + name : name;
}

std::optional<DocumentViewController::Origin> settledOrigin(const std::optional<std::string>& path,
                                                            const std::shared_ptr<plexa::Resource>& resource,
                                                            const std::optional<DocumentViewController::Origin>& origin) {
  // A path wins over a resource, and either one replaces an origin set earlier, for example by the
  // document list's prepare.
  if (path) return DocumentViewController::Origin::path(*path);
  if (resource) return DocumentViewController::Origin::resource(resource);
  return origin;
}

}  // namespace documentviewer

namespace {

}  // namespace

// Passes the web view's navigation events to the screen.
class DocumentViewController::NavigationDelegate final : public platform::WebNavigationDelegate {
 public:
  // Holds the screen weakly, so the web view keeping its delegate does not keep the screen alive.
  // Events that arrive after the screen is gone are dropped.
  explicit NavigationDelegate(std::weak_ptr<DocumentViewController> screen) : screen_(std::move(screen)) {}
  void webView(platform::WebView& webView, const platform::Navigation&) override {
    if (auto screen = screen_.lock()) screen->webViewDidFinish(webView);
  }
  void webView(platform::WebView& webView, const platform::Navigation&, const std::string& error) override {
    if (auto screen = screen_.lock()) screen->webViewDidFail(webView, error);
  }
  void didFailProvisionalNavigation(platform::WebView& webView, const platform::Navigation&, const platform::URLError& error) override {
    if (auto screen = screen_.lock()) screen->webViewDidFailProvisionalNavigation(webView, error);
  }

 private:
  std::weak_ptr<DocumentViewController> screen_;
};

// Made up front with an empty frame; viewDidLoad sizes it with constraints.
DocumentViewController::DocumentViewController()
    : webView(std::make_shared<platform::WebView>(platform::Rect{}, platform::WebViewConfiguration{})) {}

DocumentViewController::~DocumentViewController() = default;

void DocumentViewController::loadView() {
  BaseViewController::loadView();
  auto root = view();
  const auto bounds = root->bounds();

  // The spinner, the percent label and the open button are placed around the middle of the view's
  // bounds at load time. The view owns them, and the fields refer to them only weakly.
  auto indicator = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::gray);
  indicator->setFrame(platform::Rect(bounds.width() / 2 - 10, bounds.height() / 2 - 40, 20, 20));
  root->addSubview(indicator);
  activityIndicator = indicator;

  auto percent = std::make_shared<platform::Label>(platform::Rect(0, bounds.height() / 2 - 10, bounds.width(), 21));
  percent->setAccessibilityIdentifier("document_percent");
  root->addSubview(percent);
  percentLabel = percent;

  auto open = std::make_shared<platform::Button>(platform::Rect(20, bounds.height() / 2 + 20, bounds.width() - 40, 44));
  open->setAccessibilityIdentifier("document_open");
  // Stays hidden until failDownload reveals it.
  open->setHidden(true);
  open->addTarget(this, "openButtonDidTouch:", platform::ControlEvent::touchUpInside,
                  [weakSelf = std::weak_ptr<ViewController>(weak_from_this())](platform::Control&) {
                    if (auto self = weakSelf.lock()) static_cast<DocumentViewController&>(*self).openButtonDidTouch();
                  });
  root->addSubview(open);
  openButton = open;

  // Every bar item action captures the screen weakly, so the items held by the navigation item do
  // not keep the screen alive.
  const auto weakSelf = std::weak_ptr<ViewController>(weak_from_this());
  auto closeItem = std::make_shared<platform::BarButtonItem>(localized("COMMON_DIALOG_CLOSE_BUTTON"), platform::BarButtonItemStyle::done,
                                                             [weakSelf](platform::BarButtonItem&) {
                                                               if (auto self = weakSelf.lock())
                                                                 static_cast<DocumentViewController&>(*self).closeButtonDidTouch();
                                                             });
  closeItem->setAccessibilityIdentifier("document_close");
  closeButton = closeItem;

  // Shows only the icon_share image, with an empty title.
  auto shareItem = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::plain, [weakSelf](platform::BarButtonItem&) {
    if (auto self = weakSelf.lock()) static_cast<DocumentViewController&>(*self).shareButtonDidTouch();
  });
  shareItem->setImageName("icon_share");
  shareItem->setAccessibilityIdentifier("document_share");
  shareBarButtonItem = shareItem;
  // The close item first, the share item after it; the left side stays free
  // for the back button of a pushed viewer.
  navigationItem().rightBarButtonItems = {closeItem, shareItem};
}

void DocumentViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto root = view();

  // The page fills the view once it shows; no script of a stored document runs.
  webView->setHidden(true);
  webView->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(webView);
  platform::LayoutConstraint::activate({webView->topAnchor().constraintEqualTo(root->topAnchor()),
                                        webView->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                        webView->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
                                        webView->bottomAnchor().constraintEqualTo(root->bottomAnchor())});
  // The delegate gets a weak pointer to this screen and is kept in navigationDelegate_, so the
  // screen owns it for as long as the screen lives.
  navigationDelegate_ = std::make_shared<NavigationDelegate>(
      std::static_pointer_cast<DocumentViewController>(shared_from_this()));
  webView->setNavigationDelegate(navigationDelegate_);

  // Until a page finishes loading, the spinner runs, sharing is disabled, and the loading text
  // shows both as the title and in the percent label.
  if (auto indicator = activityIndicator.lock()) indicator->startAnimating();
  if (auto share = shareBarButtonItem.lock()) share->setEnabled(false);
  setTitle(localized("DOCUMENT_LOADING"));
  if (auto percent = percentLabel.lock()) percent->setText(localized("DOCUMENT_LOADING"));
  if (auto open = openButton.lock()) open->setTitle(localized("DOCUMENT_OPEN_IN_BUTTON"), platform::ControlState::normal);

  // Pushed on a stack: the back button leads away, the close item goes.
  if (auto* navigation = navigationController();
      navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() != this) {
    // The screen counts as pushed when a stack exists and its first controller is a different one.
    // close() uses the same test to choose between dismissing and popping.
    auto& items = navigationItem().rightBarButtonItems;
    // Removes every item equal to the close item, which leaves the share item.
    std::erase_if(items, [close = closeButton.lock()](const auto& item) { return item == close; });
  }

  // Because the source is settled here, a path or resource set before loading decides it. With
  // none of the three, nothing is fetched and the spinner keeps running.
  origin = documentviewer::settledOrigin(path, resource, origin);
  if (!origin) return;
  startDownload();
}

// Each progress call moves onto the main queue before it touches the label. The second argument is
// not used.
plexa::FileDownloadService::ProgressHandler DocumentViewController::progressHandler() {
  return [weakSelf = std::weak_ptr<ViewController>(weak_from_this())](double fraction, std::int64_t) {
    platform::DispatchQueue::main().async([weakSelf, fraction] {
      auto self = weakSelf.lock();
      if (!self) return;
      const auto text = documentviewer::percentText(fraction);
      if (!text) return;
      if (auto percent = static_cast<DocumentViewController&>(*self).percentLabel.lock()) percent->setText(*text);
    });
  };
}

std::function<void(std::expected<std::filesystem::path, plexa::StoreError>)> DocumentViewController::downloadCompletion() {
  // The download is never cancelled: it holds the screen weakly.
  return [weakSelf = std::weak_ptr<ViewController>(weak_from_this())](std::expected<std::filesystem::path, plexa::StoreError> result) {
    auto self = weakSelf.lock();
    if (!self) return;
    auto& screen = static_cast<DocumentViewController&>(*self);
    // A fetched copy is shown at once.
    if (result) return screen.showDocument(*result);
    // notModified leaves the screen as it is, with whatever copy showDocument already shows.
    if (result.error().kind() == plexa::StoreError::Kind::notModified) return;
    // A copy on display stays; with nothing shown the alert leads away.
    if (screen.currentDocument) return;
    // The alert's action holds the screen weakly and closes it, either by dismissing or by
    // popping.
    showErrorAlert(screen, result.error(), storeErrorTexts(), [weakSelf](platform::AlertAction&) {
      if (auto again = weakSelf.lock()) static_cast<DocumentViewController&>(*again).close();
    });
  };
}

void DocumentViewController::startDownload() {
  // Runs only once origin is set. A stored resource needs both a store service and the resource,
  // or nothing loads. Its copy goes to temporary cache storage under the resource's name.
  if (const auto* stored = std::get_if<Origin::Resource>(&origin->value())) {
    if (!storeService || !stored->resource) return;
    storeService->downloadResource(*stored->resource, plexa::CacheStorage::temporary(stored->resource->name()), progressHandler(),
                                   downloadCompletion());
  } else if (const auto* address = std::get_if<Origin::Url>(&origin->value())) {
    // A web address is cached under the file name that came with the origin, such as the decoded
    // last path component from the list.
    const auto localPath = plexa::CacheStorage::temporary(address->filename).localPath();
    // No place in the cache for the copy: said at once, not loaded for ever.
    if (!localPath) return downloadCompletion()(std::unexpected(plexa::StoreError::server(plexa::ServerError::unknown())));
    std::error_code error;
    // A copy already in the cache is shown first, and the download still runs. Its completion then
    // shows the new copy or, on notModified, leaves the old one. A failed exists check counts as
    // absent.
    if (std::filesystem::exists(*localPath, error)) showDocument(*localPath);
    // Without a download service, only the cached copy, if there is one, is shown.
    if (downloadService) downloadService->download(address->url.absoluteString(), *localPath, progressHandler(), downloadCompletion());
  } else if (const auto* name = std::get_if<Origin::Path>(&origin->value())) {
    if (!storeService) return;
    // A path is fetched from the store with the tenant, workspace and bucket, the bucket
    // defaulting to documents, into a cache file named by cacheFileName.
    storeService->downloadFile(name->path, tenant, workspace, bucket.value_or(plexa::Bucket::Case::documents),
                               plexa::CacheStorage::temporary(documentviewer::cacheFileName(name->path, workspace)), progressHandler(),
                               downloadCompletion());
  }
}

void DocumentViewController::showDocument(const std::filesystem::path& at) {
  // downloadCompletion checks currentDocument before it alerts, and openDocument opens it.
  currentDocument = at;
  // The title becomes the last path component: /tmp/x/report.pdf gives "report.pdf".
  setTitle(at.filename().string());
  webView->loadFileURL(at, at.parent_path());
}

void DocumentViewController::webViewDidFinish(platform::WebView& shown) {
  // The web view, hidden since viewDidLoad, appears only once the page has finished.
  shown.setHidden(false);
  if (auto share = shareBarButtonItem.lock()) share->setEnabled(true);
  if (auto percent = percentLabel.lock()) percent->setHidden(true);
  if (auto indicator = activityIndicator.lock()) indicator->stopAnimating();
}

void DocumentViewController::webViewDidFail(platform::WebView&, const std::string& error) {
  failDownload(error);
}

// A failure before the page starts loading is logged here and again in failDownload.
void DocumentViewController::webViewDidFailProvisionalNavigation(platform::WebView&, const platform::URLError& error) {
  plexa::Log("Failed load page " + error.message + ".", plexa::LogLevel::warning, __FILE__, __LINE__,
             "webView(_:didFailProvisionalNavigation:withError:)");
  failDownload(error.message);
}

void DocumentViewController::failDownload(const std::string& error) {
  // Every load failure ends the same way: the progress label and spinner are hidden, the open
  // button is shown and sharing is enabled, while the web view stays hidden.
  plexa::Log("Failed load page " + error + ".", plexa::LogLevel::warning, __FILE__, __LINE__, "failDownload(error:)");
  if (auto percent = percentLabel.lock()) percent->setHidden(true);
  if (auto indicator = activityIndicator.lock()) {
    indicator->stopAnimating();
    indicator->setHidden(true);
  }
  if (auto open = openButton.lock()) open->setHidden(false);
  if (auto share = shareBarButtonItem.lock()) share->setEnabled(true);
}

void DocumentViewController::openDocument(bool preview) {
  // Nothing opens until a copy has been shown.
  if (!currentDocument) return;
  // Each call makes a new controller and keeps it in the field. Its delegate is this screen,
  // reached through a weak pointer that shares ownership with the screen's own object.
  documentInteractionController = std::make_shared<platform::DocumentInteractionController>(*currentDocument);
  documentInteractionController->setDelegate(std::weak_ptr<platform::DocumentInteractionControllerDelegate>(
      std::shared_ptr<platform::DocumentInteractionControllerDelegate>(shared_from_this(), this)));
  if (preview) {
    documentInteractionController->presentPreview(true);
  } else {
    // From the share item: on large screens the menu points at it.
    documentInteractionController->presentOptionsMenu(shareBarButtonItem.lock(), true);
  }
}

void DocumentViewController::close() {
  // Without a navigation controller, closing does nothing.
  auto* navigation = navigationController();
  if (!navigation) return;
  // As the first controller of its stack the screen is dismissed; in any other position it was
  // pushed, so it is popped.
  if (!navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this) {
    dismiss(true);
  } else {
    navigation->popViewController(true);
  }
}

}  // namespace halvane
