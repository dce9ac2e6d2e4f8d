#pragma once
// The document viewer: fetches a local copy of a stored file, of a stored
// resource or of a web address, shows the download in percent, displays the
// copy in a web view (no scripts run) and hands it to other apps through the
// options menu. Root of the navigation screen that storyboard "Document"
// starts with, or pushed by the folder browser and the form preview.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "modules/common/BaseViewController.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Pickers.h"
#include "platform/web/WebView.h"
#include "services/common/FileDownloadService.h"
#include "services/common/Service.h"
#include "services/common/StoreError.h"
#include "services/store/Bucket.h"

namespace platform {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class Label;
}  // namespace platform

namespace plexa {
class FileDownloadService;
class Resource;
class StoreService;
}  // namespace plexa

namespace halvane {

class DocumentViewController : public BaseViewController, public platform::DocumentInteractionControllerDelegate {
 public:
  // Where the document comes from: a stored file's name, a stored resource,
  // or a web address with the name of its local copy.
  class Origin {
   public:
    struct Path {
      std::string path;
      friend bool operator==(const Path&, const Path&) = default;
    };
    struct Resource {
      std::shared_ptr<plexa::Resource> resource;
      friend bool operator==(const Resource&, const Resource&) = default;
    };
    struct Url {
      platform::URL url;
      std::string filename;
      friend bool operator==(const Url&, const Url&) = default;
    };
    using Case = std::variant<Path, Resource, Url>;

    Origin(Case value) : case_(std::move(value)) {}
    static Origin path(std::string path) { return Origin(Path{std::move(path)}); }
    static Origin resource(std::shared_ptr<plexa::Resource> resource) { return Origin(Resource{std::move(resource)}); }
    static Origin url(platform::URL url, std::string filename) { return Origin(Url{std::move(url), std::move(filename)}); }

    const Case& value() const { return case_; }
    friend bool operator==(const Origin&, const Origin&) = default;

   private:
    Case case_;
  };

  // Both construction paths give the same start: every outlet empty, a new
  // plain web view, no document, tenant automatic.
  DocumentViewController();
  ~DocumentViewController() override;

  std::weak_ptr<platform::BarButtonItem> closeButton;
  std::shared_ptr<platform::WebView> webView;
  std::weak_ptr<platform::BarButtonItem> shareBarButtonItem;
  std::weak_ptr<platform::Button> openButton;
  std::weak_ptr<platform::ActivityIndicatorView> activityIndicator;
  std::weak_ptr<platform::Label> percentLabel;
  std::shared_ptr<plexa::Resource> resource;
  std::optional<std::string> path;
  std::optional<Origin> origin;
  std::optional<std::string> workspace;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;
  std::optional<plexa::Bucket> bucket;
  std::optional<std::filesystem::path> currentDocument;
  std::shared_ptr<platform::DocumentInteractionController> documentInteractionController;
  std::shared_ptr<plexa::StoreService> storeService;
  std::shared_ptr<plexa::FileDownloadService> downloadService;

  bool hasOpaqueNavigationBar() const override { return true; }

  // The scene: indicator, percent label and open button over the view; the
  // close item on the right of the bar, the share item on its left.
  void loadView() override;
  void viewDidLoad() override;

  virtual void showDocument(const std::filesystem::path& at);
  virtual void openDocument(bool preview);
  void closeButtonDidTouch() { dismiss(true); }
  void openButtonDidTouch() { openDocument(false); }
  void shareButtonDidTouch() { openDocument(false); }
  void close();

  // Web view navigation (the field `webView` takes the name, so the web
  // view's delegate is a small object that calls these).
  virtual void webViewDidFinish(platform::WebView& webView);
  virtual void webViewDidFail(platform::WebView& webView, const std::string& error);
  virtual void webViewDidFailProvisionalNavigation(platform::WebView& webView, const platform::URLError& error);
  void failDownload(const std::string& error);

  // Document interaction.
  platform::ViewController* viewControllerForPreview(platform::DocumentInteractionController&) override { return this; }
  void didEndPreview(platform::DocumentInteractionController&) override { documentInteractionController.reset(); }

 private:
  class NavigationDelegate;
  std::shared_ptr<NavigationDelegate> navigationDelegate_;
  void startDownload();
  plexa::FileDownloadService::ProgressHandler progressHandler();
  std::function<void(std::expected<std::filesystem::path, plexa::StoreError>)> downloadCompletion();
};

// Plain decisions of the viewer.
namespace documentviewer {
// "N %" for a fraction, N the whole part of fraction x 100; none outside 0
// to 100.
std::optional<std::string> percentText(double fraction);
// The cache name of a stored file: "/workspace/" + workspace + name with a
// workspace, else the name.
std::string cacheFileName(const std::string& name, const std::optional<std::string>& workspace);
// The origin the screen works with: `path` first, then `resource`, else the
// one the opener set.
std::optional<DocumentViewController::Origin> settledOrigin(const std::optional<std::string>& path,
                                                            const std::shared_ptr<plexa::Resource>& resource,
                                                            const std::optional<DocumentViewController::Origin>& origin);
}  // namespace documentviewer

}  // namespace halvane
