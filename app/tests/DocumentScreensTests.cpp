/*
 * Tests for the document viewer and the document list. The first two tests check pure rules:
 * percent text, cache names, which origin wins, list icons and segues, trimming and local file
 * names. The remaining tests drive real screens against a loopback peer. The DocumentScreens
 * fixture seeds the peer's files in SetUp. Its openDocument sets origin and workspace on the
 * screen before the screen is shown. Several tests hold a peer path to check the loading state,
 * then release it and wait for the web view to appear.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/WebViewViewController.h"
#include "modules/document/controller/DocumentListTableViewController.h"
#include "modules/document/controller/DocumentViewController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "services/store/Bucket.h"
#include "tests/ServiceBookScreensFixture.h"

namespace halvane {
namespace {

using nlohmann::json;
using Origin = DocumentViewController::Origin;

// Checks free functions of documentviewer with fixed inputs; no screen or peer takes part.
TEST(DocumentRules, PercentTextsCacheNamesAndOrigins) {
  struct Percent {
    double fraction;
    std::optional<std::string> text;
  };
  // The cases pin the range. 0 and 1 give "0 %" and "100 %", and 0.999 gives "99 %", so the
  // fraction is truncated, not rounded. 1.3 and -0.1 give no text, but the tiny negative -0.001
  // still reads "0 %".
  for (const auto& c : std::vector<Percent>{{0.42, "42 %"}, {0, "0 %"}, {1, "100 %"}, {0.999, "99 %"}, {1.3, std::nullopt},
                                            {-0.1, std::nullopt}, {-0.001, "0 %"}}) {
    // Every case shares the one EXPECT_EQ below, so the trace prints which fraction failed.
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(documentviewer::percentText(c.fraction), c.text);
  }
  // A workspace prefixes the path with /workspace/<id>, so "/a/report.pdf" in W1 becomes
  // "/workspace/W1/a/report.pdf". With no workspace the path is used unchanged.
  EXPECT_EQ(documentviewer::cacheFileName("/a/report.pdf", "W1"), "/workspace/W1/a/report.pdf");
  EXPECT_EQ(documentviewer::cacheFileName("/a/report.pdf", std::nullopt), "/a/report.pdf");

  // Only the resource's path "/a/b.pdf" and its name matter here; the remaining fields are left
  // empty.
  auto resource = std::make_shared<plexa::Resource>("r1", "/a/b.pdf", "b.pdf", "", plexa::TimePoint{}, plexa::TimePoint{}, "",
                                                    plexa::LocalizedDictionary<std::string, std::string>{}, std::nullopt,
                                                    std::nullopt);
  const auto opener = Origin::url(*platform::URL::parse("https://h/x.pdf"), "x.pdf");
  // settledOrigin chooses by precedence. A stored path beats a resource, a resource beats the
  // opener's origin, and with none of the three there is no origin.
  EXPECT_EQ(documentviewer::settledOrigin("p", resource, opener), Origin::path("p"));
  EXPECT_EQ(documentviewer::settledOrigin(std::nullopt, resource, opener), Origin::resource(resource));
  EXPECT_EQ(documentviewer::settledOrigin(std::nullopt, nullptr, opener), opener);
  EXPECT_EQ(documentviewer::settledOrigin(std::nullopt, nullptr, std::nullopt), std::nullopt);
}

// Each address is checked for its icon and its segue, which are decided separately. For example,
// "YouTube.mp4" gets the video icon yet opens in the document viewer, while the youtube.com page
// opens in the web view.
TEST(DocumentRules, ListAddressesIconsAndSegues) {
  struct Case {
    std::string address;
    std::optional<std::string> icon;
    std::optional<std::string> segue;
  };
  for (const auto& c : std::vector<Case>{
           {"https://h/manual.pdf", "document_pdf", "DocumentSegue"},
           {"https://h/manual.PDF", "document_youtube", "DocumentSegue"},
           {"http://h/watch?v=1&src=youtube", "document_youtube", "WebviewSegue"},
           {"https://www.youtube.com/watch?v=1", "document_youtube", "WebviewSegue"},
           {"https://h/YouTube.mp4", "document_youtube", "DocumentSegue"},
           // Other schemes neither show an icon nor open.
           {"file:///etc/passwd", std::nullopt, std::nullopt},
           {"javascript:alert('youtube')", std::nullopt, std::nullopt},
           {"not an address", std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(documentlist::iconName(c.address), c.icon);
    EXPECT_EQ(documentlist::segueIdentifier(c.address), c.segue);
  }
  // Spaces, tabs, CR and LF go from both ends; an all-whitespace string becomes empty.
  EXPECT_EQ(documentlist::trimmed(" \n https://h/a.pdf\t\r\n"), "https://h/a.pdf");
  EXPECT_EQ(documentlist::trimmed(" \n "), "");
  // The local copy's name is the decoded last component; the cache keeps it
  // inside its folder.
  const auto name = documentlist::localFileName(*platform::URL::parse("https://h/docs/a%2Fb"));
  // "%2F" is decoded, so the name holds a slash and the local copy lands in a subfolder.
  EXPECT_EQ(name, "a/b");
  const auto local = plexa::CacheStorage::temporary(name).localPath();
  const auto folder = plexa::storeFolder(plexa::CacheStorage::Case::temporary);
  ASSERT_TRUE(local && folder);
  // Two levels up from "a/b" is the temporary store folder, so the decoded slash keeps the copy
  // inside the cache.
  EXPECT_EQ(local->parent_path().parent_path(), *folder);
}

// Screen tests for the viewer and the list, built on the service-book screens fixture and its
// peer.
class DocumentScreens : public test::ServiceBookScreensTest {
 protected:
  void SetUp() override {
    ServiceBookScreensTest::SetUp();
    // "/W1/plan.pdf" and "/plan.pdf" back the workspace case and the plain case of
    // AStoredPathIsCachedUnderItsWorkspace; only report.pdf carries a content type.
    peer.store({{"files",
                 {{"/report.pdf", {{"content", "<p>report</p>"}, {"type", "application/pdf"}}},
                  {"/W1/plan.pdf", {{"content", "<p>plan</p>"}}},
                  {"/plan.pdf", {{"content", "<p>root plan</p>"}}}}}});
  }
  // The callback runs before the screen is shown, so origin and workspace are already set when it
  // appears. The origin is taken by value and moved in.
  std::shared_ptr<DocumentViewController> openDocument(Origin origin, const std::optional<std::string>& workspace = std::nullopt) {
    return showInitial<DocumentViewController>("Document", [&](DocumentViewController& screen) {
      screen.origin = std::move(origin);
      screen.workspace = workspace;
    });
  }
  // Where the temporary cache keeps a copy named `name`; the dereference assumes the storage
  // yields a path.
  static std::filesystem::path cached(const std::string& name) {
    return *plexa::CacheStorage::temporary(name).localPath();
  }
  // The web view stays hidden until a document is loaded, so this waits on the view rather than on
  // the network.
  bool shown(DocumentViewController& screen) {
    return waitFor([&] { return !screen.webView->isHidden(); });
  }
};

TEST_F(DocumentScreens, AWebAddressIsDownloadedShownAndSharedThroughTheOptionsMenu) {
  peer.hold("/files/report.pdf");  // the loading state is checked before the answer comes
  // The name passed with the URL, "report.pdf", becomes the title once the file is loaded.
  auto screen = openDocument(Origin::url(*platform::URL::parse(peer.url("/files/report.pdf")), "report.pdf"));
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->hasOpaqueNavigationBar());
  // Loading: nothing to open or share yet.
  EXPECT_EQ(screen->title(), text("DOCUMENT_LOADING"));
  // While loading, the share item is disabled and the right items are close then share, in that
  // order.
  EXPECT_FALSE(screen->shareBarButtonItem.lock()->isEnabled());
  EXPECT_EQ(screen->navigationItem().rightBarButtonItems,
            (std::vector{screen->closeButton.lock(), screen->shareBarButtonItem.lock()}));
  // Open before any file exists creates no interaction controller.
  screen->openButtonDidTouch();
  EXPECT_FALSE(screen->documentInteractionController);

  peer.release("/files/report.pdf");
  ASSERT_TRUE(shown(*screen));
  EXPECT_EQ(screen->title(), "report.pdf");
  // The download is kept in the temporary cache under the given name, and exactly one request
  // reaches the peer.
  EXPECT_EQ(screen->currentDocument, cached("report.pdf"));
  EXPECT_TRUE(screen->shareBarButtonItem.lock()->isEnabled());
  EXPECT_TRUE(screen->percentLabel.lock()->isHidden());
  EXPECT_FALSE(screen->activityIndicator.lock()->isAnimating());
  EXPECT_EQ(requestsTo("/files/report.pdf").size(), 1u);

  // Open and share both give the options menu from the share item, never the preview.
  ASSERT_TRUE(screen->shareBarButtonItem.lock()->tap());
  ASSERT_TRUE(screen->documentInteractionController);
  EXPECT_TRUE(screen->documentInteractionController->isShowingOptionsMenu());
  EXPECT_EQ(screen->documentInteractionController->optionsMenuAnchor().barButtonItem.lock(), screen->shareBarButtonItem.lock());
  EXPECT_FALSE(screen->documentInteractionController->isPreviewing());
  // Open reuses the same interaction controller and anchors its menu on the share item again.
  screen->openButtonDidTouch();
  EXPECT_TRUE(screen->documentInteractionController->isShowingOptionsMenu());
  EXPECT_EQ(screen->documentInteractionController->optionsMenuAnchor().barButtonItem.lock(), screen->shareBarButtonItem.lock());
  EXPECT_FALSE(screen->documentInteractionController->isPreviewing());

  // The close item dismisses the viewer opened on its own.
  auto presenter = std::make_shared<platform::ViewController>();
  screens.show(presenter);
  // This is a bare viewer with no origin, wrapped in a navigation screen and presented modally. It
  // still gets a close item, and tapping it dismisses the whole navigation screen from the
  // presenter.
  auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<DocumentViewController>());
  presenter->present(navigation, false);
  auto viewer = std::static_pointer_cast<DocumentViewController>(navigation->viewControllers().front());
  // Lets the presentation finish so the close item exists before it is checked.
  settle();
  ASSERT_TRUE(viewer->closeButton.lock());
  viewer->closeButton.lock()->tap();
  settle();
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(DocumentScreens, ACachedCopyShowsBeforeAnyTrafficAndStaysWhenTheDownloadFails) {
  // A copy is written to the cache before the screen opens; the peer stores no gone.pdf, so the
  // later download fails.
  std::filesystem::create_directories(cached("gone.pdf").parent_path());
  std::ofstream(cached("gone.pdf")) << "<p>kept</p>";
  // Holding the answer shows the cached copy is used without waiting for the network.
  peer.hold("/files/gone.pdf");
  auto screen = openDocument(Origin::url(*platform::URL::parse(peer.url("/files/gone.pdf")), "gone.pdf"));
  ASSERT_TRUE(screen);
  // Shown at once, before the server has answered.
  EXPECT_EQ(screen->currentDocument, cached("gone.pdf"));
  ASSERT_TRUE(shown(*screen));
  peer.release("/files/gone.pdf");
  // Waits for the single request to be answered; settle then lets the failure be handled before
  // the checks.
  ASSERT_TRUE(waitFor([&] { return requestsTo("/files/gone.pdf").size() == 1; }));
  settle();
  // 404: no alert, the copy stays.
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(screen->currentDocument, cached("gone.pdf"));
  EXPECT_FALSE(screen->webView->isHidden());
}

// With no cached copy and no file on the peer, the failure raises an alert; its action at index 1
// closes the presented viewer.
TEST_F(DocumentScreens, AFailedDownloadWithNothingShownAlertsAndItsButtonCloses) {
  auto screen = presentInitial<DocumentViewController>("Document", [&](DocumentViewController& viewer) {
    viewer.origin = Origin::url(*platform::URL::parse(peer.url("/files/missing.pdf")), "missing.pdf");
  });
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
  // currentDocument stays empty because nothing was ever loaded.
  EXPECT_FALSE(screen->currentDocument);
  ASSERT_TRUE(alert()->tapAction(1));
  settle();
  EXPECT_TRUE(closed());
}

TEST_F(DocumentScreens, AStoredPathIsCachedUnderItsWorkspace) {
  // The store cases run signed in.
  signIn();
  struct Case {
    std::optional<std::string> workspace;
    std::string request;
    std::string cache;
  };
  // With W1, the request goes through workspace/W1 and the copy is cached at
  // /workspace/W1/plan.pdf. Without a workspace, that segment is dropped and the copy is cached as
  // plain "plan.pdf".
  for (const auto& c : std::vector<Case>{{"W1", "/store/data/document/name/workspace/W1/plan.pdf", "/workspace/W1/plan.pdf"},
                                         {std::nullopt, "/store/data/document/name/plan.pdf", "plan.pdf"}}) {
    SCOPED_TRACE(c.request);
    auto screen = openDocument(Origin::path("/plan.pdf"), c.workspace);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(shown(*screen));
    EXPECT_EQ(screen->currentDocument, cached(c.cache));
    EXPECT_EQ(requestsTo(c.request).size(), 1u);
  }
}

// The viewer is instantiated straight from the storyboard and pushed with no origin set.
TEST_F(DocumentScreens, PushedOnAStackTheRightItemGoesAndTheProgressShowsInPercent) {
  auto root = std::make_shared<platform::ViewController>();
  auto navigation = std::make_shared<platform::NavigationController>(root);
  screens.show(navigation);
  auto viewer = std::dynamic_pointer_cast<DocumentViewController>(screens.storyboard("Document")->instantiateViewController("Document"));
  ASSERT_TRUE(viewer);
  navigation->pushViewController(viewer, false);
  settle();
  // Pushed onto a stack, the close item is left out: only share remains, and no left items are
  // added.
  ASSERT_EQ(viewer->navigationItem().rightBarButtonItems.size(), 1u);
  EXPECT_EQ(viewer->navigationItem().rightBarButtonItems[0], viewer->shareBarButtonItem.lock());
  EXPECT_TRUE(viewer->navigationItem().leftBarButtonItems.empty());
  // No origin: the screen stays loading and nothing is asked.
  EXPECT_TRUE(viewer->activityIndicator.lock()->isAnimating());
  EXPECT_TRUE(viewer->webView->isHidden());
  EXPECT_TRUE(peer.requests().empty());
}

TEST_F(DocumentScreens, AListShowsTrimmedLinksAndOpensWebAddressesOnly) {
  auto list = showInitial<DocumentListTableViewController>("DocumentList", [&](DocumentListTableViewController& screen) {
    screen.setTitle("Manuals");
    // std::map orders rows by key, so the "A", "B" and "C" prefixes fix rows 0, 1 and 2. The
    // manual's address carries spaces and a newline that the list must trim.
    screen.attributes = std::map<std::string, std::string>{{"A manual", "  " + peer.url("/files/report.pdf") + "\n"},
                                                           {"B video", "https://example.invalid/watch?v=1&from=youtube"},
                                                           {"C local", "file:///etc/passwd"}};
  });
  ASSERT_TRUE(list);
  // The container injects the history service; this list sets no search controller.
  EXPECT_TRUE(list->historyService);
  EXPECT_FALSE(list->navigationItem().searchController);
  auto table = list->tableView();
  ASSERT_EQ(table->numberOfRows(0), 3);
  auto first = std::dynamic_pointer_cast<DocumentTableViewCell>(table->cellForRow({0, 0}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->documentTitleLabel.lock()->text(), "A manual");
  // The trimmed manual address ends in .pdf, so its row shows the PDF icon; the file address gets
  // an empty image name.
  EXPECT_EQ(first->documentTypeImageView.lock()->imageName(), "document_pdf");
  auto local = std::dynamic_pointer_cast<DocumentTableViewCell>(table->cellForRow({0, 2}));
  EXPECT_EQ(local->documentTypeImageView.lock()->imageName(), "");

  auto* navigation = list->navigationController();
  // A local file does nothing.
  list->didSelectRowAt(*table, {0, 2});
  settle();
  // The stack still holds only the list, since a file address has no segue to follow.
  EXPECT_EQ(navigation->viewControllers().size(), 1u);

  // The video opens in the web page screen.
  list->didSelectRowAt(*table, {0, 1});
  settle();
  auto page = std::dynamic_pointer_cast<WebViewViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(page);
  // The web screen receives the address exactly as listed.
  EXPECT_EQ(page->url(), "https://example.invalid/watch?v=1&from=youtube");
  // Popping without animation leaves the list on top for the next selection.
  navigation->popViewController(false);
  settle();

  // The manual opens in the viewer, which the container gave its services.
  list->didSelectRowAt(*table, {0, 0});
  settle();
  auto viewer = std::dynamic_pointer_cast<DocumentViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(viewer);
  // The viewer pushed by the segue has its store and download services set. Its origin is the
  // trimmed URL, named after the URL's last component.
  EXPECT_TRUE(viewer->storeService && viewer->downloadService);
  EXPECT_EQ(viewer->origin, Origin::url(*platform::URL::parse(peer.url("/files/report.pdf")), "report.pdf"));
  ASSERT_TRUE(shown(*viewer));
  EXPECT_EQ(viewer->title(), "report.pdf");
}

}  // namespace
}  // namespace halvane
