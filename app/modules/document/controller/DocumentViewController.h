#pragma once
// The document viewer, root of the navigation screen that storyboard
// "Document" starts with.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/foundation/URL.h"
#include "platform/ui/ViewController.h"
#include "services/common/Service.h"
#include "services/store/Bucket.h"

namespace platform {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class DocumentInteractionController;
class Label;
class WebView;
}  // namespace platform

namespace plexa {
class FileDownloadService;
class Resource;
class StoreService;
}  // namespace plexa

namespace halvane {

class DocumentViewController : public platform::ViewController {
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
};

}  // namespace halvane
