/*
 * Tests the store service in two fixtures. The first uses a networking object built from a base
 * URL and a default tenant, with no download service, to check addresses, bucket ids and cache
 * paths. The second runs against a loopback peer that serves the store's GraphQL endpoint and file
 * downloads. Calls put their answer into an optional that await fills by running the main loop,
 * while downloads collects every completion, so double answers from cached copies can be counted.
 * Peer fixtures and stored content set up each scenario, and lastRequest and peer.calls inspect
 * what was sent.
 */
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "services/api/StoreAPI.h"
#include "services/common/DownloadService.h"
#include "services/common/User.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/store/StoreServiceImpl.h"

namespace plexa {
namespace {

using Outcome = std::expected<std::filesystem::path, StoreError>;

// Runs the main loop until the completion has come.
template <class T>
T await(std::optional<T>& slot)
{
    // Fails the test when no completion came, yet still returns a server unknown error so the
    // caller can go on; T must accept an unexpected StoreError.
    EXPECT_TRUE(testing::runMainUntil([&] { return slot.has_value(); })) << "no completion";
    return slot ? *slot : T(std::unexpected(StoreError::server(ServerError::unknown())));
}

std::string read(const std::filesystem::path& path)
{
    std::ifstream file(path);
    // Reads the whole file; a file that cannot be opened gives empty text.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

Resource resource(std::string id, std::string name, std::string link = "http://localhost/x")
{
    // rfind gives npos for a name without '/', and npos + 1 wraps to 0, so "c.pdf" keeps its whole
    // name as basename while "/a/b.pdf" gives "b.pdf".
    const auto basename = name.substr(name.rfind('/') + 1);
    return Resource(std::move(id), std::move(name), basename, "md5", {}, {}, std::move(link), {}, std::nullopt, std::nullopt);
}

// --- addresses and local paths ---------------------------------------------

class StoreAddressTest : public testing::TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        // Cleared in both SetUp and TearDown, so a lookup installed by one test never gives
        // another test a signed-in tenant.
        setSignedInUserLookup(nullptr);
    }
    void TearDown() override
    {
        setSignedInUserLookup(nullptr);
        TestHome::TearDown();
    }
    // No download service is needed because these tests only build addresses. The second argument
    // is the label that automatic resolves to, as the assetPicture case shows.
    StoreServiceImpl store{Network::make("https://%@plexa.test/", "vextra"), nullptr};
};

TEST_F(StoreAddressTest, FileURLEncodesEachPartAndNeverLeavesTheBucketName)
{
    struct Case {
        std::string name;
        Bucket bucket;
        Tenant tenant;
        std::optional<std::string> workspace;
        std::optional<std::string> expected;
    };
    const Tenant t1 = Tenant::custom("t1");
    const std::string base = "https://t1.plexa.test/store/data/document/name";
    // Each case pins one rule: spaces and non-ASCII bytes are percent-encoded, '#' and '?' in a
    // workspace are escaped, dot segments become %2E, '%' becomes %25, and a custom bucket's '/'
    // turns into %2F within one segment.
    const std::vector<Case> cases = {
        {"/a/b.pdf", Bucket::Case::documents, t1, "ws1", base + "/workspace/ws1/a/b.pdf"},
        {"/a/b.pdf", Bucket::Case::documents, t1, std::nullopt, base + "/a/b.pdf"},
        // No separator is added before the name.
        {"b.pdf", Bucket::Case::documents, t1, std::nullopt, base + "b.pdf"},
        {"/a b.pdf", Bucket::Case::documents, t1, std::nullopt, base + "/a%20b.pdf"},
        {"/été.pdf", Bucket::Case::documents, t1, std::nullopt, base + "/%C3%A9t%C3%A9.pdf"},
        {"/a.pdf", Bucket::Case::documents, t1, "w#1?", base + "/workspace/w%231%3F/a.pdf"},
        {"/../../x.pdf", Bucket::Case::documents, t1, std::nullopt, base + "/%2E%2E/%2E%2E/x.pdf"},
        {"/a.pdf", Bucket::Case::documents, t1, "..", base + "/workspace/%2E%2E/a.pdf"},
        {"/./a%.pdf", Bucket::Case::documents, t1, std::nullopt, base + "/%2E/a%25.pdf"},
        {"/%@%s.pdf", Bucket::Case::documents, t1, std::nullopt, base + "/%25@%25s.pdf"},
        {"/a.pdf", Bucket::custom("x/../y%"), t1, std::nullopt, "https://t1.plexa.test/store/data/x%2F..%2Fy%25/name/a.pdf"},
        {"/a.pdf", Bucket::Case::assetPicture, Tenant::Case::automatic, std::nullopt,
         "https://vextra.plexa.test/store/data/asset-picture/name/a.pdf"},
        // actual while signed out, and none: no tenant label.
        {"/a.pdf", Bucket::Case::avatar, Tenant::Case::actual, std::nullopt, "https://plexa.test/store/data/avatar/name/a.pdf"},
        {"/a.pdf", Bucket::Case::avatar, Tenant::Case::none, std::nullopt, "https://plexa.test/store/data/avatar/name/a.pdf"},
        // A tenant that is not a host label gives no address.
        {"/a.pdf", Bucket::Case::documents, Tenant::custom("evil.example/x?"), std::nullopt, std::nullopt},
        {"/a.pdf", Bucket::Case::documents, Tenant::custom("%@"), std::nullopt, std::nullopt},
        // Not UTF-8: the name part is empty.
        {"/\xff.pdf", Bucket::Case::documents, t1, std::nullopt, base},
    };
    for (const auto& c : cases) {
        const auto url = store.fileURL(c.name, c.bucket, c.tenant, c.workspace);
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected) << c.name;
    }
}

TEST_F(StoreAddressTest, BucketIdCarriesTheSignedInUsersTenant)
{
    // Without a signed-in user a bucket id has no tenant part; with one, the user's tenant sits
    // between "rq:bucket:" and '#'.
    EXPECT_EQ(Bucket(Bucket::Case::documents).id(), "rq:bucket#document");
    setSignedInUserLookup([] { return SignedInUser{"acme"}; });
    EXPECT_EQ(Bucket::custom("reports").id(), "rq:bucket:acme#reports");
    EXPECT_EQ(Bucket(Bucket::Case::assetDocument).id(), "rq:bucket:acme#asset-document");
}

TEST_F(StoreAddressTest, CacheStorageKeepsNamesUnderStore)
{
    // temporary maps into the Caches store folder and always into the Documents store folder,
    // keeping the name's subfolders, with or without a leading '/'.
    const auto temporary = CacheStorage::temporary("/a/b/c.pdf").localPath();
    ASSERT_TRUE(temporary);
    EXPECT_EQ(*temporary, home / "Library/Caches/store/a/b/c.pdf");
    EXPECT_EQ(CacheStorage::always("/a/b/c.pdf").localPath(), home / "Documents/store/a/b/c.pdf");
    EXPECT_EQ(CacheStorage::always("c.pdf").localPath(), home / "Documents/store/c.pdf");

    // never makes a new file name on each call, inside the Caches store folder.
    const auto first = CacheStorage::never().localPath();
    const auto second = CacheStorage::never().localPath();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), home / "Library/Caches/store");

    // Empty names, the root, empty segments, dot segments anywhere and a trailing slash all give
    // no local path.
    for (const std::string refused : {"", "/", "a//b", "./a", "a/../../b", "..", "/a/.", "a/"})
        EXPECT_FALSE(CacheStorage::temporary(refused).localPath()) << refused;
}

// --- the service on the loopback platform -----------------------------------

class StoreServiceTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // Starts each test signed out, so automatic resolves to the fixture's default tenant.
        detail::forgetCurrentUser();
        // Held in a shared pointer because the selector download reaches the service through
        // weak_from_this.
        store = std::make_shared<StoreServiceImpl>(network, DownloadService::init(network));
    }

    std::string host(const std::string& tenant = "") const
    {
        // The host as the peer records it: an optional tenant label and '.', then localhost and
        // the peer's port.
        return (tenant.empty() ? "" : tenant + ".") + "localhost:" + std::to_string(peer.port());
    }
    // The last request the session received on a path.
    nlohmann::json lastRequest(const std::string& path)
    {
        // Later matches overwrite earlier ones, so the last request wins; no match leaves null
        // JSON.
        nlohmann::json found;
        for (const auto& request : peer.requests())
            if (request["path"] == path) found = request;
        return found;
    }
    StoreService::Files find(Tenant tenant = Tenant::Case::none)
    {
        std::optional<std::expected<StoreService::Files, StoreError>> result;
        store->find(Bucket::Case::documents, tenant, std::nullopt, [&](auto answer) { result = std::move(answer); });
        auto answer = await(result);
        EXPECT_TRUE(answer) << answer.error().description();
        // On failure an empty page is returned, so later size checks fail instead of reading an
        // error as a value.
        return answer ? *answer : StoreService::Files({}, 0, std::nullopt, 0, false);
    }
    // Every completion of a download, in order, until `count` have come.
    std::vector<Outcome> downloads(const std::function<void(StoreService::DownloadCompletion)>& start, size_t count)
    {
        // Shared with the completion, so answers that come after this helper returns write into
        // live storage.
        auto outcomes = std::make_shared<std::vector<Outcome>>();
        start([outcomes](Outcome outcome) { outcomes->push_back(std::move(outcome)); });
        EXPECT_TRUE(testing::runMainUntil([&] { return outcomes->size() >= count; }));
        // Runs the loop until idle after the expected count, so any surplus completion is also
        // collected and the size checks can catch it.
        platform::RunLoop::main().runUntilIdle();
        return *outcomes;
    }

    std::shared_ptr<StoreServiceImpl> store;
};

TEST_F(StoreServiceTest, FindListsFoldersFirstForTheAutomaticTenant)
{
    // Two folders and three resources; the first resource's "k" has two values without a language
    // and one French value, and "only" has just an English value.
    peer.store({{"folders", {{{"name", "/a"}, {"basename", "a"}}, {{"name", "/b"}, {"basename", "b"}}}},
                {"resources",
                 {{{"name", "/x.pdf"},
                   {"type", "application/pdf"},
                   {"metadata",
                    {{"attributes",
                      {{{"key", "k"},
                        {"values", {{{"value", "d1"}}, {{"value", "fr1"}, {"language", "fr"}}, {{"value", "d2"}}}}},
                       {{"key", "only"}, {"values", {{{"value", "en1"}, {"language", "en"}}}}}}}}}},
                  {{"name", "/a/y.pdf"}},
                  {{"name", "/z.pdf"}}}}});
    const auto files = find();
    // 5 = 2 folders + 3 resources, with the folders first.
    ASSERT_EQ(files.items().size(), 5u);
    EXPECT_EQ(files.items()[0]->name(), "/a");
    EXPECT_TRUE(std::dynamic_pointer_cast<const Folder>(files.items()[1]));
    const auto first = std::dynamic_pointer_cast<const Resource>(files.items()[2]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->basename(), "x.pdf");
    EXPECT_EQ(first->mime(), "application/pdf");
    EXPECT_EQ(first->displaySize(), "1 KB");
    EXPECT_EQ(first->creationDate(), Date::init("2021-03-04T05:06:07.000Z").value());
    EXPECT_TRUE(first->link().ends_with("/files/x.pdf"));
    const auto k = first->metadata().localizedValue("k");
    ASSERT_TRUE(k);
    // Of two values without a language, the later one, "d2", becomes the default.
    EXPECT_EQ(k->defaultValue(), "d2");
    EXPECT_EQ(k->valueForLanguage("fr"), "fr1");
    // A key whose only value is tagged with a language has an empty default.
    EXPECT_EQ(first->metadata().localizedValue("only")->defaultValue(), "");
    EXPECT_EQ(files.items()[4]->name(), "/z.pdf");
    EXPECT_EQ(files.start(), 0);
    // total is 3, the resources alone, while items holds all 5 entries.
    EXPECT_EQ(files.total(), 3);
    EXPECT_EQ(files.totalPages(), 1);
    EXPECT_FALSE(files.hasNext());

    // none goes out as automatic: the default tenant, then the user's.
    auto sent = lastRequest("/store/graphql/");
    // Signed out, automatic gives the host the fixture's default tenant, while the bucket id has
    // no tenant part.
    EXPECT_EQ(sent["host"], host("halvane"));
    EXPECT_EQ(nlohmann::json::parse(sent["body"].get<std::string>())["variables"]["bucketId"], "rq:bucket#document");
    // After sign-in, both the host label and the bucket id carry the user's tenant.
    signIn("acme");
    find();
    sent = lastRequest("/store/graphql/");
    EXPECT_EQ(sent["host"], host("acme"));
    EXPECT_EQ(nlohmann::json::parse(sent["body"].get<std::string>())["variables"]["bucketId"], "rq:bucket:acme#document");
}

TEST_F(StoreServiceTest, FindWithoutResourcesIsAnEmptyResponse)
{
    enableLogging();
    peer.fixtures("store", {{"resources", nullptr}});
    std::optional<std::expected<StoreService::Files, StoreError>> result;
    store->find(Bucket::Case::documents, std::nullopt, [&](auto answer) { result = std::move(answer); });
    const auto answer = await(result);
    ASSERT_FALSE(answer);
    ASSERT_EQ(answer.error().kind(), StoreError::Kind::server);
    EXPECT_EQ(answer.error().serverError()->status(), ServerError::ServerErrorStatus::emptyResponse);
    EXPECT_TRUE(logged("Find resources query return empty data!"));
}

TEST_F(StoreServiceTest, RenameKeepsTheFolderAndDeleteIsNotPermanent)
{
    peer.store({{"resources", {{{"name", "/a/b/c.pdf"}}, {{"name", "c.pdf"}}}}});
    const auto listed = find();
    ASSERT_EQ(listed.items().size(), 2u);
    const auto nested = *std::dynamic_pointer_cast<const Resource>(listed.items()[0]);
    const auto plain = *std::dynamic_pointer_cast<const Resource>(listed.items()[1]);

    // Each rename keeps the old name's folder part, for a nested resource and for one without a
    // folder.
    for (const auto& [renamed, target] : {std::pair{nested, "/a/b/d.pdf"}, std::pair{plain, "d.pdf"}}) {
        std::optional<std::expected<void, StoreError>> moved;
        store->moveResource(renamed, "d.pdf", Tenant::Case::none, [&](auto answer) { moved = answer; });
        EXPECT_TRUE(await(moved));
        const auto calls = peer.calls();
        EXPECT_EQ(calls.back()["args"]["input"]["targetName"], target);
        EXPECT_EQ(calls.back()["args"]["input"]["id"], renamed.id());
        // none is sent as it is: no tenant label.
        EXPECT_EQ(lastRequest("/store/graphql/")["host"], host());
    }

    // A delete with none goes to the default tenant's host, unlike the renames above, and its
    // input has no permanently flag.
    std::optional<std::expected<void, StoreError>> deleted;
    store->deleteResource(nested, Tenant::Case::none, [&](auto answer) { deleted = answer; });
    EXPECT_TRUE(await(deleted));
    const auto call = peer.calls().back();
    EXPECT_EQ(call["field"], "deleteResource");
    EXPECT_FALSE(call["args"]["input"].contains("permanently"));
    EXPECT_EQ(lastRequest("/store/graphql/")["host"], host("halvane"));
    // Only the renamed top-level resource is left after the nested one is deleted.
    const auto left = find();
    ASSERT_EQ(left.items().size(), 1u);
    EXPECT_EQ(left.items()[0]->name(), "d.pdf");

    // An unknown resource is the platform's error.
    deleted.reset();
    store->deleteResource(resource("rq:resource:none", "/gone.pdf"), Tenant::Case::none, [&](auto answer) { deleted = answer; });
    EXPECT_FALSE(await(deleted));
}

TEST_F(StoreServiceTest, UploadSendsTheFileUnderAFreshPartName)
{
    std::vector<std::string> partNames;
    // Two uploads of the same name, so their part names can be compared.
    for (int round = 0; round < 2; ++round) {
        std::optional<std::expected<platform::URL, StoreError>> uploaded;
        store->upload(Bytes{'h', 'i'}, "/docs/new.pdf", Bucket::Case::documents, Tenant::Case::automatic, false, nullptr,
                      [&](auto answer) { uploaded = std::move(answer); });
        const auto link = await(uploaded);
        ASSERT_TRUE(link) << link.error().description();
        EXPECT_TRUE(link->absoluteString().ends_with("/files/docs/new.pdf")) << link->absoluteString();

        const auto sent = lastRequest("/store/graphql/");
        // The file part comes first, then the graphql part, whose variables name the file part
        // through partName.
        ASSERT_EQ(sent["parts"].size(), 2u);
        const auto& file = sent["parts"][0];
        EXPECT_TRUE(std::regex_match(file["name"].get<std::string>(), std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
        EXPECT_EQ(file["filename"], "/docs/new.pdf");
        EXPECT_EQ(file["content"], "hi");
        EXPECT_EQ(sent["parts"][1]["name"], "graphql");
        const auto variables = nlohmann::json::parse(sent["parts"][1]["content"].get<std::string>())["variables"];
        EXPECT_EQ(variables["partName"], file["name"]);
        EXPECT_EQ(variables["bucketId"], "rq:bucket#document");
        EXPECT_EQ(variables["detectMediaType"], true);
        EXPECT_EQ(variables["overwrite"], false);
        EXPECT_EQ(variables["linkOptions"], nlohmann::json({{"downloadMode", "OPEN"}}));
        partNames.push_back(file["name"]);
    }
    EXPECT_NE(partNames[0], partNames[1]);

    // The stored file is served at its link.
    const auto outcomes = downloads(
        [&](auto completion) { store->downloadFile("/docs/new.pdf", std::nullopt, std::nullopt, Bucket::Case::documents,
                                                   CacheStorage::never(), nullptr, completion); },
        1);
    // The uploaded bytes come back from the address built by fileURL with the tenant left
    // automatic.
    ASSERT_TRUE(outcomes.at(0));
    EXPECT_EQ(read(*outcomes[0]), "hi");

    // A response without storeResource has no link to read, which the service reports as
    // emptyResponse.
    peer.fixtures("store", {{"storeResource", nullptr}});
    std::optional<std::expected<platform::URL, StoreError>> uploaded;
    store->upload(Bytes{'x'}, "x.pdf", Bucket::Case::documents, Tenant::Case::automatic, true, nullptr,
                  [&](auto answer) { uploaded = std::move(answer); });
    const auto missing = await(uploaded);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().serverError()->status(), ServerError::ServerErrorStatus::emptyResponse);
}

TEST_F(StoreServiceTest, CachedDownloadsAnswerTheCopyThenTheRefresh)
{
    // The stored file has a lastModified date, so a second download of the unchanged file answers
    // notModified.
    peer.store({{"resources", {{{"name", "/docs/a.pdf"}}}},
                {"files", {{"/docs/a.pdf", {{"content", "A"}, {"lastModified", "Thu, 04 Mar 2021 05:06:07 GMT"}}}}}});
    const auto cache = CacheStorage::temporary("/docs/a.pdf");
    const auto fetch = [&](auto completion) {
        store->downloadFile("/docs/a.pdf", std::nullopt, std::nullopt, Bucket::Case::documents, cache, nullptr, completion);
    };
    // With no copy yet, the first download answers once, with the cache path.
    const auto first = downloads(fetch, 1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0]) << first[0].error().description();
    EXPECT_EQ(*first[0], home / "Library/Caches/store/docs/a.pdf");
    EXPECT_EQ(read(*first[0]), "A");

    // Now the copy exists: the first answer is its path, given at once, and the second is the
    // refresh's notModified.
    const auto again = downloads(fetch, 2);
    ASSERT_EQ(again.size(), 2u);
    ASSERT_TRUE(again[0]);
    EXPECT_EQ(*again[0], *first[0]);
    ASSERT_FALSE(again[1]);
    EXPECT_EQ(again[1].error().kind(), StoreError::Kind::notModified);

    // never: a new file each time, and never an answer from a copy.
    const auto listed = find();
    const auto stored = *std::dynamic_pointer_cast<const Resource>(listed.items().at(0));
    std::vector<std::filesystem::path> paths;
    // never gives each download a new path and only the download's single answer.
    for (int round = 0; round < 2; ++round) {
        const auto outcomes = downloads(
            [&](auto completion) { store->downloadResource(stored, CacheStorage::never(), nullptr, completion); }, 1);
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_TRUE(outcomes[0]);
        EXPECT_EQ(read(*outcomes[0]), "A");
        paths.push_back(*outcomes[0]);
    }
    EXPECT_NE(paths[0], paths[1]);
}

TEST_F(StoreServiceTest, DownloadFailuresAreStoreErrors)
{
    // A listing with only folders: the first-resource selector sees an empty list and reports
    // resourceNotFound with empty text.
    peer.store({{"folders", {{{"name", "/a"}, {"basename", "a"}}}}});
    const auto onlyFolders = downloads(
        [&](auto completion) {
            store->download(ResourceQuery(), Bucket::Case::documents, CacheStorage::temporary("x.pdf"), nullptr, completion);
        },
        1);
    ASSERT_EQ(onlyFolders.size(), 1u);
    ASSERT_FALSE(onlyFolders[0]);
    EXPECT_EQ(onlyFolders[0].error().kind(), StoreError::Kind::resourceNotFound);
    EXPECT_EQ(onlyFolders[0].error().text(), "");

    // Each link ends in invalidLink carrying the link text, through downloadResource with an
    // always cache.
    for (const std::string link : {"ftp://example.test/a.pdf", "not a link", "file:///etc/passwd"}) {
        const auto bad = downloads(
            [&](auto completion) {
                store->downloadResource(resource("r1", "/a.pdf", link), CacheStorage::always("a.pdf"), nullptr, completion);
            },
            1);
        ASSERT_FALSE(bad.at(0));
        EXPECT_EQ(bad[0].error().kind(), StoreError::Kind::invalidLink);
        EXPECT_EQ(bad[0].error().text(), link);
    }

    // A file the peer does not have ends in resourceNotFound, with the file's base name as text.
    const auto unknown = downloads(
        [&](auto completion) {
            store->downloadFile("/none.pdf", std::nullopt, std::nullopt, Bucket::Case::documents,
                                CacheStorage::temporary("none.pdf"), nullptr, completion);
        },
        1);
    ASSERT_FALSE(unknown.at(0));
    EXPECT_EQ(unknown[0].error().kind(), StoreError::Kind::resourceNotFound);
    EXPECT_EQ(unknown[0].error().text(), "none.pdf");

    // A name that would leave the cache folder gets no local path.
    const auto climbing = downloads(
        [&](auto completion) {
            // The address builds fine; only the cache name is refused, which the service reports
            // as server unknown.
            store->downloadFile("/x.pdf", std::nullopt, std::nullopt, Bucket::Case::documents,
                                CacheStorage::temporary("../../x.pdf"), nullptr, completion);
        },
        1);
    ASSERT_FALSE(climbing.at(0));
    EXPECT_EQ(climbing[0].error().serverError()->status(), ServerError::ServerErrorStatus::unknown);
}

TEST_F(StoreServiceTest, ClearCacheLeavesTheCovers)
{
    // The first call runs on an empty home and checks that clearing absent folders passes.
    store->clearCache();
    for (const auto& file : {home / "Documents/covers/template/1", home / "Documents/store/a/b.pdf",
                             home / "Library/Caches/store/c.pdf"}) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    store->clearCache();
    // Only the store folders are removed; other Documents content, such as covers, stays.
    EXPECT_TRUE(std::filesystem::exists(home / "Documents/covers/template/1"));
    EXPECT_FALSE(std::filesystem::exists(home / "Documents/store"));
    EXPECT_FALSE(std::filesystem::exists(home / "Library/Caches/store"));
}

TEST(StoreErrorTest, AlertTexts)
{
    // Each error kind's default title and message; resourceNotFound and notModified have empty
    // titles.
    const std::vector<std::pair<StoreError, AlertMessages>> cases = {
        {StoreError::resourceNotFound("a.pdf"), {"", "The ressource was not found"}},
        {StoreError::invalidLink("ftp://x"), {"Invalid link", "The link provided by store is invalid! ftp://x"}},
        {StoreError::server(ServerError(ServerError::ServerErrorStatus::noConnection)),
         {"No connection", "No connection avalaible"}},
        {StoreError::notModified(), {"", "No modification for this document..."}},
    };
    for (const auto& [error, texts] : cases) EXPECT_EQ(error.localizedAlertMessages(), texts) << error.description();
    // The override replaces texts only for notModified; returning nullopt keeps the default texts,
    // as the resourceNotFound check shows.
    const auto override_ = [](const StoreError& error) -> std::optional<AlertMessages> {
        if (error.kind() == StoreError::Kind::notModified) return AlertMessages{"T", "M"};
        return std::nullopt;
    };
    EXPECT_EQ(StoreError::notModified().localizedAlertMessages(override_), (AlertMessages{"T", "M"}));
    EXPECT_EQ(StoreError::resourceNotFound("").localizedAlertMessages(override_).message, "The ressource was not found");
}

} // namespace
} // namespace plexa
