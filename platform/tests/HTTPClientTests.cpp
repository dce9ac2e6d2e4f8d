#include "platform/testing/WaitBound.h"
#include "TestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/FormEncoding.h"
#include "platform/net/HTTPClient.h"
#include "platform/testing/ReleaseProbe.h"
#include "platform/testing/TestServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kRequestBound = platform::test::kStuckBound;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// Starts a download from HALVANE_TEST_URL to HALVANE_TEST_DESTINATION and
// runs the main loop until its first bytes came; its destination, or none
// when they did not come. `result` gets its outcome.
std::optional<std::filesystem::path> downloadUntilFirstBytes(std::optional<HTTPResult>& result) {
  const char* url = std::getenv("HALVANE_TEST_URL");
  const char* destination = std::getenv("HALVANE_TEST_DESTINATION");
  if (url == nullptr || destination == nullptr) return std::nullopt;
  // Progress may still come once this returns.
  const auto received = std::make_shared<bool>(false);
  HTTPClient::shared().download(
      HTTPRequest{url}, destination, DispatchQueue::main(),
      [received](std::int64_t done, std::int64_t) { *received = *received || done > 0; }, DispatchQueue::main(),
      [&result](HTTPResult r) { result = std::move(r); });
  if (!RunLoop::main().runUntil([&] { return *received; }, kRequestBound)) return std::nullopt;
  return destination;
}

// Starts a download, waits for its first bytes, and ends the program while
// it runs (main returns).
const test::ChildAction downloadAtExit("download-at-exit", [] {
  std::optional<HTTPResult> result;
  const auto destination = downloadUntilFirstBytes(result);
  if (!destination) return 3;
  // The partial file is there while the transfer runs.
  return namesIn(destination->parent_path()).size() == 1 ? 0 : 4;
});

// Goes on as the owner of the home (HALVANE_HOME) when run as root, who may
// open any file: as an ordinary user. False when it cannot.
bool runAsTheHomeOwner() {
  const char* home = std::getenv("HALVANE_HOME");
  struct stat owner{};
  if (home == nullptr || ::stat(home, &owner) != 0) return false;
  if (::geteuid() == owner.st_uid) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(owner.st_gid) == 0 && ::setuid(owner.st_uid) == 0;
}

// As the home's owner, starts a download and is killed (SIGKILL) once its
// first bytes came, as a run ended by the system is: its partial file stays.
const test::ChildAction killedDownload("killed-download", [] {
  if (!runAsTheHomeOwner()) return 2;
  std::optional<HTTPResult> result;
  if (!downloadUntilFirstBytes(result)) return 3;
  ::kill(::getpid(), SIGKILL);
  return 4;
});

// As the home's owner, removes the partial files beside HALVANE_TEST_DESTINATION
// while a download to it runs, then waits for that download to be stored.
const test::ChildAction cleanUpAsOwner("clean-up-as-owner", [] {
  if (!runAsTheHomeOwner()) return 2;
  std::optional<HTTPResult> result;
  const auto destination = downloadUntilFirstBytes(result);
  if (!destination) return 3;
  removePartialDownloads(destination->parent_path());
  if (!RunLoop::main().runUntil([&] { return result.has_value(); }, kRequestBound)) return 4;
  return *result ? 0 : 5;
});

class HTTPClientTest : public ::testing::Test {
 protected:
  // Sends and runs the main loop until the completion has come.
  HTTPResult send(HTTPRequest request) {
    std::optional<HTTPResult> result;
    HTTPClient::shared().send(std::move(request), DispatchQueue::main(), [&](HTTPResult r) { result = std::move(r); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, kRequestBound));
    return result.value_or(std::unexpected(URLError{URLErrorCode::unknown, "no completion"}));
  }

  HTTPResult download(const std::string& url, const std::filesystem::path& destination,
                      std::vector<std::int64_t>* progress = nullptr) {
    std::optional<HTTPResult> result;
    HTTPClient::shared().download(
        HTTPRequest{url}, destination, DispatchQueue::main(),
        [progress](std::int64_t done, std::int64_t) {
          if (progress) progress->push_back(done);
        },
        DispatchQueue::main(), [&](HTTPResult r) { result = std::move(r); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, kRequestBound));
    return result.value_or(std::unexpected(URLError{URLErrorCode::unknown, "no completion"}));
  }

  static URLErrorCode errorCode(const HTTPResult& result) {
    return result ? URLErrorCode::unknown : result.error().code;
  }

  TestServer server;
};

TEST_F(HTTPClientTest, MethodsBodiesAndHeadersReachTheServerAndBack) {
  server.answer("/thing", ScriptedAnswer{201, {{"X-Answer", "yes"}, {"Content-Type", "application/json"}}, "{\"ok\":true}"});
  for (std::string method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    HTTPRequest request{server.url("/thing"), method};
    request.headers.set("Authorization", "Bearer token");
    request.headers.set("Content-Type", "application/json");
    if (method != "GET") request.body = "{\"method\":\"" + method + "\"}";
    HTTPResult result = send(request);
    ASSERT_TRUE(result) << method << ": " << result.error().message;
    EXPECT_EQ(result->statusCode, 201);
    EXPECT_EQ(result->body, "{\"ok\":true}");
    EXPECT_EQ(result->headers.value("x-answer"), "yes");
    EXPECT_EQ(result->headers.value("Content-Type"), "application/json");

    CapturedRequest seen = server.requests().back();
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.path, "/thing");
    EXPECT_EQ(seen.body, request.body);
    EXPECT_EQ(seen.headers.value("Authorization"), "Bearer token");
  }
  HTTPResult head = send(HTTPRequest{server.url("/thing"), "HEAD"});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->statusCode, 201);
  EXPECT_EQ(head->body, "");
}

TEST_F(HTTPClientTest, StatusIsGivenNotTurnedIntoAnError) {
  HTTPResult result = send(HTTPRequest{server.url("/missing")});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->statusCode, 404);
  EXPECT_EQ(result->body, "not scripted");
}

TEST_F(HTTPClientTest, FormAndQueryParametersRoundTripThroughADecoder) {
  const FormParameters parameters{{"q", "&=+ space é"}, {"k&=+ é", "plain"}, {"empty", ""}};
  EXPECT_EQ(formEncode({{"q", "&=+ space é"}}), "q=%26%3D%2B+space+%C3%A9");
  const std::multimap<std::string, std::string> expected(parameters.begin(), parameters.end());

  HTTPRequest form{server.url("/form"), "POST"};
  form.headers.set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
  form.body = formEncode(parameters);
  ASSERT_TRUE(send(form));
  EXPECT_EQ(server.requests().back().form, expected);

  ASSERT_TRUE(send(HTTPRequest{appendingQuery(server.url("/query"), parameters)}));
  EXPECT_EQ(server.requests().back().query, expected);

  ASSERT_TRUE(send(HTTPRequest{appendingQuery(server.url("/query?first=1#part"), {{"a b", "c"}})}));
  EXPECT_EQ(server.requests().back().query, (std::multimap<std::string, std::string>{{"first", "1"}, {"a b", "c"}}));
}

TEST_F(HTTPClientTest, MultipartPartsArriveAsSentAndCannotInjectHeaders) {
  MultipartForm form;
  ASSERT_TRUE(form.add({"variables", "{\"id\":1}", std::nullopt, "application/json"}));
  ASSERT_TRUE(form.add({"fi\"le", std::string("\x89PNG\r\n\0data", 11), "evil\"\r\nX-Injected: 1\r\n.png", "image/png"}));
  EXPECT_FALSE(form.add({"bad", "x", std::nullopt, "text/plain\r\nX-Injected: 1"}));

  std::vector<std::int64_t> sent;
  bool progressOnMain = true;
  std::optional<HTTPResult> result;
  HTTPClient::shared().upload(
      HTTPRequest{server.url("/upload")}, form, DispatchQueue::main(),
      [&](std::int64_t done, std::int64_t) {
        sent.push_back(done);
        progressOnMain = progressOnMain && DispatchQueue::main().isCurrent();
      },
      DispatchQueue::main(), [&](HTTPResult r) { result = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, kRequestBound));
  ASSERT_TRUE(*result);
  RunLoop::main().runUntilIdle();

  CapturedRequest seen = server.requests().back();
  EXPECT_EQ(seen.method, "POST");
  ASSERT_EQ(seen.parts.size(), 2u);
  EXPECT_EQ(seen.parts[0].name, "variables");
  EXPECT_EQ(seen.parts[0].content, "{\"id\":1}");
  EXPECT_EQ(seen.parts[0].contentType, "application/json");
  EXPECT_EQ(seen.parts[1].name, "fi%22le");
  EXPECT_EQ(seen.parts[1].fileName, "evil%22%0D%0AX-Injected: 1%0D%0A.png");
  EXPECT_EQ(seen.parts[1].contentType, "image/png");
  EXPECT_EQ(seen.parts[1].content, std::string("\x89PNG\r\n\0data", 11));

  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), static_cast<std::int64_t>(form.body().size()));
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
  EXPECT_TRUE(progressOnMain);
}

TEST_F(HTTPClientTest, DownloadReplacesTheFileOnlyOnSuccess) {
  test::TempHome home;
  const std::string content(200000, 'x');
  server.answer("/file.bin", ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, content});
  auto destination = home.path() / "Documents" / "sub" / "file.bin";

  std::vector<std::int64_t> progress;
  HTTPResult ok = download(server.url("/file.bin"), destination, &progress);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->statusCode, 200);
  EXPECT_EQ(ok->body, "");
  EXPECT_EQ(readFile(destination), content);
  RunLoop::main().runUntilIdle();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), static_cast<std::int64_t>(content.size()));

  HTTPResult missing = download(server.url("/gone.bin"), destination);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->statusCode, 404);
  EXPECT_EQ(readFile(destination), content);

  // No temporary files are left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(destination.parent_path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"file.bin"});

  // A destination whose folder cannot exist (its parent is a file).
  EXPECT_EQ(errorCode(download(server.url("/file.bin"), destination / "inside")), URLErrorCode::cannotCreateFile);
}

TEST_F(HTTPClientTest, CancellingGivesCancelledAndKeepsNoPartialFile) {
  test::TempHome home;
  // Answered only past the bound (the server's end cuts the wait short).
  server.answer("/slow", ScriptedAnswer{200, {}, "late", kRequestBound});
  auto started = std::chrono::steady_clock::now();

  std::optional<HTTPResult> sent, downloaded;
  HTTPTask request = HTTPClient::shared().send(HTTPRequest{server.url("/slow")}, DispatchQueue::main(),
                                               [&](HTTPResult r) { sent = std::move(r); });
  auto destination = home.path() / "slow.bin";
  HTTPTask transfer = HTTPClient::shared().download(HTTPRequest{server.url("/slow")}, destination, DispatchQueue::main(),
                                                    nullptr, DispatchQueue::main(), [&](HTTPResult r) { downloaded = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount() == 2; }, kRequestBound));
  request.cancel();
  transfer.cancel();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return sent && downloaded; }, kRequestBound));
  EXPECT_EQ(errorCode(*sent), URLErrorCode::cancelled);
  EXPECT_EQ(errorCode(*downloaded), URLErrorCode::cancelled);
  EXPECT_EQ(sent->error().rawCode(), -999);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kRequestBound);
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST_F(HTTPClientTest, ADownloadRunningWhenTheProgramEndsLeavesNoPartialFile) {
  test::TempHome home;
  server.answer("/trickle", ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, std::string(1000, 'x'), 0ms, 50ms});
  const auto folder = home.path() / "Documents" / "at-exit";
  test::ScopedEnv url("HALVANE_TEST_URL", server.url("/trickle"));
  test::ScopedEnv destination("HALVANE_TEST_DESTINATION", (folder / "f.bin").string());
  EXPECT_EQ(test::runInChildProcess("download-at-exit"), 0);
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
}

// At launch, the partial files that downloads of a killed run left beside
// their destinations are removed, at any depth; nothing else is: not a file
// a person or the store named alike, not a folder or a link with such a
// name, nothing a link leads to, and not the partial file of a download
// under way. A download's partial file may be written by its owner alone,
// and not read, while it is written (an earlier version gave it no permission
// bits at all): no file of a person or of the store is so.
TEST_F(HTTPClientTest, LeftoverPartialFilesAreRemovedAndNothingElse) {
  test::TempHome home;
  // The folder is reached through a link, as the app's Documents or Library
  // may be: the app writes through it, and its clean-up goes there too.
  const auto root = home.path() / "Documents";
  std::filesystem::create_directories(home.path() / "documents-folder");
  std::filesystem::create_directory_symlink(home.path() / "documents-folder", root);
  const auto outside = home.path() / "outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "x.bin.download-Ab12Cd") << "outside";
  std::filesystem::permissions(outside / "x.bin.download-Ab12Cd", std::filesystem::perms::owner_write);
  // A partial file as a download marks it, and as an earlier version did.
  enum class Kind { partial, earlierPartial, file, folder, linkToFile, linkToFolder };
  struct Entry {
    std::string path;
    Kind kind;
    bool removed;
  };
  const std::vector<Entry> entries = {
      {"f.bin.download-Ab12Cd", Kind::partial, true},
      {"covers/a/abc.html.download-XXXXXX", Kind::partial, true},
      {"covers/b/abc.html.download-XXXXXX", Kind::earlierPartial, true},
      {"covers/a/abc.html", Kind::file, false},
      {"notes/minutes.download-backup", Kind::file, false},
      {"Setup.download-v2beta", Kind::file, false},
      {"f.bin.download-Ab12C", Kind::partial, false},
      {"f.bin.download-Ab12Cd7", Kind::partial, false},
      {"f.bin.download-Ab1-Cd", Kind::partial, false},
      {"f.bin.download-Ab12Cd.txt", Kind::partial, false},
      {".download-Ab12Cd", Kind::partial, false},
      {"d.download-Ab12Cd", Kind::folder, false},
      {"l.download-Ab12Cd", Kind::linkToFile, false},
      {"out", Kind::linkToFolder, false},
  };
  for (const auto& entry : entries) {
    const auto path = root / entry.path;
    std::filesystem::create_directories(path.parent_path());
    switch (entry.kind) {
      case Kind::partial:
      case Kind::earlierPartial:
      case Kind::file:
        std::ofstream(path) << "partial";
        if (entry.kind == Kind::partial) std::filesystem::permissions(path, std::filesystem::perms::owner_write);
        if (entry.kind == Kind::earlierPartial) std::filesystem::permissions(path, std::filesystem::perms::none);
        break;
      case Kind::folder: std::filesystem::create_directories(path); break;
      case Kind::linkToFile: std::filesystem::create_symlink(outside / "x.bin.download-Ab12Cd", path); break;
      case Kind::linkToFolder: std::filesystem::create_directory_symlink(outside, path); break;
    }
  }
  // A download under way, as another program on the same home would have.
  server.answer("/trickle", ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "running", 0ms, 50ms});
  std::optional<HTTPResult> running;
  bool received = false;
  HTTPClient::shared().download(
      HTTPRequest{server.url("/trickle")}, root / "running.bin", DispatchQueue::main(),
      [&](std::int64_t done, std::int64_t) { received = received || done > 0; }, DispatchQueue::main(),
      [&](HTTPResult r) { running = std::move(r); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return received; }, kRequestBound));
  // Its partial file carries the mark the clean-up goes by.
  const auto names = namesIn(root);
  const auto partial = std::ranges::find_if(names, [](const std::string& name) { return name.starts_with("running.bin.download-"); });
  ASSERT_NE(partial, names.end());
  EXPECT_EQ(std::filesystem::status(root / *partial).permissions(), std::filesystem::perms::owner_write);

  removePartialDownloads(root);

  for (const auto& entry : entries) {
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(root / entry.path)), !entry.removed) << entry.path;
  }
  EXPECT_TRUE(std::filesystem::exists(outside / "x.bin.download-Ab12Cd"));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return running.has_value(); }, kRequestBound));
  ASSERT_TRUE(*running) << running->error().message;
  EXPECT_EQ(readFile(root / "running.bin"), "running");
  // The placed file no longer carries the mark.
  EXPECT_EQ(std::filesystem::status(root / "running.bin").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The clean-up works for the files' owner, run as an ordinary user (root,
// whom the tests may run as, opens any file): it removes what a killed
// download left and a partial file an earlier version marked (no permission
// bits at all), and keeps the partial file of its own download under way.
TEST_F(HTTPClientTest, LeftoverPartialFilesAreRemovedByTheirOwner) {
  test::TempHome home;
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(home.path().c_str(), kNobody, kNobody), 0);
  }
  struct stat owner{};
  ASSERT_EQ(::stat(home.path().c_str(), &owner), 0);
  const auto folder = home.path() / "Documents";
  const std::string content(100, 'x');
  server.answer("/trickle", ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, content, 0ms, 10ms});
  test::ScopedEnv url("HALVANE_TEST_URL", server.url("/trickle"));
  {
    test::ScopedEnv destination("HALVANE_TEST_DESTINATION", (folder / "killed.bin").string());
    EXPECT_EQ(test::runInChildProcess("killed-download"), -1);  // killed
  }
  const auto left = namesIn(folder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.front().starts_with("killed.bin.download-")) << left.front();
  const auto earlier = folder / "earlier.bin.download-Ab12Cd";
  std::ofstream(earlier) << "partial";
  std::filesystem::permissions(earlier, std::filesystem::perms::none);
  ASSERT_EQ(::chown(earlier.c_str(), owner.st_uid, owner.st_gid), 0);

  test::ScopedEnv destination("HALVANE_TEST_DESTINATION", (folder / "running.bin").string());
  EXPECT_EQ(test::runInChildProcess("clean-up-as-owner"), 0);
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"running.bin"});
  EXPECT_EQ(readFile(folder / "running.bin"), content);
}

// A finished file goes to the disk before it is placed: a failure that only
// the flush reports (a network file system, a quota) fails the download,
// keeps the file already there and leaves no partial file.
TEST_F(HTTPClientTest, AFileTheDiskDoesNotTakeIsNotPlaced) {
  test::TempHome home;
  server.answer("/file.bin", ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "new"});
  const auto folder = home.path() / "Documents";
  std::filesystem::create_directories(folder);
  const auto destination = folder / "file.bin";
  std::ofstream(destination) << "kept";
  setDownloadSyncFailureForTesting(destination, EIO);
  const HTTPResult failed = download(server.url("/file.bin"), destination);
  setDownloadSyncFailureForTesting(std::nullopt);
  EXPECT_EQ(errorCode(failed), URLErrorCode::cannotWriteToFile);
  EXPECT_EQ(readFile(destination), "kept");
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"file.bin"});

  const HTTPResult stored = download(server.url("/file.bin"), destination);
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(readFile(destination), "new");

  // Placed, the file's name goes to the disk too (its folder is synced): a
  // folder that cannot be is logged, the file placed all the same.
  server.answer("/file.bin", ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "newer"});
  std::vector<std::string> logged;
  SystemLog::setCapture([&](LogPriority, std::string_view line) { logged.emplace_back(line); });
  setFolderSyncFailureForTesting(folder, EIO);
  const HTTPResult placed = download(server.url("/file.bin"), destination);
  setFolderSyncFailureForTesting(std::nullopt);
  SystemLog::setCapture(nullptr);
  ASSERT_TRUE(placed) << placed.error().message;
  EXPECT_EQ(readFile(destination), "newer");
  EXPECT_TRUE(std::ranges::any_of(logged, [&](const std::string& line) {
    return line.find("cannot sync folder " + folder.string()) != std::string::npos;
  }));
}

// A download stores a file: what stands at its destination and is neither a
// file nor a link (a folder, a FIFO, a device) is refused before anything is
// fetched, and so are a path that names a folder and no destination at all.
// A link in its place is replaced, never followed, dangling or not.
TEST_F(HTTPClientTest, OnlyAFileOrALinkIsReplacedByADownload) {
  namespace fs = std::filesystem;
  test::TempHome home;
  server.answer("/file.bin", ScriptedAnswer{200, {{"Content-Type", "application/octet-stream"}}, "new"});
  const auto folder = home.path() / "Documents";
  fs::create_directories(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  // A device like /dev/null, where the tests may make one.
  const bool device = ::mknod((folder / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  std::ofstream(home.path() / "target") << "target";
  fs::create_symlink(home.path() / "target", folder / "link");
  fs::create_symlink(home.path() / "missing", folder / "dangling");
  std::ofstream(folder / "file") << "old";
  struct Case {
    fs::path destination;
    bool stored;
  };
  // A path whose last part names a folder ("new/", "a/.", "b/..") is no
  // file's either, whether or not the folder is there.
  std::vector<Case> cases = {{folder / "folder", false}, {folder / "fifo", false},  {"", false},
                             {folder / "new/", false},   {folder / "a" / ".", false}, {folder / "b" / "..", false},
                             {folder / "link", true},    {folder / "dangling", true}, {folder / "file", true}};
  if (device) cases.push_back({folder / "device", false});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination.string());
    const auto requests = server.requestCount();
    const auto before = fs::symlink_status(c.destination).type();
    const HTTPResult result = download(server.url("/file.bin"), c.destination);
    if (c.stored) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(fs::symlink_status(c.destination).type(), fs::file_type::regular);
      EXPECT_EQ(readFile(c.destination), "new");
    } else {
      EXPECT_EQ(errorCode(result), URLErrorCode::cannotCreateFile);
      EXPECT_EQ(server.requestCount(), requests);
      EXPECT_EQ(fs::symlink_status(c.destination).type(), before);
    }
  }
  EXPECT_EQ(readFile(home.path() / "target"), "target");
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.path() / "missing")));
  std::vector<std::string> expected = {"dangling", "fifo", "file", "folder", "link"};
  if (device) expected.insert(expected.begin() + 1, "device");
  EXPECT_EQ(namesIn(folder), expected);
}

// Only a whole answer is taken, held in memory or stored; an old file at the
// destination stays otherwise. Refused: a length past any count, two lengths
// that disagree, a body short of its length, a compressed body whose stream
// never reaches its end (its length matching what came, or none and the
// connection closed) or never begins (the connection closed right after the
// header), and a part (206) of an answer no range was asked for. A length
// given twice alike is one length, an answer without one ends with its
// connection, and a whole compressed body is taken decoded (deflate also
// bare, as some servers send it; gzip as every member of the series; a
// transfer coding besides chunked as a content coding is). An empty body is
// whole where its length says so, or where no body is due (below).
TEST_F(HTTPClientTest, OnlyAWholeAnswerIsTaken) {
  test::TempHome home;
  std::string text;
  for (int line = 0; text.size() < 100000; ++line) text += "line " + std::to_string(line) + " of the answer\n";
  const std::string gzip = gzipped(text), deflate = deflated(text);
  const std::string octets = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
  const std::string gzipHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n";
  const std::string deflateHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: deflate\r\n";
  const auto length = [](const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n"; };
  struct Case {
    std::string name;
    std::string head;  // the status line and header lines
    std::string body;
    std::optional<std::string> taken;  // none when refused
    URLErrorCode refusal = URLErrorCode::networkConnectionLost;
  };
  const std::string cutGzip = gzip.substr(0, gzip.size() / 2), thirdOfGzip = gzip.substr(0, gzip.size() / 3);
  const std::string cutDeflate = deflate.substr(0, deflate.size() / 2);
  const std::string members = gzipped("first member\n") + gzip, cutMembers = gzipped("first member\n") + cutGzip;
  const auto chunked = [](const std::string& body) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 4000) {
      const std::string piece = body.substr(at, 4000);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  const Case cases[] = {
      {"a length past any count", octets + "Content-Length: 99999999999999999999\r\n", "ab", std::nullopt},
      {"two lengths", octets + "Content-Length: 2\r\nContent-Length: 5\r\n", "abcde", std::nullopt},
      {"a body short of its length", octets + "Content-Length: 5\r\n", "ab", std::nullopt},
      {"a length given twice alike", octets + "Content-Length: 2\r\nContent-Length: 2\r\n", "ab", "ab"},
      {"no length", octets, "ab", "ab"},
      {"a whole gzip body", gzipHead + length(gzip), gzip, text},
      {"a whole deflate body", deflateHead + length(deflate), deflate, text},
      {"a whole bare deflate body", deflateHead, deflated(text, true), text},
      {"a gzip body cut in half, its length matching", gzipHead + length(cutGzip), cutGzip, std::nullopt},
      {"a gzip body without a length closed at a third", gzipHead, thirdOfGzip, std::nullopt},
      {"a deflate body cut in half, its length matching", deflateHead + length(cutDeflate), cutDeflate, std::nullopt},
      {"two gzip members", gzipHead + length(members), members, "first member\n" + text},
      {"two gzip members, the second cut in half", gzipHead + length(cutMembers), cutMembers, std::nullopt},
      {"a gzip body that never began, without a length", gzipHead, "", std::nullopt},
      {"a deflate body that never began, without a length", deflateHead, "", std::nullopt},
      {"an empty gzip body its length says is empty", gzipHead + "Content-Length: 0\r\n", "", ""},
      {"an empty body without a coding or a length", octets, "", ""},
      {"a gzip transfer coding, chunked",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: gzip, chunked\r\n", chunked(gzip), text},
      {"a gzip transfer coding over a deflate content coding",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: deflate\r\nTransfer-Encoding: gzip, chunked\r\n",
       chunked(gzipped(deflate)), text},
      {"a gzip transfer coding cut in half",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: gzip, chunked\r\n", chunked(cutGzip),
       std::nullopt},
      {"a part no range was asked for",
       "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes 0-4/100\r\n"
       "Content-Length: 5\r\n",
       "01234", std::nullopt, URLErrorCode::badServerResponse},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    RawAnswerServer raw(c.head + "Connection: close\r\n\r\n" + c.body);
    const HTTPResult held = send(HTTPRequest{raw.url("/file")});
    const auto folder = home.path() / "Documents" / std::to_string(i);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "f.bin") << "kept";
    const HTTPResult stored = download(raw.url("/file"), folder / "f.bin");
    if (c.taken) {
      ASSERT_TRUE(held) << held.error().message;
      EXPECT_EQ(held->body, *c.taken);
      ASSERT_TRUE(stored) << stored.error().message;
      EXPECT_EQ(readFile(folder / "f.bin"), *c.taken);
    } else {
      EXPECT_EQ(errorCode(held), c.refusal);
      EXPECT_EQ(errorCode(stored), c.refusal);
      EXPECT_EQ(readFile(folder / "f.bin"), "kept");
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"f.bin"});
  }
  // Where no body is due, none is whole, whatever coding the header names.
  const struct {
    const char* name;
    std::string method;
    std::string head;
  } bodiless[] = {
      {"no content (204)", "GET", "HTTP/1.1 204 No Content\r\nContent-Encoding: gzip\r\n"},
      {"not modified (304)", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Encoding: gzip\r\n"},
      {"the answer to a HEAD", "HEAD", gzipHead + length(gzip)},
  };
  for (const auto& c : bodiless) {
    SCOPED_TRACE(c.name);
    RawAnswerServer raw(c.head + "Connection: close\r\n\r\n");
    const HTTPResult held = send(HTTPRequest{raw.url("/file"), c.method});
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_EQ(held->body, "");
  }
}

TEST_F(HTTPClientTest, NoDataWithinTheTimeoutGivesTimedOut) {
  server.answer("/slow", ScriptedAnswer{200, {}, "late", kRequestBound});
  HTTPRequest request{server.url("/slow")};
  request.timeout = 200ms;
  auto started = std::chrono::steady_clock::now();
  HTTPResult result = send(request);
  EXPECT_EQ(errorCode(result), URLErrorCode::timedOut);
  EXPECT_EQ(result.error().rawCode(), -1001);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kRequestBound);
}

TEST_F(HTTPClientTest, RefusedConnectionGivesCannotConnect) {
  std::string url;
  {
    TestServer closed;
    url = closed.url("/");
  }
  HTTPResult result = send(HTTPRequest{url});
  EXPECT_EQ(errorCode(result), URLErrorCode::cannotConnectToHost);
  EXPECT_EQ(result.error().rawCode(), -1004);
}

TEST_F(HTTPClientTest, UntrustedCertificateIsRefused) {
  TestServer secure(TestServer::Transport::selfSignedHttps);
  secure.answer("/secret", ScriptedAnswer(200, {}, "should not be read"));
  HTTPResult result = send(HTTPRequest(secure.url("/secret")));
  EXPECT_EQ(errorCode(result), URLErrorCode::serverCertificateUntrusted);
  EXPECT_EQ(result.error().rawCode(), -1202);
  EXPECT_EQ(secure.requestCount(), 0u);
}

TEST_F(HTTPClientTest, OnlyHttpAndHttpsAreFetchedEvenThroughRedirects) {
  struct Case {
    std::string url;
    URLErrorCode code;
  };
  for (const auto& [url, code] : std::vector<Case>{{"file:///etc/passwd", URLErrorCode::unsupportedURL},
                                                   {"ftp://127.0.0.1/x", URLErrorCode::unsupportedURL},
                                                   {"gopher://127.0.0.1/x", URLErrorCode::unsupportedURL},
                                                   {"not a url", URLErrorCode::badURL},
                                                   {"", URLErrorCode::badURL}})
    EXPECT_EQ(errorCode(send(HTTPRequest{url})), code) << url;

  server.answer("/to-file", ScriptedAnswer{302, {{"Location", "file:///etc/passwd"}}, ""});
  EXPECT_EQ(errorCode(send(HTTPRequest{server.url("/to-file")})), URLErrorCode::unsupportedURL);

  server.answer("/old", ScriptedAnswer{301, {{"Location", "/new"}}, ""});
  server.answer("/new", ScriptedAnswer{200, {{"X-Final", "1"}}, "moved"});
  HTTPResult moved = send(HTTPRequest{server.url("/old")});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->body, "moved");
  EXPECT_EQ(moved->url, server.url("/new"));
  EXPECT_EQ(moved->headers.value("X-Final"), "1");
  EXPECT_FALSE(moved->headers.value("Location"));
}

TEST_F(HTTPClientTest, HeaderFieldsWithLineBreaksAreRefusedUnsent) {
  HTTPRequest request{server.url("/thing")};
  request.headers.set("Authorization", "Bearer x\r\nX-Injected: 1");
  EXPECT_EQ(errorCode(send(request)), URLErrorCode::badURL);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HTTPClientTest, CompletionRunsOnTheNamedQueue) {
  DispatchQueue queue("test.http.completion");
  std::atomic<bool> done = false, onQueue = false;
  HTTPClient::shared().send(HTTPRequest{server.url("/x")}, queue, [&](HTTPResult) {
    onQueue = queue.isCurrent();
    done = true;
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, kRequestBound));
  EXPECT_TRUE(onQueue);
}

// What a request's completion and progress handler hold (a screen's views)
// is released on the queues they were given, whatever ends the request: an
// answer, a cancel, a failure on the worker, a refusal before sending.
TEST_F(HTTPClientTest, WhatTheCallbacksHoldIsReleasedOnTheirQueues) {
  test::TempHome home;
  server.answer("/slow", ScriptedAnswer{200, {}, "late", kRequestBound});
  enum class Kind { send, download, upload };
  struct Case {
    const char* name;
    Kind kind;
    std::string url;
    bool cancel = false;
  };
  const Case cases[] = {
      {"answered", Kind::send, server.url("/x")},
      {"download cancelled", Kind::download, server.url("/slow"), true},
      {"upload refused by the peer", Kind::upload, "http://127.0.0.1:1/"},
      {"refused before sending", Kind::send, "ftp://127.0.0.1/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ReleaseProbe forCompletion, forProgress;
    const auto completionRecord = forCompletion.record(), progressRecord = forProgress.record();
    bool done = false;
    std::int64_t reports = 0;
    HTTPCompletion completion = [&done, probe = std::move(forCompletion)](HTTPResult) { done = true; };
    ProgressHandler progress = [&reports, probe = std::move(forProgress)](std::int64_t, std::int64_t) { ++reports; };
    const auto main = DispatchQueue::main();
    HTTPTask task;
    switch (c.kind) {
      case Kind::send: task = HTTPClient::shared().send(HTTPRequest{c.url}, main, std::move(progress), main, std::move(completion)); break;
      case Kind::download:
        task = HTTPClient::shared().download(HTTPRequest{c.url}, home.path() / "file", main, std::move(progress), main, std::move(completion));
        break;
      case Kind::upload: {
        MultipartForm form;
        ASSERT_TRUE(form.add({"part", "bytes", "part.bin", std::nullopt}));
        task = HTTPClient::shared().upload(HTTPRequest{c.url}, form, main, std::move(progress), main, std::move(completion));
        break;
      }
    }
    if (c.cancel) {
      // Its progress handler has run on the main queue before the worker lets the transfer go.
      ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports > 0; }, kRequestBound));
      task.cancel();
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, kRequestBound));
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
      return completionRecord->released == completionRecord->copies + 1 && progressRecord->released == progressRecord->copies + 1;
    }, kRequestBound));
    EXPECT_EQ(completionRecord->copies, 0);
    EXPECT_EQ(completionRecord->releasedOffMain, 0);
    EXPECT_EQ(progressRecord->releasedOffMain, 0);
  }
}

}  // namespace
}  // namespace platform
