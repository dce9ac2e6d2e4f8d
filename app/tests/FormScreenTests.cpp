/*
 * Tests of the form screen, the form preview and the form report file name, driven through a
 * shared screens fixture that fakes the network peer, the clock and alerts. Free tests check
 * identifier rules and how report names are built from a title and date. The FormScreen fixture
 * installs a three-field template and opens the form with given identifiers. Its tests cover
 * loading, drafts kept, refused or unreadable, change detection and sending. FormPreview pushes a
 * preview onto a fresh navigation stack to test leaving, load failure and opening the cached
 * report. FormDriven fills and sends a form through the UI driver.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/SnackBarView.h"
#include "modules/document/controller/DocumentViewController.h"
#include "modules/form/FormPreviewViewController.h"
#include "modules/form/PXFormViewController.h"
#include "platform/ui/LayoutConstraint.h"
#include "services/common/tests/DamagedStore.h"
#include "services/form/tests/FormTemplates.h"
#include "tests/ServiceBookScreensFixture.h"
#include "tindra/FieldComponents.h"
#include "tindra/PictureCells.h"
#include "tindra/PictureComponents.h"
#include "services/form/FormValues.h"
#include "services/store/Bucket.h"
#include "platform/foundation/DateFormatter.h"
#include "tindra/Form.h"

namespace halvane {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(FormRules, IdentifiersAndReportNames) {
  struct Case {
    std::optional<std::string> form, thing, tenant;
    bool usable;
  };
  // Only the first case has all three identifiers with a plain tenant; a missing one, a tenant
  // holding a dot or slash, or an empty tenant each make the identifiers unusable.
  for (const auto& c : std::vector<Case>{{"F1", "T1", "halvane", true},
                                         {std::nullopt, "T1", "halvane", false},
                                         {"F1", std::nullopt, "halvane", false},
                                         {"F1", "T1", std::nullopt, false},
                                         {"F1", "T1", "evil.example/x", false},
                                         {"F1", "T1", "", false}}) {
    // The streamed tenant names the failing case, with "(none)" standing for a missing tenant.
    EXPECT_EQ(formscreen::hasIdentifiers(c.form, c.thing, c.tenant), c.usable) << c.tenant.value_or("(none)");
  }
  const auto date = *platform::DateFormatter::withDateFormat("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC").date("2021-03-04 15:16:17");
  // The pair's second member, "Daily check", is the fallback name once the title is cleared; the
  // last member is the title.
  plexa::FormDataDetails details{"rq:formdata#1", date, {"#no-id-available", "Daily check"}, {}, std::string("Inspection")};
  // The title wins over the pair, and the date is written in UTC with a "+0000" offset.
  EXPECT_EQ(formpreview::reportFileName(&details, {}), "report-Inspection-2021-03-04 15:16:17 +0000.pdf");
  details.title.reset();
  EXPECT_EQ(formpreview::reportFileName(&details, {}), "report-Daily check-2021-03-04 15:16:17 +0000.pdf");
  // Without details the name falls back to "Template" and the date passed in.
  EXPECT_EQ(formpreview::reportFileName(nullptr, date), "report-Template-2021-03-04 15:16:17 +0000.pdf");
  // 00:30 two hours east of UTC is 22:30 the day before.
  const auto east = *platform::DateFormatter::withDateFormat("yyyy-MM-dd HH:mm", "en_US_POSIX", "Etc/GMT-2").date("2021-03-05 00:30");
  // The creation date now used for every later name.
  details.creationDate = east;
  EXPECT_EQ(formpreview::reportFileName(&details, {}), "report-Daily check-2021-03-04 22:30:00 +0000.pdf");
  // A title that looks like a path still names one file inside the cache,
  // at a length every file system takes.
  struct Title {
    std::string title;
    std::string part;  // what it gives between "report-" and the date
  };
  const std::string longTitle(300, 'x');
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "\xC3\xA9";
  // Going by the expected parts, slashes, backslashes and NUL bytes turn into underscores, and so
  // do leading dots, while dots further in stay: "../../escape" gives "___.._escape".
  for (const auto& c : std::vector<Title>{{"../../escape", "___.._escape"},
                                          {"a/b", "a_b"},
                                          {"/abs", "_abs"},
                                          {"..", "__"},
                                          {".hidden", "_hidden"},
                                          {"back\\slash", "back_slash"},
                                          {std::string("nul\0char", 8), "nul_char"},
                                          {longTitle, std::string(120, 'x')},
                                          {accented, accented.substr(0, 120)},
                                          // A character is never cut in two.
                                          {"a" + accented, "a" + accented.substr(0, 118)}}) {
    // Only the first 20 bytes are traced, so long titles do not flood the failure output.
    SCOPED_TRACE(c.title.substr(0, 20));
    details.title = c.title;
    const auto name = formpreview::reportFileName(&details, {});
    EXPECT_EQ(name, "report-" + c.part + "-2021-03-04 22:30:00 +0000.pdf");
    EXPECT_LE(name.size(), 255u);
    const auto local = plexa::CacheStorage::temporary(name).localPath();
    const auto folder = plexa::storeFolder(plexa::CacheStorage::Case::temporary);
    ASSERT_TRUE(local && folder);
    // The name, joined under the temporary cache, must land directly in the cache folder and not
    // climb out of or below it.
    EXPECT_EQ(local->parent_path(), *folder);
  }
}

// Every test starts signed in with the same template, so field ids "title", "note" and "photos"
// exist once the form has loaded.
class FormScreen : public test::ServiceBookScreensTest {
 protected:
  // What the error alert says of drafts that cannot be read.
  static constexpr const char* draftsUnreadable = "the form drafts kept on this device cannot be read";
  void SetUp() override {
    ServiceBookScreensTest::SetUp();
    signIn();
    // The `true` on "title" makes it the mandatory field later tests leave empty; "note" defaults
    // to "none", and "photos" takes up to three gallery images.
    peer.fixtures("tindra",
                  {{"resolvedFormTemplate",
                    plexa::formtest::formTemplate(json::array(
                        {plexa::formtest::editable("InputText", "INPUT_TEXT", 0, "title",
                                                   {{"inputTextType", "TEXT"}, {"value", nullptr}}, true),
                         plexa::formtest::editable("InputText", "INPUT_TEXT", 1, "note",
                                                   {{"inputTextType", "TEXT"}, {"value", "none"}}),
                         plexa::formtest::editable("ImagePicker", "IMAGE_PICKER", 2, "photos",
                                                   {{"sources", json::array({"GALLERY"})}, {"maxImages", 3}, {"values", nullptr}})}))}});
  }
  // The form screen presented over a plain screen, as the app shows it.
  std::shared_ptr<PXFormViewController> openForm(std::optional<std::string> templateId = "F9",
                                                 std::optional<std::string> thing = "T1",
                                                 std::optional<std::string> tenant = "halvane") {
    // The setup lambda captures the parameters by reference and moves them into the screen before
    // it is shown.
    return presentInitial<PXFormViewController>("Form", [&](PXFormViewController& screen) {
      screen.formTemplateId = std::move(templateId);
      screen.thingId = std::move(thing);
      screen.tenant = std::move(tenant);
    });
  }
  bool loaded(PXFormViewController& screen) {
    // A form with no components counts as not loaded yet, since components come with the resolved
    // template.
    return waitFor([&] { return screen.form() && !screen.form()->components().empty(); });
  }
  // The dynamic_cast on a reference throws std::bad_cast if "photos" is not an image picker; a
  // missing id throws logic_error.
  static tindra::MultipleImagePickerComponent& photos(PXFormViewController& screen) {
    for (const auto& component : screen.form()->components())
      if (component->id() == "photos") return dynamic_cast<tindra::MultipleImagePickerComponent&>(*component);
    throw std::logic_error("no photos");
  }
  static tindra::FieldComponent& field(PXFormViewController& screen, const std::string& id) {
    for (const auto& component : screen.form()->components())
      if (component->id() == id) return dynamic_cast<tindra::FieldComponent&>(*component);
    throw std::logic_error("no field " + id);
  }
  // Leaving the screen and asking to keep the draft, which the device
  // refuses: that is told, and the screen stays with what was typed.
  void leaveAndSeeTheDraftRefused(PXFormViewController& screen) {
    // The first action of the exit alert is the save-draft choice, as the draft test's title order
    // shows.
    screen.exitBarButtonDidTouch();
    settle();
    ASSERT_TRUE(alert());
    alert()->tapAction(alert()->actions()[0]);
    settle();
    EXPECT_FALSE(closed());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), text("ERROR_TITLE"));
    EXPECT_EQ(alert()->message(), text("FORM_DRAFT_NOT_SAVED_MESSAGE"));
    // The error alert's second action is tapped to dismiss it; the screen must still be open
    // afterwards.
    ASSERT_TRUE(alert()->tapAction(1));
    settle();
    EXPECT_FALSE(closed());
  }
  bool snackShown(PXFormViewController& screen) {
    const auto& bar = screen.snackBar();
    // Attached is not enough: the bar counts as shown only when its bottom constraint sits at the
    // margin, after it has sprung in and before it springs out.
    return bar && bar->superview() && bar->bottomLayoutConstraint()->constant() == bar->bottomMargin;
  }
};

TEST_F(FormScreen, AMissingIdentifierClosesAtOnce) {
  for (const auto& [templateId, thing, tenant] :
       std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>>{
           {std::nullopt, "T1", "halvane"}, {"F9", std::nullopt, "halvane"}, {"F9", "T1", std::nullopt}, {"F9", "T1", "a.b/c"}}) {
    openForm(templateId, thing, tenant);
    EXPECT_TRUE(closed());
  }
  // No identifier case may reach the network.
  EXPECT_TRUE(operations().empty());
}

TEST_F(FormScreen, LoadsWithoutADraftThenLeavesOneThatComesBackWithTheSnackBar) {
  auto screen = openForm();
  ASSERT_TRUE(loaded(*screen));
  EXPECT_TRUE(screen->isModalInPresentation());
  EXPECT_EQ(screen->sendBarButton.lock()->title(), text("FORM_SEND_SEND_BUTTON"));
  EXPECT_EQ(screen->title(), "Inspection");
  EXPECT_FALSE(snackShown(*screen));
  // Loading must make exactly one GraphQL request, for the template, on the tenant's host.
  const auto asked = requestsTo("/tindra/graphql/");
  ASSERT_EQ(asked.size(), 1u);
  const auto body = json::parse(asked[0].value("body", std::string()));
  EXPECT_EQ(body["operationName"], "ResolvedFormTemplate");
  EXPECT_EQ(body["variables"]["context"]["thingId"], "T1");
  EXPECT_NE(asked[0].value("host", std::string()).find("halvane"), std::string::npos);

  // Untouched, exit closes without a question.
  screen->exitBarButtonDidTouch();
  settle();
  EXPECT_TRUE(closed());

  screen = openForm();
  ASSERT_TRUE(loaded(*screen));
  field(*screen, "title").setValue(std::string("Pump"));
  screen->exitBarButtonDidTouch();
  settle();
  ASSERT_TRUE(alert());
  // Leaving a changed form offers save draft, leave and stay, in that order.
  EXPECT_EQ(actionTitles(*alert()),
            (std::vector<std::string>{text("FORM_EXIT_SAVE_DRAFT"), text("FORM_EXIT_YES"), text("FORM_EXIT_NO")}));
  alert()->tapAction(alert()->actions()[0]);
  settle();
  EXPECT_TRUE(closed());
  // The first value() asserts the store was readable; the pointer inside must be a draft, not
  // null.
  ASSERT_TRUE(forms->lastDraft("F9", "T1").value());

  // The draft comes back with the bar for three seconds.
  screen = openForm();
  ASSERT_TRUE(loaded(*screen));
  EXPECT_EQ(field(*screen, "title").value(), "Pump");
  ASSERT_TRUE(waitFor([&] { return snackShown(*screen); }));
  // It springs in (0.6 s), stays 3 s, then springs out (0.7 s).
  for (const auto step : {700ms, 2900ms}) {
    // After 0.7 s the 0.6 s entry is done; another 2.9 s reaches 3.6 s, the end of the 3 s stay,
    // so the bar is still at its margin.
    screens.clock().advance(step);
    settle();
  }
  EXPECT_TRUE(snackShown(*screen));
  // At 3.8 s and then 4.6 s the 0.7 s exit, begun at 3.6 s, has finished by 4.3 s and the bar is
  // removed.
  for (const auto step : {200ms, 800ms}) {
    screens.clock().advance(step);
    settle();
  }
  EXPECT_FALSE(screen->snackBar()->superview());

  // The bar's action asks the reset question; yes brings the defaults back.
  screen = openForm();
  ASSERT_TRUE(loaded(*screen));
  ASSERT_TRUE(waitFor([&] { return snackShown(*screen); }));
  screen->snackBar()->actionButtonDidTouch();
  settle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->alertTitle(), text("FORM_RESET_CONFIRM_TITLE"));
  EXPECT_EQ(actionTitles(*alert()), (std::vector<std::string>{text("COMMON_DIALOG_NO_BUTTON"), text("COMMON_DIALOG_YES_BUTTON")}));
  // The second action is yes; the title returns to null and the note to its template default
  // "none".
  alert()->tapAction(alert()->actions()[1]);
  settle();
  EXPECT_EQ(field(*screen, "title").value(), std::nullopt);
  EXPECT_EQ(field(*screen, "note").value(), "none");
  EXPECT_FALSE(screen->form()->hasChanges());
  // The stored draft is not touched.
  EXPECT_TRUE(forms->lastDraft("F9", "T1").value());
}

TEST_F(FormScreen, ADraftThatCannotBeSavedIsToldAndTheFormStaysFilled) {
  struct Case {
    const char* name;
    std::function<void()> block;
    // Whether the drafts kept can be read: otherwise the form tells so on
    // opening, then opens without a draft.
    bool readable;
  };
  // The cases run in order on the same fixture, and their blocks are not undone between them.
  const Case cases[] = {
      // The pictures cannot be written: a file stands where their folder belongs.
      {"no folder for the pictures",
       [] {
         // Only the parent is created, so the file can take the name the attachments folder needs.
         std::filesystem::create_directories(plexa::attachmentsDirectory().parent_path());
         std::ofstream(plexa::attachmentsDirectory()) << "x";
       },
       true},
      // A database that cannot be opened: a file stands where its folder belongs.
      {"no database",
       [this] {
         std::ofstream(screens.home() / "blocked") << "x";
         // The fixture's service is replaced by one whose database lies under a plain file, and
         // set as the one the screen uses.
         forms = std::make_shared<plexa::FormServiceImpl>(
             network, nullptr, std::make_shared<plexa::CoreDataService>(screens.home() / "blocked" / "Model.sqlite"));
         plexa::Plexa::setFormService(forms);
       },
       false},
  };
  // Opens the form and checks that the unreadable-drafts alert appears exactly when drafts cannot
  // be read; the alert's second action dismisses it.
  const auto opened = [&](bool readable) {
    auto screen = openForm();
    EXPECT_TRUE(loaded(*screen));
    settle();
    EXPECT_EQ(alert() != nullptr, !readable);
    if (!readable && alert()) {
      EXPECT_NE(alert()->message().value_or("").find(draftsUnreadable), std::string::npos);
      alert()->tapAction(1);
      settle();
    }
    return screen;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.block();
    auto screen = opened(c.readable);
    ASSERT_TRUE(screen->form());
    field(*screen, "title").setValue(std::string("Pump"));
    // A 2 by 2 image takes 16 RGBA bytes; its one picture is checked again after the refusal.
    photos(*screen).setValue(std::vector{*platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 90))});
    leaveAndSeeTheDraftRefused(*screen);
    EXPECT_EQ(field(*screen, "title").value(), "Pump");
    EXPECT_EQ(photos(*screen).value().value_or(std::vector<platform::Image>{}).size(), 1u);

    // Left without a draft: nothing comes back.
    screen->exitBarButtonDidTouch();
    settle();
    ASSERT_TRUE(alert());
    // The second exit action leaves without keeping a draft.
    alert()->tapAction(alert()->actions()[1]);
    settle();
    EXPECT_TRUE(closed());
    screen = opened(c.readable);
    ASSERT_TRUE(screen->form());
    EXPECT_EQ(field(*screen, "title").value(), std::nullopt);
    EXPECT_FALSE(photos(*screen).value());
    EXPECT_FALSE(snackShown(*screen));
    // The optional is empty when the store could not be read and holds a null pointer when it
    // simply has no draft.
    const auto last = forms->lastDraft("F9", "T1");
    EXPECT_EQ(last.has_value(), c.readable);
    EXPECT_FALSE(last.value_or(nullptr));
  }
}

// A draft store that cannot be read is told by the error alert on opening,
// never shown as a form without draft; the form then opens blank so the
// person can work, and a draft kept from it is never reported saved over what
// could not be read. An intact store opens without alert, draft or none.
TEST_F(FormScreen, AnUnreadableDraftIsToldAndNeverLooksLikeNoDraft) {
  // Each case rebuilds this database from nothing; its folder is removed first.
  const auto file = screens.home() / "Damaged" / "Model.sqlite";
  // Installs a service over the given store as the one the screen will use.
  const auto serve = [&](std::shared_ptr<plexa::CoreDataService> store) {
    forms = std::make_shared<plexa::FormServiceImpl>(network, nullptr, std::move(store));
    plexa::Plexa::setFormService(forms);
  };
  struct Case {
    const char* name;
    bool drafted;
    std::function<bool()> damage;
    // dropTable runs after the store has opened the file, so the damage hits a database already in
    // use.
    bool whileOpen;  // once the screen's service has opened the file
    bool unreadable;
  };
  const Case cases[] = {
      {"intact", true, [] { return true; }, false, false},
      {"intact without draft", false, [] { return true; }, false, false},
      {"FormDraft table dropped", true, [&] { return plexa::testing::dropTable(file, "FormDraft"); }, true, true},
      {"FormDraftData table dropped", true, [&] { return plexa::testing::dropTable(file, "FormDraftData"); }, true, true},
      {"pages overwritten", true, [&] { return plexa::testing::overwritePages(file); }, false, true},
      {"not a database", true, [&] { return static_cast<bool>(std::ofstream(file) << std::string(8192, 'x')); }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's database, so drafts and damage do not carry over.
    std::filesystem::remove_all(file.parent_path());
    if (c.drafted) {
      // Kept through a database of its own, closed before the damage.
      const auto filling = std::make_shared<plexa::FormServiceImpl>(network, nullptr, std::make_shared<plexa::CoreDataService>(file));
      std::shared_ptr<tindra::Form> form;
      (void)filling->resolvedFormTemplate("F9", "T1", plexa::Tenant::custom("halvane"), [&](auto resolved) { form = resolved.value_or(nullptr); });
      ASSERT_TRUE(waitFor([&] { return form != nullptr; }));
      std::dynamic_pointer_cast<tindra::FieldComponent>(plexa::componentWithId(*form, "title"))->setValue(std::string("Pump"));
      ASSERT_TRUE(filling->saveDraft(*form, "F9", "T1"));
    }
    auto store = std::make_shared<plexa::CoreDataService>(file);
    if (c.whileOpen) {
      // Opening the private context opens the file now, before the damage.
      ASSERT_TRUE(store->privateContext());
    }
    // Each damage step reports whether it happened; the intact cases report true without changing
    // anything.
    ASSERT_TRUE(c.damage());
    serve(store);
    auto screen = openForm();
    ASSERT_TRUE(loaded(*screen));
    settle();
    EXPECT_EQ(alert() != nullptr, c.unreadable);
    // Only an intact store with a draft brings back "Pump"; damage, or no draft, gives a blank
    // title.
    EXPECT_EQ(field(*screen, "title").value(),
              c.drafted && !c.unreadable ? std::optional<std::string>("Pump") : std::nullopt);
    if (c.drafted && !c.unreadable) {
      EXPECT_TRUE(waitFor([&] { return snackShown(*screen); }));
    } else {
      EXPECT_FALSE(snackShown(*screen));
    }
    if (c.unreadable) {
      ASSERT_TRUE(alert());
      EXPECT_EQ(alert()->alertTitle(), text("ERROR_UNKNOWN_TITLE"));
      EXPECT_NE(alert()->message().value_or("").find(draftsUnreadable), std::string::npos);
      ASSERT_TRUE(alert()->tapAction(1));
      settle();
      // Told, the person may still fill the form; keeping it as a draft is
      // refused rather than said done.
      EXPECT_FALSE(closed());
      // A change, so leaving asks about a draft instead of closing at once.
      field(*screen, "title").setValue(std::string("Valve"));
      leaveAndSeeTheDraftRefused(*screen);
      EXPECT_EQ(field(*screen, "title").value(), "Valve");
    }
    // Dismissed directly so the next case starts with no screen shown.
    screen->dismiss(false);
    settle();
  }
}

// Whether the form changed is read from its values: pictures count as soon
// as they are in, and a list emptied again is no change.
TEST_F(FormScreen, PicturesAloneMakeAChangeAndAnEmptiedListNone) {
  auto screen = openForm();
  ASSERT_TRUE(loaded(*screen));
  auto& list = photos(*screen);
  // One 2 by 2 picture, 16 RGBA bytes, makes the form changed.
  list.setValue(std::vector{*platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 90))});
  auto cell = std::dynamic_pointer_cast<tindra::MultipleImagePickerCell>(list.baseCell());
  ASSERT_TRUE(cell);
  // Reload and layout build the collection's cells now, so cellForItem can return them.
  cell->collectionView()->reloadData();
  cell->collectionView()->layoutIfNeeded();
  // The add item comes first, then the picture.
  auto item = std::dynamic_pointer_cast<tindra::PickerAddCollectionViewCell>(cell->collectionView()->cellForItem({0, 1}));
  ASSERT_TRUE(item);
  // Deleting the only picture leaves an empty list, which must count as no change.
  ASSERT_TRUE(item->deleteButton()->tap());
  settle();
  EXPECT_FALSE(screen->form()->hasChanges());
  screen->exitBarButtonDidTouch();
  settle();
  EXPECT_TRUE(closed()) << "nothing to keep: no question";

  // A draft of pictures only comes back with the bar, and leaving asks.
  screen = openForm();
  ASSERT_TRUE(loaded(*screen));
  photos(*screen).setValue(std::vector{*platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 90))});
  // Saved straight through the service, without the exit alert, so the next opening finds a
  // pictures-only draft.
  ASSERT_TRUE(forms->saveDraft(*screen->form(), "F9", "T1"));
  screen->dismiss(false);
  settle();
  screen = openForm();
  ASSERT_TRUE(loaded(*screen));
  // Waits for the pictures to be restored before looking for the bar and leaving.
  ASSERT_TRUE(waitFor([&] { return photos(*screen).value().has_value(); }));
  EXPECT_TRUE(waitFor([&] { return snackShown(*screen); }));
  screen->exitBarButtonDidTouch();
  settle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(actionTitles(*alert()).front(), text("FORM_EXIT_SAVE_DRAFT"));
}

TEST_F(FormScreen, SendsOnlyAValidFormAfterConfirmationAndKeepsItWhenRefused) {
  // Before the template has arrived there is nothing to send.
  peer.hold("/tindra/graphql/");
  auto screen = openForm();
  screen->sendBarButtonDidTouch();
  settle();
  EXPECT_FALSE(alert());
  EXPECT_FALSE(closed());
  peer.release("/tindra/graphql/");
  ASSERT_TRUE(loaded(*screen));
  // The held send added no request; only the template was fetched.
  EXPECT_EQ(operations(), std::vector<std::string>{"ResolvedFormTemplate"});
  // The empty mandatory title: the engine's alert, no confirmation.
  screen->sendBarButtonDidTouch();
  settle();
  ASSERT_TRUE(alert());
  EXPECT_NE(alert()->alertTitle(), text("FORM_SEND_TITLE"));
  // Dismisses the validation alert without sending.
  alert()->tapAction(1);
  settle();

  field(*screen, "title").setValue(std::string("Pump"));
  // The next GraphQL request fails once with status 500, so the confirmed send fails and the retry
  // below succeeds.
  peer.script("/tindra/graphql/", {{"status", 500}, {"body", "down"}, {"times", 1}});
  screen->sendBarButtonDidTouch();
  settle();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->alertTitle(), text("FORM_SEND_TITLE"));
  // The confirmation offers cancel and send; index 1 sends.
  EXPECT_EQ(actionTitles(*alert()), (std::vector<std::string>{text("FORM_SEND_CANCEL_BUTTON"), text("FORM_SEND_SEND_BUTTON")}));
  alert()->tapAction(alert()->actions()[1]);
  // The failure alert arrives after the request, so it is awaited rather than settled.
  ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
  EXPECT_NE(alert()->alertTitle(), text("FORM_SEND_TITLE"));
  alert()->tapAction(1);
  settle();
  EXPECT_FALSE(closed());
  EXPECT_EQ(field(*screen, "title").value(), "Pump");

  // The scripted failure is used up, so this send goes through and closes the screen.
  screen->sendBarButtonDidTouch();
  settle();
  alert()->tapAction(alert()->actions()[1]);
  ASSERT_TRUE(waitFor([&] { return closed(); }));
  const auto submitted = calls("submitFormData");
  // The failed attempt does not show up here as a second call.
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0]["input"]["formTemplateId"], "F9");
  EXPECT_EQ(submitted[0]["input"]["thingId"], "T1");
}

}  // namespace
}  // namespace halvane

namespace halvane {
namespace {

class FormPreview : public test::ServiceBookScreensTest {
 protected:
  // The preview is pushed over a plain root screen, so a stack of one child means the preview
  // left.
  std::shared_ptr<FormPreviewViewController> pushPreview(std::shared_ptr<const plexa::FormDataDetails> details) {
    auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    screens.show(navigation);
    settle();
    auto preview = std::make_shared<FormPreviewViewController>();
    preview->formDataDetails = std::move(details);
    navigation->pushViewController(preview, false);
    settle();
    return preview;
  }
};

TEST_F(FormPreview, WithoutAReportItLeavesAndAFailedOneStaysEmpty) {
  // Without details the preview removes itself and makes no request.
  auto gone = pushPreview(nullptr);
  EXPECT_EQ(screens.window()->rootViewController()->children().size(), 1u);
  EXPECT_TRUE(operations().empty());

  signIn();
  // A null formData answer makes loading fail with an alert.
  peer.fixtures("tindra", {{"formData", nullptr}});
  auto preview = pushPreview(std::make_shared<const plexa::FormDataDetails>(
      plexa::FormDataDetails{"rq:formdata#404", {}, {"#no-id-available", "Daily check"}, {}, std::nullopt}));
  ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
  EXPECT_EQ(operations(), std::vector<std::string>{"GetFormData"});
  alert()->tapAction(1);
  settle();
  // After the alert the preview stays on top with no form data.
  EXPECT_EQ(screens.window()->rootViewController()->children().back(), preview);
  EXPECT_FALSE(preview->formData);
  // No report action is offered, and calling openReport pushes nothing.
  EXPECT_TRUE(preview->navigationItem().rightBarButtonItems.empty());
  preview->openReport();
  settle();
  EXPECT_EQ(screens.window()->rootViewController()->children().back(), preview);
}

// The report opens from the cache under a name made from the title; a copy
// that cannot be written shows the error rather than loading for ever.
TEST_F(FormPreview, AReportOpensUnderItsSafeNameOrShowsWhyItCannot) {
  signIn();
  // The report file is served by the peer and linked from the form data below.
  peer.store({{"files", {{"/report.pdf", {{"content", "<p>report</p>"}, {"type", "application/pdf"}}}}}});
  peer.fixtures("tindra", {{"formData",
                            {{"id", "rq:formdata#1"},
                             {"formTemplate", plexa::formtest::formTemplate(json::array())},
                             {"data", json::array()},
                             {"links", {{"link", {{"href", peer.url("/files/report.pdf")}}}}}}}});
  struct Case {
    const char* name;
    std::function<void()> block;
    bool opens;
  };
  // The temporary cache folder, read again each time because the cases change it.
  const auto cache = [] { return *plexa::storeFolder(plexa::CacheStorage::Case::temporary); };
  const Case cases[] = {
      {"a title that looks like a path", [] {}, true},
      {"a file where the cache's folder belongs",
       [&] {
         // A plain file takes the cache folder's name, so the copy has nowhere to be written.
         std::filesystem::remove_all(cache());
         std::ofstream(cache()) << "x";
       },
       false},
      {"a file where the caches belong",
       [&] {
         // Here the folder above the cache becomes a file, so the cache folder cannot even be
         // created.
         const auto caches = cache().parent_path();
         std::filesystem::remove_all(caches);
         std::ofstream(caches) << "x";
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto preview = pushPreview(std::make_shared<const plexa::FormDataDetails>(plexa::FormDataDetails{
        "rq:formdata#1", {}, {"#no-id-available", "Daily check"}, {}, std::string("../../Pump/inspection")}));
    ASSERT_TRUE(waitFor([&] { return preview->formData.has_value(); }));
    // The damage comes after the form data has loaded, so only writing the copy can fail.
    c.block();
    preview->openReport();
    settle();
    auto* navigation = preview->navigationController();
    ASSERT_TRUE(navigation);
    // A document viewer is pushed whether or not the copy can be written.
    auto viewer = std::dynamic_pointer_cast<DocumentViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(viewer);
    if (c.opens) {
      ASSERT_TRUE(waitFor([&] { return viewer->currentDocument.has_value(); }));
      // The copy sits directly in the cache folder under the cleaned title.
      EXPECT_EQ(viewer->currentDocument->parent_path(), cache());
      EXPECT_EQ(viewer->currentDocument->filename().string().rfind("report-___.._Pump_inspection-", 0), 0u);
    } else {
      // When writing fails the viewer shows an alert and never gets a document.
      EXPECT_TRUE(waitFor([&] { return alert() != nullptr; }));
      EXPECT_FALSE(viewer->currentDocument);
    }
  }
}

}  // namespace
}  // namespace halvane

namespace halvane {
namespace {

class FormDriven : public test::ServiceBookScreensTest {};

TEST_F(FormDriven, FilledThroughTheDriverAndSentWithItsPicturesAsJpegParts) {
  signIn();
  peer.fixtures("tindra",
                {{"resolvedFormTemplate",
                  plexa::formtest::formTemplate(json::array(
                      {plexa::formtest::editable("InputText", "INPUT_TEXT", 0, "title", {{"inputTextType", "TEXT"}, {"value", nullptr}},
                                                 true, "Title"),
                       plexa::formtest::editable("ImagePicker", "IMAGE_PICKER", 1, "photos",
                                                 {{"sources", json::array({"CAMERA", "GALLERY"})}, {"maxImages", 3}, {"values", nullptr}},
                                                 false, "Photos")}))}});
  auto screen = presentInitial<PXFormViewController>("Form", [](PXFormViewController& form) {
    form.formTemplateId = "F9";
    form.thingId = "T1";
    form.tenant = "halvane";
  });
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->form() && !screen->form()->components().empty(); }));
  // Types through the UI into the field labelled "Title".
  ASSERT_TRUE(screens.driver().type("Title", "Pump"));
  // Pictures are set on the component directly rather than through the driver.
  for (const auto& component : screen->form()->components())
    if (auto* photos = dynamic_cast<tindra::MultipleImagePickerComponent*>(component.get()))
      photos->setValue(std::vector{*platform::Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 90))});
  ASSERT_TRUE(screens.driver().tap("form_send"));
  settle();
  // The screen's description must show the confirmation message before send is tapped.
  EXPECT_NE(screens.describe().find(text("FORM_SEND_CONFIRMATION_MESSAGE")), std::string::npos) << screens.describe();
  ASSERT_TRUE(alert());
  alert()->tapAction(alert()->actions()[1]);
  ASSERT_TRUE(waitFor([&] { return closed(); }));
  const auto submitted = calls("submitFormData");
  ASSERT_EQ(submitted.size(), 1u);
  // One picture gives one part in the submitted call.
  EXPECT_EQ(submitted[0]["parts"].size(), 1u);
  bool jpeg = false;
  for (const auto& request : requestsTo("/tindra/graphql/"))
    for (const auto& part : request.value("parts", json::array()))
      if (part.value("name", "") != "graphql") jpeg = part.value("base64", "").rfind("/9j/", 0) == 0;
  EXPECT_TRUE(jpeg);
}

}  // namespace
}  // namespace halvane
