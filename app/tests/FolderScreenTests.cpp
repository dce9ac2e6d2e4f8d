/*
 * Tests the folder browser: first the pure naming and icon rules, then the
 * FolderTableViewController running against a scripted store peer. The FolderScreen fixture signs
 * in and seeds one subfolder and two resources. Each test opens the screen with a folder path and
 * tenant, waits for the three rows, and then checks the GraphQL calls the peer recorded, the rows,
 * alerts and navigation. Listing, search, delete confirmation, rename checks, opening items,
 * editing with Done, listing failures and uploads are each exercised.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/SnackBarView.h"
#include "modules/document/controller/DocumentViewController.h"
#include "modules/folder/controller/FolderTableViewController.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UUID.h"
#include "platform/media/Image.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TextField.h"
#include "services/store/Resource.h"
#include "tests/ServiceBookScreensFixture.h"

namespace halvane {
namespace {

using nlohmann::json;

// folderPath always ends in "/", and no folder or an empty one maps to the root. The title is the
// last path component, "Files" when there is no folder, and empty at the root; "/123" therefore
// becomes "/123/" titled "123".
TEST(FolderRules, PathsTitlesIconsPercentsAndNames) {
  struct Path {
    std::optional<std::string> within;
    std::string path, title;
  };
  for (const auto& c : std::vector<Path>{{std::nullopt, "/", "Files"},
                                         {"/123", "/123/", "123"},
                                         {"/", "/", ""},
                                         {"/123/reports/", "/123/reports/", "reports"},
                                         {"", "/", ""}}) {
    SCOPED_TRACE(c.within.value_or("(none)"));
    EXPECT_EQ(folder::folderPath(c.within), c.path);
    EXPECT_EQ(folder::title(c.within), c.title);
  }
  struct Icon {
    std::optional<std::string> mime;
    std::string icon;
  };
  // The mime match is exact and case-sensitive: "IMAGE/PNG" and unknown or missing types fall back
  // to the generic file icon, while both Word types share the doc icon.
  for (const auto& c : std::vector<Icon>{{"image/jpeg", "folder_jpg_icon"},
                                         {"image/png", "folder_png_icon"},
                                         {"application/pdf", "folder_pdf_icon"},
                                         {"application/zip", "folder_zip_icon"},
                                         {"image/svg+xml", "folder_svg_icon"},
                                         {"application/msword", "folder_doc_icon"},
                                         {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "folder_doc_icon"},
                                         {"IMAGE/PNG", "folder_file_icon"},
                                         {"text/plain", "folder_file_icon"},
                                         {std::nullopt, "folder_file_icon"}}) {
    SCOPED_TRACE(c.mime.value_or("(none)"));
    EXPECT_EQ(folder::fileIconName(c.mime), c.icon);
  }
  // Percentages truncate instead of rounding: 0.999 shows "99 %", and only 1 reaches "100 %".
  EXPECT_EQ(folder::percentText(0.5), "50 %");
  EXPECT_EQ(folder::percentText(0.999), "99 %");
  EXPECT_EQ(folder::percentText(1), "100 %");

  // A picked file keeps its own last component. Without a file (camera), the name is a new UUID
  // plus ".jpg", different on each call.
  EXPECT_EQ(folder::photoName(std::filesystem::path("/tmp/assets/IMG_0001.JPG")), "IMG_0001.JPG");
  const auto camera = folder::photoName(std::nullopt);
  ASSERT_GT(camera.size(), 4u);
  EXPECT_EQ(camera.substr(camera.size() - 4), ".jpg");
  EXPECT_TRUE(platform::UUID::fromString(camera.substr(0, camera.size() - 4)));
  EXPECT_NE(camera, folder::photoName(std::nullopt));

  // Rejected: no name, empty, either slash kind, "." and "..", or a leading slash. Dots inside a
  // name are fine, so "..b" and "a.b.c" pass.
  for (const auto& name : std::vector<std::optional<std::string>>{std::nullopt, "", "a/b", "a\\b", ".", "..", "/x"})
    EXPECT_FALSE(folder::isUsableName(name)) << name.value_or("(none)");
  for (const auto& name : {"b.pdf", "..b", "a.b.c"}) EXPECT_TRUE(folder::isUsableName(std::string(name))) << name;
}

class FolderScreen : public test::ServiceBookScreensTest {
 protected:
  // The photo's type is upper-case on purpose, so its row takes the generic icon. Only plan.pdf
  // has content, so it is the one the viewer can load.
  void SetUp() override {
    ServiceBookScreensTest::SetUp();
    signIn();
    peer.store({{"folders", json::array({{{"name", "/123/reports/"}, {"basename", "reports"}}})},
                {"resources", json::array({{{"name", "/123/plan.pdf"}, {"type", "application/pdf"}},
                                           {{"name", "/123/photo.png"}, {"type", "IMAGE/PNG"}}})},
                {"files", {{"/123/plan.pdf", {{"content", "<p>plan</p>"}}}}}});
  }
  // within and tenant are set through the callback before the screen loads, so the first listing
  // already uses them. The wait expects the subfolder plus the two files; a null screen is
  // returned as is.
  std::shared_ptr<FolderTableViewController> openFolder(std::optional<std::string> within, std::optional<std::string> tenant) {
    auto screen = showInitial<FolderTableViewController>("Folder", [&](FolderTableViewController& folder) {
      folder.within = within;
      folder.tenant = tenant;
    });
    if (screen) {
      EXPECT_TRUE(waitFor([&] { return screen->objects().objects().endIndex() == 3; }));
    }
    return screen;
  }
  // Rows live in section 0; a null result means the row is not a file cell.
  std::shared_ptr<FileTableViewCell> cell(FolderTableViewController& screen, int row) {
    return std::dynamic_pointer_cast<FileTableViewCell>(screen.tableView()->cellForRow({0, row}));
  }
};

// The listing sends the folder path normalized with a trailing slash and excludes the folder's
// "blank" placeholder. It asks for the first 50 items with no sort.
TEST_F(FolderScreen, ListsTheFolderWithoutItsPlaceholderAndShowsRows) {
  auto screen = openFolder("/123", std::nullopt);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "123");
  EXPECT_TRUE(screen->storeService);
  ASSERT_EQ(calls("resources").size(), 1u);
  const auto query = calls("resources")[0]["query"];
  EXPECT_EQ(query["within"], "/123/");
  EXPECT_EQ(query["filter"], json({{"name_ne", "/123/blank"}}));
  EXPECT_EQ(query["page"], json({{"start", 0}, {"count", 50}}));
  EXPECT_FALSE(query.contains("sort"));

  // Folder rows open with a disclosure indicator, show no attributes, sit centred (constant 0) and
  // cannot be edited.
  auto folderRow = cell(*screen, 0);
  ASSERT_TRUE(folderRow);
  EXPECT_EQ(folderRow->fileNameLabel.lock()->text(), "reports");
  EXPECT_EQ(folderRow->accessoryType(), platform::TableViewCellAccessoryType::disclosureIndicator);
  EXPECT_EQ(folderRow->icon.lock()->imageName(), "folder_folder_icon");
  EXPECT_EQ(folderRow->icon.lock()->accessibilityIdentifier(), "folder_folder_icon");
  EXPECT_EQ(folderRow->fileAttributesLabel.lock()->text(), "");
  EXPECT_EQ(folderRow->verticalConstraint.lock()->constant(), 0);
  auto table = screen->tableView();
  EXPECT_FALSE(screen->canEditRowAt(*table, {0, 0}));

  // File rows show a size suffix, shift up by 10 for the attributes line, and offer rename then
  // delete.
  auto fileRow = cell(*screen, 1);
  EXPECT_EQ(fileRow->accessoryType(), platform::TableViewCellAccessoryType::none);
  EXPECT_EQ(fileRow->icon.lock()->imageName(), "folder_pdf_icon");
  EXPECT_NE(fileRow->fileAttributesLabel.lock()->text().find(" - 1 KB"), std::string::npos);
  EXPECT_EQ(fileRow->verticalConstraint.lock()->constant(), -10);
  EXPECT_TRUE(screen->canEditRowAt(*table, {0, 1}));
  EXPECT_EQ(cell(*screen, 2)->icon.lock()->imageName(), "folder_file_icon");
  const auto actions = screen->editActionsForRowAt(*table, {0, 1});
  ASSERT_TRUE(actions && actions->size() == 2u);
  EXPECT_EQ((*actions)[0]->title(), text("COMMON_DIALOG_RENAME_BUTTON"));
  EXPECT_EQ((*actions)[1]->title(), text("COMMON_DIALOG_DELETE_BUTTON"));
}

// A search drops within and ANDs the typed text, the folder path as a name_like, and the
// placeholder exclusion, in that order.
TEST_F(FolderScreen, SearchesWithinTheFolderAndDeletesTheSearchRow) {
  auto screen = openFolder("/123/", "halvane");
  ASSERT_TRUE(screen);
  auto& search = *screen->searchController();
  search.type("pho");
  ASSERT_TRUE(waitFor([&] { return screen->filteredObjects().objects().endIndex() == 3 && calls("resources").size() >= 2; }));
  const auto query = calls("resources").back()["query"];
  EXPECT_FALSE(query.contains("within"));
  EXPECT_EQ(query["filter"], json({{"AND", json::array({{{"name_like", "pho"}}, {{"name_like", "/123/"}}, {{"name_ne", "/123/blank"}}})}}));

  // The search answer (served in another order here) decides which row goes.
  peer.store({{"folders", json::array({{{"name", "/123/reports/"}, {"basename", "reports"}}})},
              {"resources", json::array({{{"name", "/123/photo.png"}}, {{"name", "/123/plan.pdf"}}})}});
  screen->refresh();
  ASSERT_TRUE(waitFor([&] {
    return screen->filteredObjects().objects().endIndex() == 3 && screen->filteredObjects().objects()[1]->basename() == "photo.png";
  }));
  auto table = screen->tableView();
  // Deleting row 1 asks for confirmation naming the file at that row of the search results. Index
  // 1 is the first button, "yes", so the delete goes out with an id built from the tenant and the
  // file's full path.
  static_cast<platform::TableViewDataSource&>(*screen).commit(*table, platform::TableViewCellEditingStyle::delete_, {0, 1});
  settle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message(), platform::formatString(text("FOLDER_CONFIRM_DELETE_DOCUMENT"),
                                                       std::vector<platform::FormatArgument>{std::string("photo.png")}));
  EXPECT_EQ(actionTitles(*alert()), (std::vector<std::string>{text("COMMON_DIALOG_YES_BUTTON"), text("COMMON_DIALOG_NO_BUTTON")}));
  alert()->tapAction(1);
  ASSERT_TRUE(waitFor([&] { return !calls("deleteResource").empty(); }));
  EXPECT_EQ(calls("deleteResource")[0]["input"]["id"], "rq:resource:halvane:/123/photo.png");
}

// The confirmation is tied to the file shown when delete was committed. After a reload moves
// photo.png into row 1, confirming still deletes plan.pdf.
TEST_F(FolderScreen, DeletesTheFileTheAlertNamesEvenAfterAReload) {
  auto screen = openFolder("/123/", "halvane");
  ASSERT_TRUE(screen);
  auto table = screen->tableView();
  ASSERT_EQ(screen->objects().objects()[1]->basename(), "plan.pdf");
  static_cast<platform::TableViewDataSource&>(*screen).commit(*table, platform::TableViewCellEditingStyle::delete_, {0, 1});
  settle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->message(), platform::formatString(text("FOLDER_CONFIRM_DELETE_DOCUMENT"),
                                                       std::vector<platform::FormatArgument>{std::string("plan.pdf")}));
  // The list reloads while the alert is open and another file takes that row.
  peer.store({{"folders", json::array({{{"name", "/123/reports/"}, {"basename", "reports"}}})},
              {"resources", json::array({{{"name", "/123/photo.png"}}, {{"name", "/123/plan.pdf"}}})}});
  screen->refresh();
  ASSERT_TRUE(waitFor([&] {
    return screen->objects().objects().endIndex() == 3 && screen->objects().objects()[1]->basename() == "photo.png";
  }));
  alert()->tapAction(1);
  ASSERT_TRUE(waitFor([&] { return !calls("deleteResource").empty(); }));
  EXPECT_EQ(calls("deleteResource")[0]["input"]["id"], "rq:resource:halvane:/123/plan.pdf");
}

// With no store service an upload shows no snack bar, whether the screen sits in a navigation
// controller or not.
TEST_F(FolderScreen, UploadWithoutAStoreShowsNoProgressBar) {
  auto screen = openFolder("/123", std::nullopt);
  ASSERT_TRUE(screen);
  screen->storeService = nullptr;
  screen->upload(plexa::Bytes{'x'}, "x.txt");
  settle();
  auto* navigation = screen->navigationController();
  const auto parent = navigation ? navigation->view() : screen->view();
  ASSERT_TRUE(parent);
  for (const auto& subview : parent->subviews()) EXPECT_FALSE(std::dynamic_pointer_cast<SnackBarView>(subview));
}

// Each unusable name brings the rename alert back, prefilled and placeholdered with the current
// basename. Button 2 confirms, button 1 leaves the reopened alert, and no move is ever sent.
TEST_F(FolderScreen, RenamesOnlyToANameThatStaysInTheFolder) {
  auto screen = openFolder("/123", std::nullopt);
  ASSERT_TRUE(screen);
  const auto plan = screen->objects().objects()[1];
  for (const auto& name : {"a/b", "..", ""}) {
    SCOPED_TRACE(name);
    screen->showRenameAlert(plan);
    settle();
    ASSERT_TRUE(alert());
    ASSERT_EQ(alert()->textFields().size(), 1u);
    EXPECT_EQ(alert()->textFields()[0]->text(), "plan.pdf");
    EXPECT_EQ(alert()->textFields()[0]->placeholder(), "plan.pdf");
    alert()->textFields()[0]->setText(name);
    alert()->tapAction(2);
    settle();
    // The rename alert is back, nothing was sent.
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), text("COMMON_DIALOG_RENAME_BUTTON"));
    alert()->tapAction(1);
    settle();
  }
  EXPECT_TRUE(calls("moveResource").empty());

  // A valid name moves the file to the same folder under the new name and ends table editing.
  screen->tableView()->setEditing(true, false);
  screen->showRenameAlert(plan);
  settle();
  alert()->textFields()[0]->setText("renamed.pdf");
  alert()->tapAction(2);
  ASSERT_TRUE(waitFor([&] { return !calls("moveResource").empty() && !screen->tableView()->isEditing(); }));
  EXPECT_EQ(calls("moveResource")[0]["input"]["targetName"], "/123/renamed.pdf");
}

// Selecting the subfolder pushes a new folder screen for its path, titled by its basename, which
// lists that path in a second resources call.
TEST_F(FolderScreen, OpensSubFoldersAndFilesWithTheirTenants) {
  auto screen = openFolder("/123", std::nullopt);
  ASSERT_TRUE(screen);
  auto* navigation = screen->navigationController();
  auto table = screen->tableView();
  screen->didSelectRowAt(*table, {0, 0});
  settle();
  auto sub = std::dynamic_pointer_cast<FolderTableViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->within, "/123/reports/");
  // No tenant gives "", which lists for the automatic tenant.
  EXPECT_EQ(sub->tenant, "");
  EXPECT_EQ(sub->title(), "reports");
  ASSERT_TRUE(waitFor([&] { return calls("resources").size() == 2; }));
  EXPECT_EQ(calls("resources")[1]["query"]["within"], "/123/reports/");
  navigation->popViewController(false);
  settle();

  // Selecting a file pushes a document viewer for the resource with the automatic tenant, a lone
  // share button on the right, and a web view that becomes visible once loaded.
  screen->didSelectRowAt(*table, {0, 1});
  settle();
  auto viewer = std::dynamic_pointer_cast<DocumentViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->tenant, plexa::Tenant(plexa::Tenant::Case::automatic));
  ASSERT_TRUE(std::holds_alternative<DocumentViewController::Origin::Resource>(viewer->origin->value()));
  ASSERT_EQ(viewer->navigationItem().rightBarButtonItems.size(), 1u);
  EXPECT_EQ(viewer->navigationItem().rightBarButtonItems[0], viewer->shareBarButtonItem.lock());
  EXPECT_TRUE(viewer->navigationItem().leftBarButtonItems.empty());
  ASSERT_TRUE(waitFor([&] { return !viewer->webView->isHidden(); }));
  EXPECT_EQ(viewer->title(), "plan.pdf");
}

// A one-second long press enters editing. The first Done tap only ends editing, and only the
// second closes the presented folder.
TEST_F(FolderScreen, DoneDismissesOnlyWhenNotEditing) {
  auto screen = presentInitial<FolderTableViewController>("Folder", [](FolderTableViewController& folder) { folder.within = "/123"; });
  ASSERT_TRUE(screen && screen->longPressGestureRecognizer);
  screen->longPressGestureRecognizer->press(std::chrono::seconds(1));
  EXPECT_TRUE(screen->tableView()->isEditing());
  screen->doneButton.lock()->tap();
  settle();
  EXPECT_FALSE(screen->tableView()->isEditing());
  EXPECT_FALSE(closed());
  screen->doneButton.lock()->tap();
  settle();
  EXPECT_TRUE(closed());
}

// Each case scripts one failing answer ("times": 1) on the store GraphQL endpoint. Each must leave
// the list empty and show the generic error alert, whose message names the error kind. Its single
// cancel button closes the folder.
TEST_F(FolderScreen, AFailedListingShowsTheErrorAlertWhoseButtonClosesTheFolder) {
  struct Failure {
    std::string name;
    json answer;
    std::string description;  // of the error the alert tells
  };
  for (const auto& c : std::vector<Failure>{
           {"server error", json::parse(R"({"status": 500, "body": "down"})"), "internalServerError"},
           {"GraphQL errors", json::parse(R"({"status": 200, "json": {"errors": [{"message": "store down"}]}})"), "unknown"},
           {"no listing", json::parse(R"({"status": 200, "json": {"data": {"resources": null}}})"), "emptyResponse"}}) {
    SCOPED_TRACE(c.name);
    // Copied because the loop's case is const and the answer needs a times field added.
    auto answer = c.answer;
    answer["times"] = 1;
    peer.script("/store/graphql/", answer);
    auto screen = presentInitial<FolderTableViewController>("Folder", [](FolderTableViewController& folder) { folder.within = "/123"; });
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(screen->objects().objects().endIndex(), 0);
    EXPECT_EQ(alert()->alertTitle(), text("ERROR_UNKNOWN_TITLE"));
    EXPECT_EQ(alert()->message(),
              platform::formatString(text("ERROR_UNKNOWN_MESSAGE"), std::vector<platform::FormatArgument>{c.description}));
    EXPECT_EQ(actionTitles(*alert()), std::vector<std::string>{text("COMMON_DIALOG_CANCEL_BUTTON")});
    alert()->tapAction(1);
    settle();
    EXPECT_TRUE(closed());
  }
}

TEST_F(FolderScreen, UploadsPhotosAndDocumentsIntoTheFolder) {
  auto screen = openFolder("/123", std::nullopt);
  ASSERT_TRUE(screen);
  // A library photo keeps its file's name; its content is re-encoded JPEG.
  const auto photo = screens.home() / "IMG_7.png";
  auto picture = platform::Image::fromRGBA(4, 4, std::vector<std::uint8_t>(64, 200));
  ASSERT_TRUE(picture);
  const auto png = picture->pngData();
  ASSERT_TRUE(png);
  std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  screen->actionButtonDidTouch(*screen->actionButton());
  settle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(actionTitles(*alert()),
            (std::vector<std::string>{text("FOLDER_ADD_DOCUMENT"), text("FOLDER_ADD_PHOTO_FROM_CAMERA"),
                                      text("FOLDER_ADD_PHOTO_FROM_LIBRARY"), text("COMMON_DIALOG_CANCEL_BUTTON")}));
  // Buttons count from 1 here, as on the other alerts, so 3 picks the photo library.
  alert()->tapAction(3);
  settle();
  ASSERT_TRUE(screens.driver().pick(photo.string()));
  ASSERT_TRUE(waitFor([&] { return calls("storeResource").size() == 1 && calls("resources").size() >= 2; }));
  const auto uploaded = requestsTo("/store/graphql/");
  bool jpegPart = false;
  // The upload request parts are searched for the photo's file name, and that part's base64 must
  // start as JPEG data does.
  for (const auto& request : uploaded)
    for (const auto& part : request.value("parts", json::array()))
      if (part.value("filename", "") == "/123/IMG_7.png") jpegPart = part.value("base64", "").rfind("/9j/", 0) == 0;
  EXPECT_TRUE(jpegPart);

  // A picked document goes up under its own name, replacing one of that name.
  const auto document = screens.home() / "notes.txt";
  std::ofstream(document) << "notes";
  screen->presentDocumentPicker();
  settle();
  ASSERT_TRUE(screens.driver().pick(document.string()));
  ASSERT_TRUE(waitFor([&] { return calls("storeResource").size() == 2; }));
  // The pick leaves no security-scoped access open, and a document upload asks the store to
  // overwrite a file of the same name.
  EXPECT_EQ(platform::openSecurityScopedAccesses(), 0);
  EXPECT_EQ(calls("storeResource")[1]["input"]["overwrite"], true);

  // A document above the size limit is refused at the pick, without being
  // read: only the next one goes up.
  const auto large = screens.home() / "large.bin";
  std::ofstream(large).close();
  // One byte above the document limit. The loop then picks the large file followed by notes.txt,
  // so only the notes can make the third upload.
  std::filesystem::resize_file(large, platform::kMaxDocumentFileBytes + 1);
  for (const auto& file : {large, document}) {
    screen->presentDocumentPicker();
    settle();
    ASSERT_TRUE(screens.driver().pick(file.string()));
  }
  // Settling after the wait gives a stray fourth upload time to appear before the exact count is
  // checked.
  ASSERT_TRUE(waitFor([&] { return calls("storeResource").size() >= 3; }));
  settle();
  EXPECT_EQ(calls("storeResource").size(), 3u);
  // No request part carries the large file's name, so it never went up.
  for (const auto& request : requestsTo("/store/graphql/"))
    for (const auto& part : request.value("parts", json::array())) EXPECT_NE(part.value("filename", ""), "/123/large.bin");
  EXPECT_FALSE(std::filesystem::exists(screens.home() / "tmp" / "large.bin")) << "no copy is made";
}

}  // namespace
}  // namespace halvane
