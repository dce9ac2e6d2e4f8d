/*
 * Drives FormServiceImpl over a network fixture that scripts and records the platform's answers, a
 * FixedLocation and a CoreDataService on Model.sqlite under the test home. The fixture builds a
 * fresh service on the same file whenever a test needs the state a restart would see. Tests save,
 * restore and delete drafts through the service and check the files in the attachments folder
 * beside the database rows. They also block the folder, the disk, the tables or the lock file to
 * check that a refused save or delete leaves whole drafts only. The rest covers unreadable stores,
 * two services saving at once, list queries, opening and submitting forms, and the facade's
 * wiring.
 */
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/media/Image.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "services/api/FormAPI.h"
#include "services/common/CoreDataService.h"
#include "services/common/Date.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/tests/DamagedStore.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/form/FormConversion.h"
#include "services/form/FormDraft.h"
#include "services/form/FormServiceImpl.h"
#include "services/form/FormValues.h"
#include "services/form/UnreadableDraftError.h"
#include "services/form/tests/FormTemplates.h"
#include "services/location/LocationService.h"
#include "services/location/tests/FixedLocation.h"
#include "services/scan/tests/ScanFixtures.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/PictureComponents.h"
#include "tindra/SignatureComponent.h"

namespace plexa {
namespace {

using formtest::json;

using testing::FixedLocation;

// There are five draftable components. "secret" is a PASSWORD text and therefore secure, so drafts
// never keep it. "photos" and "sign" are the ones stored as picture files.
const json draftComponents = json::array({
    formtest::editable("InputText", "INPUT_TEXT", 0, "title", {{"inputTextType", "TEXT"}, {"stringValue", nullptr}}),
    formtest::editable("InputText", "INPUT_TEXT", 1, "secret", {{"inputTextType", "PASSWORD"}, {"stringValue", nullptr}}),
    formtest::editable("InputNumeric", "INPUT_NUMERIC", 2, "pressure", {{"min", nullptr}, {"max", nullptr}, {"floatValue", nullptr}}),
    formtest::editable("ImagePicker", "IMAGE_PICKER", 3, "photos", {{"sources", {"CAMERA"}}, {"maxImages", nullptr}}),
    formtest::editable("Signature", "SIGNATURE", 4, "sign", {{"stringValue", nullptr}}),
});

// A 3×2 RGBA picture needs 24 bytes, all of one shade. Different shades make pictures that can be
// told apart.
platform::Image picture(std::uint8_t shade) { return *platform::Image::fromRGBA(3, 2, std::vector<std::uint8_t>(24, shade)); }

class FormServiceTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // Each test starts with no user remembered, and TearDown signs out and forgets the user
        // again.
        detail::forgetCurrentUser();
        location = std::make_shared<FixedLocation>();
        service = makeService();
    }
    void TearDown() override
    {
        testing::signOut();
        detail::forgetCurrentUser();
        NetworkFixture::TearDown();
    }

    // A service over its own database object on the same file, as after a restart.
    std::shared_ptr<FormServiceImpl> makeService()
    {
        // Each call opens its own CoreDataService on the same file, so what it reads is only what
        // was saved to disk.
        return std::make_shared<FormServiceImpl>(network, location, std::make_shared<CoreDataService>(home / "Model.sqlite"));
    }

    static std::shared_ptr<tindra::Form> emptyForm(const json& components = draftComponents)
    {
        // A fresh editing form with no values, built from draftComponents unless other components
        // are given.
        return makeEngineForm(formtest::fragment(components), tindra::DisplayMode::editing);
    }

    template <class C>
    static std::shared_ptr<C> part(const tindra::Form& form, const std::string& id)
    {
        // Null when no component has that id or when it is not of type C.
        return std::dynamic_pointer_cast<C>(componentWithId(form, id));
    }

    // Sets all five values: two pictures and a signature, so each draft of such a form has three
    // picture files.
    static std::shared_ptr<tindra::Form> filled(const std::string& title)
    {
        auto form = emptyForm();
        part<tindra::FieldComponent>(*form, "title")->setValue(title);
        part<tindra::FieldComponent>(*form, "secret")->setValue(std::string("hunter2"));
        part<tindra::DecimalFieldComponent>(*form, "pressure")->setValue(1.5f);
        part<tindra::MultipleImagePickerComponent>(*form, "photos")->setValue(std::vector{picture(20), picture(220)});
        part<tindra::SignatureComponent>(*form, "sign")->setValue(picture(120));
        return form;
    }

    // The title of the key's last draft, applied to a fresh form; none without a draft.
    std::optional<std::string> lastTitle(FormServiceImpl& from, const std::string& templateId = "F1", const std::string& thingId = "T1")
    {
        // The value() call throws when the store cannot be read, which fails the test instead of
        // looking like "no draft".
        const auto draft = from.lastDraft(templateId, thingId).value();
        if (!draft) return std::nullopt;
        auto form = emptyForm();
        applyDraftValues(draft->datas(), *form);
        // "(no value)" tells a draft without a title apart from no draft at all.
        return part<tindra::FieldComponent>(*form, "title")->value().value_or("(no value)");
    }

    static std::vector<std::filesystem::path> attachmentFiles()
    {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        // The error_code overload gives an empty list, not an exception, when the folder is
        // missing or is not a folder.
        for (const auto& entry : std::filesystem::directory_iterator(attachmentsDirectory(), error)) files.push_back(entry.path());
        return files;
    }

    // The picture files the stored draft values name.
    std::set<std::filesystem::path> namedPictures()
    {
        std::set<std::filesystem::path> named;
        // Reads through a separate store on the file, so the names come from what was saved to
        // disk.
        const auto values = CoreDataService(home / "Model.sqlite").fetch<FormDraftData>(FormDraftData::fetchRequest());
        EXPECT_TRUE(values);
        for (const auto& value : values.value_or(std::vector<std::shared_ptr<FormDraftData>>{})) {
            // Picture names are stored in array values (photos) and as a string value that is an
            // attachment name (the signature).
            for (const auto& name : value->stringArrayValue().value_or(std::vector<std::string>{})) named.insert(attachmentFile(name));
            if (const auto text = value->stringValue(); text && isAttachmentName(*text)) named.insert(attachmentFile(*text));
        }
        return named;
    }

    // Runs a statement on the database through a connection of its own.
    void executeSql(const std::string& sql)
    {
        sqlite3* db = nullptr;
        // A connection outside CoreDataService, so triggers can be added and dropped behind the
        // service.
        ASSERT_EQ(sqlite3_open((home / "Model.sqlite").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The value of one call's completion (an error throws, failing the test).
    template <class T>
    T answer(const std::function<void(FormService::Completion<T>)>& call)
    {
        // Set by the completion; wait() returns once it holds a result.
        std::optional<std::expected<T, ServerError>> result;
        call([&](std::expected<T, ServerError> r) { result = std::move(r); });
        return wait(result).value();
    }

    std::shared_ptr<FixedLocation> location;
    std::shared_ptr<FormServiceImpl> service;
};

TEST_F(FormServiceTest, DraftsBelongToTheirTemplateThingAndUserAndSurviveARestart)
{
    // Signs in a user, then saves two drafts for F1/T1 and one for F1/T2.
    testing::signIn("u1");
    service->saveDraft(*filled("first"), "F1", "T1");
    service->saveDraft(*filled("second"), "F1", "T1");
    service->saveDraft(*filled("other thing"), "F1", "T2");
    // The later save of a key is the one restored, and a restarted service sees the same.
    EXPECT_EQ(lastTitle(*service), "second");
    EXPECT_EQ(lastTitle(*makeService()), "second");

    testing::signIn("u2");
    // u2 has no draft under the same template and thing.
    EXPECT_EQ(lastTitle(*service), std::nullopt);

    // Nobody signed in: drafts without a user are found and deleted again.
    testing::signOut();
    EXPECT_EQ(lastTitle(*service), std::nullopt);
    const auto anonymous = service->saveDraft(*filled("anonymous"), "F1", "T1");
    ASSERT_TRUE(anonymous);
    // A draft saved with nobody signed in carries no user id, and only the signed-out state sees
    // it.
    EXPECT_FALSE(anonymous->userId());
    EXPECT_EQ(lastTitle(*makeService()), "anonymous");
    // Deleting as nobody removes only the anonymous draft. u1's drafts are still there after
    // signing in again.
    service->deleteDrafts(*emptyForm(), "F1", "T1");
    EXPECT_EQ(lastTitle(*service), std::nullopt);

    testing::signIn("u1");
    EXPECT_EQ(lastTitle(*service), "second");
    EXPECT_EQ(lastTitle(*service, "F1", "T2"), "other thing");
}

TEST_F(FormServiceTest, ADraftKeepsValuesAndPicturesButNeverASecureText)
{
    testing::signIn("u1");
    // Saves a full form for F1/T1 as u1, then checks the draft's values by key.
    const auto draft = service->saveDraft(*filled("Pump"), "F1", "T1");
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->userId(), "u1");
    std::map<std::string, std::shared_ptr<FormDraftData>> byKey;
    // Draft values by key. A value without a key would land under "".
    for (const auto& value : draft->datas()) byKey[value->key().value_or("")] = value;
    EXPECT_FALSE(byKey.contains("secret"));
    // It is still submitted.
    const auto submitted = formComponentValues(*filled("Pump")).first;
    // The secure text is left out of the draft only: the submitted values still carry it.
    EXPECT_TRUE(std::ranges::any_of(submitted, [](const auto& value) { return value.name() == "secret" && value.stringValue().value() == "hunter2"; }));
    ASSERT_TRUE(byKey.contains("title"));
    const auto& title = *byKey["title"];
    EXPECT_EQ(title.stringValue(), "Pump");
    // A text value leaves the other value fields at their empty or zero states.
    EXPECT_EQ(title.stringArrayValue(), std::vector<std::string>{});
    EXPECT_FALSE(title.boolValue());
    EXPECT_EQ(title.intValue(), 0);
    EXPECT_EQ(title.floatValue(), 0);
    ASSERT_TRUE(byKey.contains("photos"));
    const auto names = byKey["photos"]->stringArrayValue().value_or(std::vector<std::string>{});
    ASSERT_EQ(names.size(), 2u);
    for (const auto& name : names) EXPECT_TRUE(std::filesystem::is_regular_file(attachmentFile(name))) << name;
    // Each picture file is named by its attachment name plus "jpg" in the attachments folder.
    EXPECT_EQ(attachmentFiles().size(), 3u); // two pictures and the signature

    // Applied to a fresh form: values at once, pictures on the main queue;
    // the secure text comes back empty and the signature is drawn again.
    auto form = emptyForm();
    applyDraftValues(service->lastDraft("F1", "T1").value()->datas(), *form);
    EXPECT_EQ(part<tindra::FieldComponent>(*form, "title")->value(), "Pump");
    EXPECT_EQ(part<tindra::DecimalFieldComponent>(*form, "pressure")->value(), 1.5f);
    EXPECT_FALSE(part<tindra::FieldComponent>(*form, "secret")->value());
    const auto photos = part<tindra::MultipleImagePickerComponent>(*form, "photos");
    // The pictures are read from their files but set only on the main queue, so they are missing
    // until the run loop has run.
    EXPECT_FALSE(photos->value());
    platform::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(photos->value());
    EXPECT_EQ(photos->value()->size(), 2u);
    // The signature is not put back, so it has to be drawn again.
    EXPECT_FALSE(part<tindra::SignatureComponent>(*form, "sign")->value());
}

TEST_F(FormServiceTest, ADraftWhosePicturesCannotBeWrittenIsNoneAndLeavesNothingBehind)
{
    // Logging is on so the message checked at the end is recorded.
    enableLogging();
    testing::signIn("u1");
    // The draft kept so far holds no picture, so the attachments folder can be blocked.
    auto plain = filled("first");
    part<tindra::MultipleImagePickerComponent>(*plain, "photos")->setValue(std::nullopt);
    part<tindra::SignatureComponent>(*plain, "sign")->setValue(std::nullopt);
    ASSERT_TRUE(service->saveDraft(*plain, "F1", "T1"));
    // The number of stored values now. A refused save must leave exactly this many.
    const auto valuesBefore = service->dataService()->fetch(FormDraftData::fetchRequest())->size();

    struct Case {
        const char* name;
        std::function<void()> block, unblock;
    };
    // The current file size limits, read so the third case can restore them.
    rlimit fileSize{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &fileSize), 0);
    // Each case has a block step run before the save and an unblock step run after it.
    const Case cases[] = {
        {"a file where the attachments folder belongs",
         [] {
             std::filesystem::create_directories(attachmentsDirectory().parent_path());
             // A plain file takes the folder's place, so no picture can be written under it.
             std::ofstream(attachmentsDirectory()) << "x";
         },
         [] { std::filesystem::remove(attachmentsDirectory()); }},
        {"a file where the form folder belongs",
         [] {
             std::filesystem::remove_all(attachmentsDirectory().parent_path());
             // The parent "form" folder is replaced by a file, so neither folder can be made.
             std::ofstream(attachmentsDirectory().parent_path()) << "x";
         },
         [] { std::filesystem::remove(attachmentsDirectory().parent_path()); }},
        // Files may grow by a few bytes only, as on a full disk.
        {"no room left for a picture",
         [&fileSize] {
             // Only the soft limit: it can always be raised back to the hard one.
             std::signal(SIGXFSZ, SIG_IGN);
             // A 16-byte soft limit. The hard limit stays as it was, so it can be put back
             // afterwards.
             const rlimit tiny{16, fileSize.rlim_max};
             setrlimit(RLIMIT_FSIZE, &tiny);
         },
         [&fileSize] {
             setrlimit(RLIMIT_FSIZE, &fileSize);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        // The save is attempted while blocked, then the block is lifted before anything is
        // checked.
        const auto draft = service->saveDraft(*filled("second"), "F1", "T1");
        c.unblock();
        EXPECT_FALSE(draft);
        // A restarted service still restores "first", so the refused save left no newer draft.
        EXPECT_EQ(lastTitle(*makeService()), "first");
        EXPECT_TRUE(attachmentFiles().empty()) << "no picture of a refused draft stays";
        const auto drafts = service->dataService()->fetch(FormDraft::fetchRequest());
        ASSERT_TRUE(drafts);
        // Only the first draft's row is left, and no value row was added.
        EXPECT_EQ(drafts->size(), 1u);
        EXPECT_EQ(service->dataService()->fetch(FormDraftData::fetchRequest())->size(), valuesBefore);
    }
    EXPECT_TRUE(logged("Draft picture not saved"));
}

// What a save cut short by the end of the process can leave: pictures without
// a draft (one of them half written), a draft row without its values.
TEST_F(FormServiceTest, WhatAnInterruptedDraftSaveLeftIsNeverRestoredAndGoesWithTheNextSave)
{
    testing::signIn("u1");
    ASSERT_TRUE(service->saveDraft(*filled("first"), "F1", "T1"));
    // The first draft's three picture files, named by its stored values.
    const auto kept = attachmentFiles();
    ASSERT_EQ(kept.size(), 3u);

    // A UUID-form name that no draft names, plus the same file with an extra suffix, as a
    // half-written picture would be.
    const std::string unnamed = "0F0E0D0C-0B0A-4909-8807-060504030201";
    std::ofstream(attachmentFile(unnamed)) << "x";
    std::ofstream(attachmentFile(unnamed).string() + ".Ab12Cd") << "x";
    // A file that is not an attachment. Clean-up must leave it.
    const auto foreign = attachmentsDirectory() / "notes.txt";
    std::ofstream(foreign) << "x";
    // Newer drafts of the same key without values: one keyed as the older
    // build stored it, one as the save stores it before its values.
    for (const bool keyed : {true, false}) {
        // Each draft row is saved without any values. Only the keyed one has template, thing and
        // user set.
        auto half = service->dataService()->create<FormDraft>(FormDraft::entityName);
        if (keyed) {
            half->setFormTemplateId(std::string("F1"));
            half->setThingId(std::string("T1"));
            half->setUserId(std::string("u1"));
        }
        service->dataService()->save(half);
        ASSERT_NE(half->objectID(), 0);
    }
    // Neither newer, valueless row is taken as the last draft. The complete older draft still is.
    EXPECT_EQ(lastTitle(*makeService()), "first") << "the whole draft is the one restored";

    ASSERT_TRUE(service->saveDraft(*filled("second"), "F1", "T1"));
    EXPECT_EQ(lastTitle(*makeService()), "second");
    // Every picture left is one a draft names, and the folder's other files stay.
    auto named = namedPictures();
    named.insert(foreign);
    const auto files = attachmentFiles();
    EXPECT_EQ(std::set<std::filesystem::path>(files.begin(), files.end()), named);
    // Seven files: three of "first", three of "second" and notes.txt.
    EXPECT_EQ(files.size(), 7u);
    // The row of the unfinished save is gone; the keyed one stays until the key's drafts are deleted.
    EXPECT_EQ(service->dataService()->fetch(FormDraft::fetchRequest())->size(), 3u);
}

TEST_F(FormServiceTest, ADraftTheDatabaseRefusesIsNoneAndLeavesNothingBehind)
{
    testing::signIn("u1");
    ASSERT_TRUE(service->saveDraft(*filled("first"), "F1", "T1"));
    // The file count after the one good draft. No refused save may add to it.
    const auto filesBefore = attachmentFiles().size();
    // Builds a block step that adds a trigger named "refuse" through a separate connection.
    // dropTrigger removes it again.
    const auto trigger = [this](std::string definition) {
        return [this, definition] { executeSql("CREATE TRIGGER refuse " + definition); };
    };
    const auto dropTrigger = [this] { executeSql("DROP TRIGGER refuse"); };
    const auto lockFile = home / "Model.sqlite.lock";
    std::optional<platform::test::LockHeldElsewhere> otherProgram;
    const struct {
        const char* name;
        std::function<void()> block, unblock;
    } cases[] = {
        // The database refuses new rows of one table, as a full disk would.
        {"new drafts refused", trigger("BEFORE INSERT ON \"FormDraft\" BEGIN SELECT RAISE(ABORT, 'disk full'); END"), dropTrigger},
        {"new values refused", trigger("BEFORE INSERT ON \"FormDraftData\" BEGIN SELECT RAISE(ABORT, 'disk full'); END"), dropTrigger},
        // The draft's row is gone when its values are stored, as when another
        // program took it for what an interrupted save left.
        {"the draft's row removed before its values are stored",
         trigger("AFTER INSERT ON \"FormDraft\" WHEN NEW.formTemplateId IS NULL BEGIN DELETE FROM \"FormDraft\" WHERE _pk = NEW._pk; END"),
         dropTrigger},
        // Saves wait for each other through a lock file beside the database.
        {"a folder where the database's lock file belongs",
         [&] {
             // A folder in the lock file's place makes the lock impossible to take.
             std::filesystem::remove(lockFile);
             std::filesystem::create_directory(lockFile);
         },
         [&] { std::filesystem::remove(lockFile); }},
        // Another program holds the lock for longer than a save waits for it.
        {"the database's lock held by another program",
         [&] {
             // The wait for the lock is cut to 200 ms, so the held lock makes the save give up
             // quickly.
             platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(200));
             otherProgram.emplace(lockFile);
             EXPECT_TRUE(otherProgram->held()) << "the other program holds the lock";
         },
         [&] {
             otherProgram.reset();
             platform::FileLock::setWaitLimitForTesting(std::nullopt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        // Every case must refuse the save. The check runs before the unblock step.
        EXPECT_FALSE(service->saveDraft(*filled("second"), "F1", "T1"));
        c.unblock();
        EXPECT_EQ(lastTitle(*makeService()), "first");
        EXPECT_EQ(attachmentFiles().size(), filesBefore) << "no picture of a refused draft stays";
        // Counts value rows whose draft row is gone, and none may be left.
        EXPECT_EQ(testing::sqlRows(home / "Model.sqlite", "SELECT COUNT(*) FROM FormDraftData WHERE formDraft NOT IN (SELECT _pk FROM FormDraft)"),
                  std::vector<std::string>{"0"})
            << "no value without its draft";
    }
    // Nothing of the refused drafts comes back with the next save.
    ASSERT_TRUE(service->saveDraft(*filled("third"), "F1", "T1"));
    const auto drafts = CoreDataService(home / "Model.sqlite").fetch<FormDraft>(platform::FetchRequest(std::string(FormDraft::entityName)));
    ASSERT_TRUE(drafts);
    // Two drafts are stored, first and third. The refused saves left no rows that come back.
    EXPECT_EQ(drafts->size(), 2u);
    EXPECT_EQ(lastTitle(*makeService()), "third");
}

// Drafts whose tables cannot be read are never taken for "no draft": the last
// draft fails saying so, the resolved template fails with that error and
// carries the form without any draft, and a save over them reports no success
// and removes none of their pictures. An intact database without a draft has
// none, and no error.
TEST_F(FormServiceTest, UnreadableDraftsAreAnErrorAndNeverNoDraft)
{
    // Signs in to the network fixture as well as locally, so resolvedFormTemplate can fetch the
    // "forms" fixtures.
    signIn();
    testing::signIn("u1");
    peer.load("forms");
    // Each case uses its own database under "Damaged", so the fixture's Model.sqlite stays intact.
    const auto file = home / "Damaged" / "Model.sqlite";
    struct Case {
        const char* name;
        bool drafted;
        std::function<bool()> damage;
        // Done once the reading service has opened the file (a table dropped
        // before is made anew, empty, when the file is opened).
        bool whileOpen;
        bool unreadable;
    };
    // Each case gives its name, whether a draft is saved first, the damage step, whether that step
    // runs after the store is open, and whether the drafts end up unreadable.
    const Case cases[] = {
        {"intact", true, [] { return true; }, false, false},
        {"intact without draft", false, [] { return true; }, false, false},
        {"FormDraft table dropped", true, [&] { return testing::dropTable(file, "FormDraft"); }, true, true},
        {"FormDraftData table dropped", true, [&] { return testing::dropTable(file, "FormDraftData"); }, true, true},
        {"pages overwritten", true, [&] { return testing::overwritePages(file); }, false, true},
        {"not a database", true, [&] { return static_cast<bool>(std::ofstream(file) << std::string(8192, 'x')); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no database and no pictures.
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::remove_all(attachmentsDirectory());
        if (c.drafted) {
            // The draft is written through a separate service, then this store opens the file
            // anew.
            ASSERT_TRUE(std::make_shared<FormServiceImpl>(network, location, std::make_shared<CoreDataService>(file))
                            ->saveDraft(*filled("first"), "F1", "T1"));
        }
        const auto pictures = attachmentFiles();
        auto data = std::make_shared<CoreDataService>(file);
        if (c.whileOpen) {
            // privateContext() opens the file, so the tables exist before one of them is dropped.
            ASSERT_TRUE(data->privateContext());
        }
        ASSERT_TRUE(c.damage());
        const auto damaged = std::make_shared<FormServiceImpl>(network, location, data);

        const auto draft = damaged->lastDraft("F1", "T1");
        // lastDraft fails only in the damaged cases. Otherwise it gives a draft or none, as saved.
        ASSERT_EQ(!draft, c.unreadable);
        if (draft) {
            EXPECT_EQ(*draft != nullptr, c.drafted);
        } else {
            EXPECT_EQ(draft.error().description(), "unknown(the form drafts kept on this device cannot be read)");
        }

        std::optional<std::expected<std::shared_ptr<tindra::Form>, ServerError>> resolved;
        (void)damaged->resolvedFormTemplate("F1", "T1", Tenant::Case::automatic, [&](auto r) { resolved = std::move(r); });
        const auto form = wait(resolved);
        // Lets the draft's values and pictures be set on the main queue before they are read.
        platform::RunLoop::main().runUntilIdle();
        ASSERT_EQ(!form, c.unreadable);
        if (form) {
            ASSERT_TRUE(*form);
            // In an intact store the resolved form carries the draft's title, or no value when
            // nothing was saved.
            EXPECT_EQ(part<tindra::FieldComponent>(**form, "title")->value(), c.drafted ? std::optional<std::string>("first") : std::nullopt);
            // An error that does not wrap UnreadableDraftError carries no form.
            EXPECT_FALSE(formWithoutDraft(ServerError::unknown()));
            continue;
        }
        EXPECT_EQ(form.error().status(), ServerError::ServerErrorStatus::unknown);
        EXPECT_EQ(form.error().description(), "unknown(the form drafts kept on this device cannot be read)");
        const auto blank = formWithoutDraft(form.error());
        ASSERT_TRUE(blank);
        // The error's form is the template as fetched, with none of the draft's values.
        EXPECT_EQ(blank->title(), "Pump inspection");
        EXPECT_FALSE(part<tindra::FieldComponent>(*blank, "title")->value());

        // A save over unreadable drafts reports failure. The pictures from before the damage are
        // all still there, and nothing new stays.
        EXPECT_FALSE(damaged->saveDraft(*filled("second"), "F1", "T1"));
        const auto left = attachmentFiles();
        EXPECT_EQ(std::set(left.begin(), left.end()), std::set(pictures.begin(), pictures.end()));
    }
}

// Another program on the same home (a second store on the same file here)
// saves drafts while this one does, so each save's clean-up of what
// interrupted saves left runs while the other's save is midway. Every save
// that says it saved keeps its own values and all its pictures.
TEST_F(FormServiceTest, TwoProgramsSavingDraftsAtOnceEachKeepTheirOwnWholeDrafts)
{
    testing::signIn("u1");
    // 40 saves per service: F1 forms with three pictures each and F2 forms with a title only.
    constexpr std::size_t saves = 40;
    struct Saver {
        std::shared_ptr<FormServiceImpl> service;
        std::string templateId;
        std::vector<std::shared_ptr<tindra::Form>> forms;
        std::vector<std::shared_ptr<FormDraft>> drafts;
        std::size_t pictures;
    };
    Saver ours{service, "F1", {}, {}, 3};
    // A second service with its own store on the same file stands in for another program.
    Saver theirs{makeService(), "F2", {}, {}, 0};
    for (std::size_t i = 0; i < saves; ++i) {
        ours.forms.push_back(filled("ours " + std::to_string(i)));
        auto plain = emptyForm();
        part<tindra::FieldComponent>(*plain, "title")->setValue("theirs " + std::to_string(i));
        theirs.forms.push_back(std::move(plain));
    }
    const auto run = [](Saver& saver) {
        for (const auto& form : saver.forms) saver.drafts.push_back(saver.service->saveDraft(*form, saver.templateId, "T1"));
    };
    // The other service saves on its own thread while this thread saves, so their saves and
    // clean-ups overlap.
    std::thread other([&] { run(theirs); });
    run(ours);
    other.join();

    CoreDataService reopened(home / "Model.sqlite");
    const auto stored = reopened.fetch<FormDraft>(FormDraft::fetchRequest());
    ASSERT_TRUE(stored);
    std::map<std::int64_t, std::shared_ptr<FormDraft>> byId;
    // Draft rows by object id, as read back through a store opened after both threads ended.
    for (const auto& draft : *stored) byId[draft->objectID()] = draft;
    std::set<std::int64_t> ids;
    for (const auto* saver : {&ours, &theirs}) {
        for (std::size_t i = 0; i < saves; ++i) {
            SCOPED_TRACE(saver->templateId + " save " + std::to_string(i));
            const auto& saved = saver->drafts[i];
            EXPECT_TRUE(saved) << "a save that waits for the other's is not refused";
            if (!saved) continue;
            // Each save's draft has an id no other save returned.
            EXPECT_TRUE(ids.insert(saved->objectID()).second) << "one row per save";
            const auto draft = byId[saved->objectID()];
            ASSERT_TRUE(draft) << "the saved draft is stored";
            EXPECT_EQ(draft->formTemplateId(), saver->templateId);
            auto form = emptyForm();
            const auto values = draft->datas();
            applyDraftValues(values, *form);
            // The values restored are the title of that very save, never the other service's.
            EXPECT_EQ(part<tindra::FieldComponent>(*form, "title")->value(), (saver == &ours ? "ours " : "theirs ") + std::to_string(i));
            std::size_t pictures = 0;
            for (const auto& value : values) {
                auto names = value->stringArrayValue().value_or(std::vector<std::string>{});
                // Picture names come from the array values and from a string value that is an
                // attachment name, as in namedPictures().
                if (const auto text = value->stringValue(); text && isAttachmentName(*text)) names.push_back(*text);
                for (const auto& name : names) {
                    ++pictures;
                    EXPECT_TRUE(std::filesystem::is_regular_file(attachmentFile(name))) << name;
                }
            }
            // Three for each of our drafts and none for theirs. Each one named must still be a
            // file.
            EXPECT_EQ(pictures, saver->pictures);
        }
    }
    // Runs the picture work that the applyDraftValues calls above queued on the main queue.
    platform::RunLoop::main().runUntilIdle();
}

TEST_F(FormServiceTest, DeletingDraftsRemovesTheirPicturesOnlyThroughAttachmentNames)
{
    testing::signIn("u1");
    const auto draft = service->saveDraft(*filled("Pump"), "F1", "T1");
    ASSERT_TRUE(draft);
    // A damaged value naming a file outside the attachments, and a value whose
    // key matches no component: their files stay.
    const auto outside = platform::Sandbox::documents() / "keep";
    // The file that "../../keep" plus "jpg" would reach from the attachments folder if the stored
    // name were used as a path.
    std::ofstream(outside.string() + "jpg") << "x";
    auto damaged = service->dataService()->create<FormDraftData>(FormDraftData::entityName);
    damaged->setKey(std::string("photos"));
    // A photos value naming a path outside the attachments folder, which isAttachmentName refuses.
    damaged->setStringArrayValue({"../../keep"});
    draft->addToDatas(damaged);
    // A UUID-form name with a real file behind it, named only by a value whose key "gone" matches
    // no component of the form.
    const std::string orphan = "0F0E0D0C-0B0A-4909-8807-060504030201";
    std::ofstream(attachmentFile(orphan)) << "x";
    auto unmatched = service->dataService()->create<FormDraftData>(FormDraftData::entityName);
    unmatched->setKey(std::string("gone"));
    unmatched->setStringArrayValue({orphan});
    draft->addToDatas(unmatched);
    service->dataService()->save(draft);

    // Applying skips the damaged name.
    auto form = emptyForm();
    applyDraftValues(service->lastDraft("F1", "T1").value()->datas(), *form);
    platform::RunLoop::main().runUntilIdle();
    // Only the draft's two real pictures are applied. The outside name is skipped.
    EXPECT_EQ(part<tindra::MultipleImagePickerComponent>(*form, "photos")->value()->size(), 2u);

    service->deleteDrafts(*emptyForm(), "F1", "T1");
    EXPECT_FALSE(service->lastDraft("F1", "T1").value());
    // Only the file named under the unmatched key stays, and the outside file is untouched.
    EXPECT_EQ(attachmentFiles(), std::vector<std::filesystem::path>{attachmentFile(orphan)});
    EXPECT_TRUE(std::filesystem::exists(outside.string() + "jpg"));
    // Every value row of the key's drafts is gone with the drafts.
    EXPECT_EQ(service->dataService()->fetch(FormDraftData::fetchRequest())->size(), 0u);
    // Nothing to delete: nothing happens.
    service->deleteDrafts(*emptyForm(), "F1", "T1");
}

// Deleting a key's drafts leaves each draft whole or gone: the rows go first,
// in one transaction, and their pictures after them. Pictures left behind
// (their removal failed, or the program ended first) are named by no draft
// and go with the next save.
TEST_F(FormServiceTest, DeletedDraftsGoWholeOrStayWhole)
{
    testing::signIn("u1");
    // The attachments folder is moved here to put the pictures out of reach, then moved back.
    const auto aside = home / "attachments-aside";
    struct Case {
        const char* name;
        std::function<void()> block, unblock;
        bool deleted;
    };
    // Adds a trigger that aborts every delete on the given table. accept drops it again.
    const auto refuseDeleting = [this](const std::string& table) {
        executeSql("CREATE TRIGGER refuse BEFORE DELETE ON \"" + table + "\" BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    };
    const auto accept = [this] { executeSql("DROP TRIGGER refuse"); };
    // Each case gives its block and unblock steps and whether the draft's rows end up deleted.
    const Case cases[] = {
        {"the database refuses to delete the values", [&] { refuseDeleting("FormDraftData"); }, accept, false},
        {"the database refuses to delete the drafts", [&] { refuseDeleting("FormDraft"); }, accept, false},
        {"the pictures out of reach", [&] { std::filesystem::rename(attachmentsDirectory(), aside); },
         [&] { std::filesystem::rename(aside, attachmentsDirectory()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case saves a new draft, so a draft kept by an earlier case makes one more.
        ASSERT_TRUE(service->saveDraft(*filled("sent"), "F1", "T1"));
        ASSERT_EQ(attachmentFiles().size(), 3u);
        c.block();
        // Deleting with the block in place, then lifting it before checking.
        service->deleteDrafts(*emptyForm(), "F1", "T1");
        c.unblock();

        const auto restarted = makeService();
        const auto draft = restarted->lastDraft("F1", "T1").value();
        if (c.deleted) {
            EXPECT_FALSE(draft);
        } else {
            ASSERT_TRUE(draft) << "a draft the database kept";
            auto form = emptyForm();
            applyDraftValues(draft->datas(), *form);
            platform::RunLoop::main().runUntilIdle();
            EXPECT_EQ(part<tindra::FieldComponent>(*form, "title")->value(), "sent");
            const auto photos = part<tindra::MultipleImagePickerComponent>(*form, "photos")->value();
            // When the database kept the rows, the draft comes back whole: title and both
            // pictures.
            EXPECT_EQ(photos ? photos->size() : 0u, 2u) << "the draft comes back with all its pictures";
        }
        // The three picture files are still there either way: kept for the draft, or left behind
        // when their removal failed.
        EXPECT_EQ(attachmentFiles().size(), 3u);

        // The next save keeps only the pictures some draft names.
        ASSERT_TRUE(service->saveDraft(*filled("next"), "F1", "T1"));
        const auto files = attachmentFiles();
        EXPECT_EQ(std::set<std::filesystem::path>(files.begin(), files.end()), namedPictures());
        // 3 when the old rows were deleted (their pictures are dropped as unnamed and the new
        // three remain), else 6 for both drafts.
        EXPECT_EQ(files.size(), c.deleted ? 3u : 6u);
        service->deleteDrafts(*emptyForm(), "F1", "T1");
        EXPECT_FALSE(makeService()->lastDraft("F1", "T1").value());
        // With the folder in place again, deleting removes all rows and all picture files.
        EXPECT_TRUE(attachmentFiles().empty());
    }
}

json formDataItem(const std::string& id, json data)
{
    // A submitted-form item whose template has no components, with a user lacking a last name and
    // no report link.
    return {{"id", id}, {"creationDate", "2021-03-04T05:06:07.000Z"},
            {"formTemplate", formtest::formTemplate(json::array())},
            {"user", {{"node", {{"firstName", "Ada"}, {"lastName", nullptr}}}}}, {"data", std::move(data)},
            {"links", {{"link", nullptr}}}};
}

json datum(const std::string& name, json stringValue)
{
    // A datum with only a string value. The other value fields are null.
    return {{"name", name}, {"stringValue", std::move(stringValue)}, {"intValue", nullptr}, {"floatValue", nullptr},
            {"boolValue", nullptr}, {"stringArrayValue", nullptr}};
}

TEST_F(FormServiceTest, ListQueriesSendTheirFiltersSortAndPage)
{
    signIn();
    // Two items: the first with two "title" data, the second with no title datum. The page has
    // hasNext set.
    peer.fixtures("tindra", {{"formDatas", {{"page", {{"total", 2}, {"hasNext", true}}},
                                            {"items", json::array({formDataItem("rq:formdata#1", json::array({datum("title", "First"), datum("title", "Second")})),
                                                                   formDataItem("rq:formdata#2", json::array({datum("note", "x")}))})}}}});
    using Rows = Pagined<FormDataDetails>;
    // The variables of the last GraphQL request the fixture received.
    const auto sentQuery = [&] {
        const auto requests = peer.requests();
        return json::parse(requests.back()["body"].get<std::string>())["variables"];
    };
    const json thing = {{"thingId", "rq:thing#1"}};
    const json name = {{"formTemplateName_like", "Insp%"}};
    const json label = {{"formTemplateLabels_in", {"a"}}};
    const json noLabel = {{"formTemplateLabels_in", json::array()}};
    // Each case gives whether find is used, the labels passed, and the filter expected in the
    // request.
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> labels;
        bool find;
        json filter;
    };
    const Case cases[] = {
        {"get, labels nil", std::nullopt, false, thing},
        {"get, labels []", std::vector<std::string>{}, false, thing},
        {"get, labels [a]", std::vector<std::string>{"a"}, false, {{"AND", {label, thing}}}},
        {"find, labels nil", std::nullopt, true, {{"AND", {thing, name}}}},
        {"find, labels []", std::vector<std::string>{}, true, {{"AND", {noLabel, thing, name}}}},
        {"find, labels [a]", std::vector<std::string>{"a"}, true, {{"AND", {label, thing, name}}}},
    };
    for (const auto& c : cases) {
        // The same Page(2) for each case: the request carries start 2 and count 50.
        const auto rows = answer<Rows>([&](auto done) {
            if (c.find)
                (void)service->findFormDatas("Insp%", "rq:thing#1", c.labels, Tenant::Case::automatic, Page(2), done);
            else
                (void)service->getFormDatas("rq:thing#1", c.labels, Tenant::Case::automatic, Page(2), done);
        });
        const auto variables = sentQuery();
        EXPECT_EQ(variables["query"]["filter"], c.filter) << c.what;
        EXPECT_EQ(variables["query"]["sort"], (json::array({{{"creationDate", "DESC"}}}))) << c.what;
        EXPECT_EQ(variables["query"]["page"], (json{{"start", 2}, {"count", 50}})) << c.what;
        EXPECT_EQ(variables["withTotal"], true) << c.what;
        // The third page starts at item 100, so the page after it is the fourth.
        EXPECT_EQ(rows.start(), 100) << c.what;
        EXPECT_EQ(rows.page(), 50) << c.what; // 100 items before, 2 on this page
    }
    const auto rows = answer<Rows>([&](auto done) {
        (void)service->getFormDatas("rq:thing#1", std::nullopt, Tenant::Case::automatic, Page(0), done);
    });
    ASSERT_EQ(rows.items().size(), 2u);
    EXPECT_EQ(rows.total(), 2);
    EXPECT_TRUE(rows.hasNext());
    EXPECT_FALSE(rows.totalPages());
    const auto& first = rows.items()[0];
    EXPECT_EQ(first.id, "rq:formdata#1");
    EXPECT_EQ(first.formTemplate.id, "#no-id-available");
    EXPECT_EQ(first.formTemplate.name, "Inspection");
    // Only the first of two "title" data becomes the title.
    EXPECT_EQ(first.title, "First");
    EXPECT_EQ(first.user.firstName, "Ada");
    EXPECT_FALSE(first.user.lastName);
    EXPECT_EQ(first.creationDate, Date::rqFormat().date("2021-03-04T05:06:07.000Z"));
    // An item without a title datum has no title.
    EXPECT_FALSE(rows.items()[1].title);

    // Answers the schema would not allow: a null total, a missing field.
    const auto raw = [&](json formDatas) {
        peer.script("/tindra/graphql/", {{"json", {{"data", {{"formDatas", std::move(formDatas)}}}}}, {"times", 1}});
        std::optional<std::expected<Rows, ServerError>> result;
        (void)service->getAllFormDatas(std::nullopt, Tenant::Case::automatic, [&](auto r) { result = std::move(r); });
        return wait(result);
    };
    const auto page = [](json total, json hasNext) {
        return json{{"__typename", "FormDatas"}, {"page", {{"__typename", "Page"}, {"total", total}, {"hasNext", hasNext}}}, {"items", json::array()}};
    };
    // A null total is read as 0.
    const auto nullTotal = raw(page(nullptr, false));
    ASSERT_TRUE(nullTotal) << nullTotal.error().description();
    EXPECT_EQ(nullTotal->total(), 0);
    EXPECT_EQ(nullTotal->start(), 0);
    const auto noHasNext = raw(page(1, nullptr));
    // The GraphQL client refuses a null where the operation selects a non-null
    // field, before the service reads the answer.
    ASSERT_FALSE(noHasNext);
    EXPECT_EQ(noHasNext.error().status(), ServerError::ServerErrorStatus::unknown);
    // A null formDatas is an empty answer, not a deserialization failure.
    const auto none = raw(nullptr);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().status(), ServerError::ServerErrorStatus::emptyResponse);

    // Templates come in one page whatever its size.
    peer.fixtures("tindra", {{"formTemplates", json::array({formtest::formTemplate(json::array()), formtest::formTemplate(json::array()),
                                                            formtest::formTemplate(json::array())})}});
    // Three templates with Page(100). The answer is one page with no next.
    const auto templates = answer<Pagined<FormTemplateDetails>>([&](auto done) {
        (void)service->getAllFormTemplates(std::string("rq:workspace#1"), Page(100), done);
    });
    EXPECT_EQ(templates.start(), 100);
    EXPECT_EQ(templates.totalPages(), 1);
    EXPECT_EQ(templates.total(), 3);
    EXPECT_FALSE(templates.hasNext());
    EXPECT_EQ(templates.items().front().id, "rq:formtemplate#1");
}

TEST_F(FormServiceTest, ASubmittedFormOpensReadOnlyWithItsReportLink)
{
    signIn();
    // An item whose template has the draft components, a title datum and a report link.
    json submitted = formDataItem("rq:formdata#7", json::array({datum("title", "Pump")}));
    submitted["formTemplate"] = formtest::formTemplate(draftComponents);
    submitted["links"] = {{"link", {{"href", "https://files.test/report.pdf"}}}};
    peer.fixtures("tindra", {{"formData", submitted}});
    const auto open = [&](std::optional<std::string> reportName) {
        std::optional<std::expected<FormData, ServerError>> result;
        (void)service->getFormData("rq:formdata#7", Tenant::Case::automatic, reportName, [&](auto r) { result = std::move(r); });
        return wait(result);
    };
    const auto opened = open(std::nullopt);
    ASSERT_TRUE(opened) << opened.error().description();
    EXPECT_EQ(opened->id, "rq:formdata#7");
    // A submitted form opens in preview mode, with its title datum applied.
    EXPECT_EQ(opened->form->mode(), tindra::DisplayMode::preview);
    EXPECT_EQ(part<tindra::FieldComponent>(*opened->form, "title")->value(), "Pump");
    ASSERT_TRUE(opened->link);
    EXPECT_EQ(opened->link->absoluteString(), "https://files.test/report.pdf");
    const auto requests = peer.requests();
    // With no report name given, the request asks for the facade's default report.
    EXPECT_EQ(json::parse(requests.back()["body"].get<std::string>())["variables"]["reportName"], Plexa::formDefaultReportName());
    // The same form again comes from the client's cache.
    EXPECT_TRUE(open(std::nullopt));
    EXPECT_EQ(peer.requests().size(), requests.size());

    // Each call uses a new id so the cached answer for the earlier id is not returned.
    const auto reportLink = [&](json link, const std::string& id) {
        submitted["id"] = id;
        submitted["links"] = {{"link", std::move(link)}};
        peer.fixtures("tindra", {{"formData", submitted}});
        std::optional<std::expected<FormData, ServerError>> result;
        (void)service->getFormData(id, Tenant::Case::automatic, std::string("report:other"), [&](auto r) { result = std::move(r); });
        return wait(result);
    };
    const auto withoutLink = reportLink(nullptr, "rq:formdata#8");
    ASSERT_TRUE(withoutLink);
    EXPECT_FALSE(withoutLink->link);
    // A link that is not a usable report address gives no link, while the form itself still opens.
    const auto unusable = reportLink({{"href", "javascript:alert(1)"}}, "rq:formdata#9");
    ASSERT_TRUE(unusable);
    EXPECT_FALSE(unusable->link);

    peer.fixtures("tindra", {{"formData", nullptr}});
    std::optional<std::expected<FormData, ServerError>> missing;
    (void)service->getFormData("rq:formdata#404", Tenant::Case::automatic, std::nullopt, [&](auto r) { missing = std::move(r); });
    ASSERT_FALSE(wait(missing));
    // A null formData becomes notFound.
    EXPECT_EQ(missing->error().status(), ServerError::ServerErrorStatus::notFound);
}

TEST_F(FormServiceTest, ASubmissionSendsOneMultipartRequestAndThenForgetsTheDrafts)
{
    signIn();
    testing::signIn("u1");
    peer.load("forms");
    // Built with 4.8357 first and 45.764 second. The request below sends them as lng and lat.
    location->location = std::make_shared<Geolocation>(4.8357, 45.764);
    location->location->horizontalAccuracy = 5;

    // Resolves the template with the key's last draft and runs the main queue so draft pictures
    // are set too.
    const auto resolve = [&] {
        std::optional<std::expected<std::shared_ptr<tindra::Form>, ServerError>> result;
        (void)service->resolvedFormTemplate("F1", "T1", Tenant::Case::automatic, [&](auto r) { result = std::move(r); });
        auto form = wait(result);
        platform::RunLoop::main().runUntilIdle();
        return form ? *form : nullptr;
    };
    auto form = resolve();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "Pump inspection");
    part<tindra::FieldComponent>(*form, "title")->setValue(std::string("Pump"));
    part<tindra::MultipleImagePickerComponent>(*form, "photos")->setValue(std::vector{picture(30), picture(90)});
    // The "forms" fixture's template uses "signature" for its signature component, not "sign".
    part<tindra::SignatureComponent>(*form, "signature")->setValue(picture(160));
    ASSERT_TRUE(service->saveDraft(*form, "F1", "T1"));
    EXPECT_EQ(attachmentFiles().size(), 3u);
    // Resolving again restores the draft's title.
    EXPECT_EQ(part<tindra::FieldComponent>(*resolve(), "title")->value(), "Pump");

    const auto submit = [&](const std::optional<std::string>& tenant) {
        std::optional<std::expected<void, ServerError>> result;
        service->submitFormData(form, "F1", tenant, "T1", [&](auto r) { result = std::move(r); });
        return wait(result);
    };

    // A failed submission keeps the drafts and their files.
    peer.script("/tindra/graphql/", {{"status", 500}, {"body", "down"}, {"times", 1}});
    const auto failed = submit(std::nullopt);
    ASSERT_FALSE(failed);
    // An HTTP 500 answer becomes internalServerError.
    EXPECT_EQ(failed.error().status(), ServerError::ServerErrorStatus::internalServerError);
    EXPECT_TRUE(service->lastDraft("F1", "T1").value());
    EXPECT_EQ(attachmentFiles().size(), 3u);

    // An answer that does not name the submitted form confirms nothing: the
    // drafts and their files stay as well.
    const struct {
        json answer;
        ServerError::ServerErrorStatus status;
    } unconfirmed[] = {
        {{{"data", nullptr}}, ServerError::ServerErrorStatus::emptyResponse},
        {{{"data", json::object()}}, ServerError::ServerErrorStatus::emptyResponse},
        {{{"data", {{"submitFormData", nullptr}}}}, ServerError::ServerErrorStatus::emptyResponse},
        {{{"data", {{"submitFormData", {{"formData", nullptr}}}}}}, ServerError::ServerErrorStatus::emptyResponse},
        {{{"data", {{"submitFormData", "done"}}}}, ServerError::ServerErrorStatus::deserialization},
        {{{"data", {{"submitFormData", {{"formData", json::array()}}}}}}, ServerError::ServerErrorStatus::deserialization},
        {{{"data", {{"submitFormData", {{"formData", {{"id", 7}}}}}}}}, ServerError::ServerErrorStatus::deserialization},
        {{{"data", {{"submitFormData", {{"formData", {{"id", ""}}}}}}}}, ServerError::ServerErrorStatus::emptyResponse},
    };
    for (const auto& c : unconfirmed) {
        SCOPED_TRACE(c.answer.dump());
        peer.script("/tindra/graphql/", {{"json", c.answer}, {"times", 1}});
        const auto refused = submit(std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().status(), c.status);
        EXPECT_TRUE(service->lastDraft("F1", "T1").value());
        EXPECT_EQ(attachmentFiles().size(), 3u);
    }

    // A tenant that is not a host label sends nothing.
    const auto before = peer.requests().size();
    const auto crafted = submit(std::string("evil.example/"));
    ASSERT_FALSE(crafted);
    EXPECT_EQ(crafted.error().status(), ServerError::ServerErrorStatus::notFound);
    // A tenant that is not a host label is refused before any request is sent.
    EXPECT_EQ(peer.requests().size(), before);

    ASSERT_TRUE(submit(std::nullopt));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto& sent = requests.back();
    EXPECT_EQ(sent["path"], "/tindra/graphql/");
    const auto& parts = sent["parts"];
    // Three picture parts (two photos and the signature), then the GraphQL operation as the fourth
    // part.
    ASSERT_EQ(parts.size(), 4u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto name = parts[i]["name"].get<std::string>();
        names.push_back(name);
        // Each part name is an attachment name and reads back unchanged through UUID parsing, so
        // it is an upper-case UUID text.
        EXPECT_TRUE(isAttachmentName(name) && name == platform::UUID::fromString(name)->uuidString()) << name;
        EXPECT_EQ(parts[i]["filename"], name + "jpg");
        EXPECT_EQ(parts[i]["contentType"], "image/jpeg");
        const auto bytes = platform::base64Decode(parts[i]["base64"].get<std::string>());
        ASSERT_TRUE(bytes);
        const auto decoded = platform::Image::decode(*bytes);
        ASSERT_TRUE(decoded);
        // Each part decodes as an image 3 pixels wide, like the pictures set above.
        EXPECT_EQ(decoded->pixelWidth(), 3);
    }
    const auto& operation = parts[3];
    EXPECT_EQ(operation["name"], "graphql");
    EXPECT_EQ(operation["filename"], "mutation.graphql");
    EXPECT_EQ(operation["contentType"], "application/graphql");
    const auto body = json::parse(operation["content"].get<std::string>());
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body["query"], FormAPI::SubmitFormDataMutation("a", "b", {}).fullDocument());
    const auto& variables = body["variables"];
    // Four variables. The picture data goes through the server-side call checked below.
    EXPECT_EQ(variables.size(), 4u);
    EXPECT_EQ(variables["formTemplateId"], "F1");
    EXPECT_EQ(variables["thingId"], "T1");
    EXPECT_EQ(variables["location"], (json{{"lat", 45.764}, {"lng", 4.8357}, {"altitude", nullptr}, {"horizontalAccuracy", 5.0},
                                           {"verticalAccuracy", nullptr}}));
    // The values as the platform's schema executed them, pictures by part name.
    const auto calls = peer.calls();
    const auto call = std::ranges::find_if(calls, [](const json& c) { return c["field"] == "submitFormData"; });
    ASSERT_NE(call, calls.end());
    // The submitted data as the fixture's schema received it, in form order.
    const auto& data = (*call)["args"]["input"]["data"];
    ASSERT_EQ(data.size(), 5u) << *call;
    EXPECT_EQ(data[0], (json{{"name", "title"}, {"stringValue", "Pump"}}));
    // pressure and leak were not set above; their values come from the fixture's template.
    EXPECT_EQ(data[1], (json{{"name", "pressure"}, {"floatValue", 2}}));
    EXPECT_EQ(data[2], (json{{"name", "leak"}, {"boolValue", false}}));
    // Pictures are sent by their part names: photos as an array and the signature as one string.
    EXPECT_EQ(data[3], (json{{"name", "photos"}, {"stringArrayValue", {names[0], names[1]}}}));
    EXPECT_EQ(data[4], (json{{"name", "signature"}, {"stringValue", names[2]}}));
    EXPECT_EQ((*call)["args"]["parts"], json(names));

    // Drafts and their files are gone: the template shows its defaults again.
    EXPECT_FALSE(service->lastDraft("F1", "T1").value());
    EXPECT_TRUE(attachmentFiles().empty());
    // After confirmation the drafts and their files are gone, and the template resolves with no
    // title value.
    EXPECT_FALSE(part<tindra::FieldComponent>(*resolve(), "title")->value());
}

// A confirmed submission deletes the drafts of the template, thing and user it
// was sent with, whoever is signed in when its answer comes.
TEST_F(FormServiceTest, AConfirmationDeletesOnlyTheSendersDrafts)
{
    // Signs in the given user, or signs out for none.
    const auto become = [](const std::optional<std::string>& user) {
        if (user)
            testing::signIn(*user);
        else
            testing::signOut();
    };
    const std::optional<std::string> users[] = {"u1", "u2", std::nullopt};
    struct Case {
        const char* name;
        std::optional<std::string> sender, signedInAtAnswer;
    };
    // Each case gives the user who sends and the user signed in, or nobody, when the answer
    // arrives.
    const Case cases[] = {
        {"the sender signed out", "u1", std::nullopt},
        {"another user signed in", "u1", "u2"},
        {"sent with nobody signed in, then a user signed in", std::nullopt, "u1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no drafts and no picture files.
        service->dataService()->deleteAll(FormDraftData::fetchRequest());
        service->dataService()->deleteAll(FormDraft::fetchRequest());
        std::filesystem::remove_all(attachmentsDirectory());
        // One draft per user and one for nobody, each titled by its owner, so six pictures belong
        // to the other two.
        for (const auto& user : users) {
            become(user);
            ASSERT_TRUE(service->saveDraft(*filled(user.value_or("nobody")), "F1", "T1"));
        }

        become(c.sender);
        signIn();
        const auto before = peer.requests().size();
        // The request is held until released, so the signed-in user can change while it waits for
        // its answer.
        peer.hold("/tindra/graphql/");
        std::optional<std::expected<void, ServerError>> result;
        service->submitFormData(filled("sent"), "F1", std::nullopt, "T1", [&](auto r) { result = std::move(r); });
        // Runs the main queue until the held request has reached the fixture.
        ASSERT_TRUE(testing::runMainUntil([&] { return peer.requests().size() > before; }));
        become(c.signedInAtAnswer);
        peer.release("/tindra/graphql/");
        ASSERT_TRUE(wait(result));

        for (const auto& user : users) {
            become(user);
            // Only the sender's draft is gone. The others still restore their owner's title.
            const auto expected = user == c.sender ? std::nullopt : std::optional(user.value_or("nobody"));
            EXPECT_EQ(lastTitle(*makeService()), expected) << user.value_or("nobody");
        }
        EXPECT_EQ(attachmentFiles().size(), 6u) << "the pictures of the two drafts left";
    }
}

// The facade's statics live for the process; CTest runs each test in its own.
using FormServiceFacadeTest = testing::TestHome;

TEST_F(FormServiceFacadeTest, IsBuiltOnceFromTheFacadesServicesAndReplaceable)
{
    // The facade's form service must take this networking service.
    const auto assigned = Network::make("https://%@assigned.test/", "t");
    Plexa::setNetworkingService(assigned);
    const auto form = std::dynamic_pointer_cast<FormServiceImpl>(Plexa::formService());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->networking(), assigned);
    EXPECT_EQ(form->locationService(), Plexa::locationService());
    EXPECT_EQ(form->dataService(), Plexa::dataService());
    // The same instance is returned again, not built anew.
    EXPECT_EQ(Plexa::formService(), form);
    const auto replaced = std::make_shared<FormServiceImpl>(assigned, nullptr, Plexa::dataService());
    // A service set on the facade is returned from then on.
    Plexa::setFormService(replaced);
    EXPECT_EQ(Plexa::formService(), replaced);
}

} // namespace
} // namespace plexa
