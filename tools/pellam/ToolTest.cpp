/*
 * Tests the pellam and dossel tools end to end by running their binaries through a shell. Each
 * test gets a fresh temporary HALVANE_HOME, seeds the keychain and settings there through signIn,
 * and then checks the exit status and merged output, the raw bytes of the queue's database files,
 * and the requests a loopback Collector records. Events are first posted to a port nothing listens
 * on, so they stay stored; a Collector is then started on that same port before the replay.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "events/Keychain.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/LockHeldElsewhere.h"

namespace {

using nlohmann::json;

// A port nothing listens on (free when asked).
int unusedPort() {
  // Binding with the zero-initialized port 0 lets the system pick a free loopback port, and
  // getsockname reads it back. The socket is closed before returning, so the port is free but not
  // held for the caller.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The collector on loopback: answers every POST 200 and records it.
class Collector {
 public:
  // A copy of each request, so the tests can read the requests after the server threads that
  // handled them are gone.
  struct Received {
    std::string method, path, body;
    httplib::Headers headers;
  };

  explicit Collector(int port) {
    // Matches every path and answers 200, so any event the tool sends counts as delivered; the
    // list is guarded because handlers run on the server's threads.
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      received_.push_back({request.method, request.path, request.body, request.headers});
      response.status = 200;
    });
    // listen blocks, so it runs on its own thread; the wait below keeps a tool from being started
    // before the server accepts connections.
    thread_ = std::thread([this, port] { server_.listen("127.0.0.1", port); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // stop makes the blocking listen return, which lets join finish.
  ~Collector() {
    server_.stop();
    thread_.join();
  }

  // Returns a copy under the lock, so a test can read it while requests may still arrive.
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Received> received_;
};

struct Run {
  int status;
  std::string output;
};

// Runs a tool (PELLAM_TOOL or DOSSEL_TOOL) with its stderr in the output.
Run tool(const std::string& program, const std::string& arguments) {
  // Redirecting stderr into the pipe puts the tools' one-line errors in the output the tests
  // search.
  const std::string command = program + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A tool that did not exit normally, for example one killed by a signal, gives -1, which matches
  // none of the expected statuses 0, 1 or 2.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

Run pellam(const std::string& arguments) { return tool(PELLAM_TOOL, arguments); }

class PellamToolTest : public ::testing::Test {
 protected:
  PellamToolTest() {
    // mkdtemp fills in the XXXXXX in place in pattern's buffer and returns it, so each test has
    // its own home.
    std::string pattern = (std::filesystem::temp_directory_path() / "pellam-tool-XXXXXX").string();
    home = ::mkdtemp(pattern.data());
    ::setenv("HALVANE_HOME", home.c_str(), 1);  // the tool inherits it
  }
  ~PellamToolTest() override {
    // The error_code overload keeps cleanup in the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  // Every byte the queue's database holds, journal files included.
  std::string databaseBytes() const {
    std::string bytes;
    for (const auto& entry : std::filesystem::directory_iterator(home / "Documents")) {
      // The name prefix takes the database itself and every file whose name starts with it.
      if (!entry.path().filename().string().starts_with("DosselDatabase.sqlite")) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(file), {});
    }
    return bytes;
  }

  // One session throughout: its token renewed, its mark kept, the person of
  // the settings carrying it.
  static void signIn(std::string_view token, std::string_view personMark = "session-1") {
    ASSERT_TRUE(pellam::standardKeychain().set(pellam::kAccessTokenKey, token,
                                               platform::Accessibility::afterFirstUnlock));
    // The keychain's mark is always "session-1" whatever personMark is; only the settings' person
    // gets personMark. Passing another value therefore makes the two stores disagree.
    ASSERT_TRUE(pellam::standardKeychain().set(pellam::kSessionMarkKey, "session-1",
                                               platform::Accessibility::afterFirstUnlock));
    // This is the standard settings file of the main bundle under the sandbox library, with a
    // fixed identifier when the bundle has none, so the child tool reads the same file.
    const auto file = platform::Sandbox::library() / "Preferences" /
                      platform::UserDefaults::standardFileName(
                          platform::Bundle::main()->bundleIdentifier().value_or("com.halvane.app"));
    std::filesystem::create_directories(file.parent_path());
    platform::UserDefaults settings(file);
    settings.setString("PXData_session", personMark);
    // Writing the file out here lets the tool, a separate process, see the person.
    ASSERT_TRUE(settings.synchronize());
  }

  std::filesystem::path home;
};

TEST_F(PellamToolTest, StoresWhileTheCollectorIsDownAndDeliversOnReplay) {
  const int port = unusedPort();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/event-collector/v1";
  signIn("token-when-posted");

  // Nothing listens on the port yet, so the post fails and the event stays stored ("waiting: 1").
  const auto posted = pellam("post-vxcode 4abcdefgh --base " + base);
  ASSERT_EQ(posted.status, 0) << posted.output;
  EXPECT_NE(posted.output.find("waiting: 1"), std::string::npos) << posted.output;
  const std::string stored = databaseBytes();
  ASSERT_NE(stored.find("4abcdefgh"), std::string::npos) << "the event is in the database";
  // The stored bytes hold neither an Authorization header nor the token, so the bearer can only be
  // added when the event is sent.
  EXPECT_EQ(stored.find("Authorization"), std::string::npos);
  EXPECT_EQ(stored.find("token-when-posted"), std::string::npos);

  // Renewing the token before the replay shows the bearer sent is the one current at replay time,
  // not the one from posting.
  signIn("token-when-sent");
  Collector collector(port);
  const auto replayed = pellam("replay --base " + base);
  ASSERT_EQ(replayed.status, 0) << replayed.output;
  EXPECT_NE(replayed.output.find("waiting: 0"), std::string::npos) << replayed.output;

  const auto received = collector.received();
  ASSERT_EQ(received.size(), 1u);
  const auto& request = received.front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/event-collector/v1/event");
  auto header = [&](const std::string& name) {
    return request.headers.count(name) ? request.headers.find(name)->second : std::string("(none)");
  };
  EXPECT_EQ(header("Content-Type"), "application/json");
  EXPECT_EQ(header("Authorization"), "Bearer token-when-sent");
  EXPECT_EQ(header("X-Attempt-Count"), "2") << "one failed attempt while the collector was down";
  EXPECT_NE(header("Date"), "(none)");

  const json body = json::parse(request.body);
  std::set<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.insert(key);
  // The exact key set: any field added to or dropped from the event fails the test.
  EXPECT_EQ(keys, (std::set<std::string>{"id", "@type", "timestamp", "moduleName", "moduleVersionName",
                                         "moduleVersionCode", "moduleInstallId", "deviceId", "deviceManufacturer",
                                         "deviceModel", "osName", "osVersion", "networkType", "vxcode"}));
  EXPECT_EQ(body["@type"], "VxcodeScannedEvent");
  EXPECT_EQ(body["vxcode"], "4abcdefgh");
}

// The keychain holds a session the settings' person does not carry (another
// program changed one of them): nobody is signed in for the run, and the
// event goes without a bearer.
TEST_F(PellamToolTest, AnEventMadeWhileTheHomePairsNoSessionGoesWithoutABearer) {
  const int port = unusedPort();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/event-collector/v1";
  // The settings' person is "another-session" while the keychain's mark is "session-1", so the
  // home pairs no session.
  signIn("token-a", "another-session");
  Collector collector(port);
  const auto posted = pellam("post-vxcode 4abcdefgh --base " + base);
  ASSERT_EQ(posted.status, 0) << posted.output;
  const auto received = collector.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.front().headers.count("Authorization"), 0u);
}

TEST_F(PellamToolTest, RefusesWhatItCannotPost) {
  for (const char* arguments : {"", "post-vxcode 4abcdefgh", "post-vxcode 4abcdefgh --url http://127.0.0.1:1/x",
                                "replay now", "upload"}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(pellam(arguments).status, 2);
  }
  // This base gets past the usage checks but fails the URL check, giving status 1 rather than 2.
  const auto notHttp = pellam("post-vxcode 4abcdefgh --base file:///etc/passwd");
  EXPECT_EQ(notHttp.status, 1);
  EXPECT_NE(notHttp.output.find("not an http or https URL"), std::string::npos) << notHttp.output;

  // A code the event cannot carry (not UTF-8): nothing is stored or sent,
  // and the tool says so.
  const int port = unusedPort();
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/event-collector/v1";
  // The shell's printf appends a byte that is not valid UTF-8, so the code cannot go into an
  // event.
  const auto notText = pellam("post-vxcode \"$(printf '4abc\\377')\" --base " + base);
  EXPECT_EQ(notText.status, 1) << notText.output;
  EXPECT_NE(notText.output.find("the event was not stored: "), std::string::npos) << notText.output;
  EXPECT_EQ(notText.output.find("posted"), std::string::npos) << notText.output;
  EXPECT_EQ(databaseBytes().find("4abc"), std::string::npos);
}

// The collector's stored events go by its rule whichever tool replays them:
// only once the home's session is decided, under the session's lock, and
// never with the mark they were stored with. The bearer goes to the
// production collector alone, so an event stored for another host goes
// without it even while its session is the one signed in.
TEST_F(PellamToolTest, EitherToolReplaysStoredEventsByTheCollectorsRule) {
  // Documents is removed on each pass, so each tool starts from an empty database holding only the
  // event posted here.
  for (const std::string program : {PELLAM_TOOL, DOSSEL_TOOL}) {
    SCOPED_TRACE(program);
    std::filesystem::remove_all(home / "Documents");
    const int port = unusedPort();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/event-collector/v1";
    signIn("token-1");
    const auto posted = pellam("post-vxcode 4abcdefgh --base " + base);
    ASSERT_EQ(posted.status, 0) << posted.output;
    ASSERT_NE(posted.output.find("waiting: 1"), std::string::npos) << posted.output;
    ASSERT_NE(databaseBytes().find("session-1"), std::string::npos) << "the event keeps its session's mark";

    Collector collector(port);
    {
      // With the session's lock held by another holder, deciding the home session fails. The tool
      // must exit 1 after one line of output and send nothing.
      platform::test::LockHeldElsewhere other(home / "Library" / "session.lock");
      ASSERT_TRUE(other.held());
      const auto refused = tool(program, "replay");
      EXPECT_EQ(refused.status, 1) << refused.output;
      EXPECT_NE(refused.output.find(": the session's lock could not be had: "), std::string::npos) << refused.output;
      EXPECT_EQ(std::ranges::count(refused.output, '\n'), 1) << refused.output;
    }
    EXPECT_TRUE(collector.received().empty());

    const auto replayed = tool(program, "replay");
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("waiting: 0"), std::string::npos) << replayed.output;
    const auto received = collector.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(json::parse(received.front().body)["vxcode"], "4abcdefgh");
    // The event went to loopback, not the production collector, so no bearer is added even though
    // its session is signed in; the stored mark is not sent either.
    EXPECT_EQ(received.front().headers.count("X-Pellam-Session"), 0u);
    EXPECT_EQ(received.front().headers.count("Authorization"), 0u);
  }
}

}  // namespace
