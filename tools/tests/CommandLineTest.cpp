// The tools as a new user runs them: each asks for help the same way, says
// what is wrong with a bad command line in one line, refuses files that are
// not pictures within the limits at once, with one clear line, and says so
// when it did not do what it is for.

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/CodePictures.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "platform/net/ServiceRequestBounds.h"
#include "platform/testing/TestServer.h"
#include "services/common/tests/LoopbackPlatform.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::map<std::string, std::string> kTools = {TOOL_PATHS};

struct Run {
  int status = -1;  // exit status; -1 when killed at the time-out
  std::string out;
  std::string err;
  long peakKiB = 0;  // the tool's peak resident memory
};

// Runs the tool with the arguments and the environment changes (a variable
// without a value is removed), killing it after the time-out. `started`, when
// given, is told the tool's process as soon as it runs. With `output` the
// tool's standard output goes to that file instead.
Run run(const std::string& tool, const std::vector<std::string>& arguments,
        const std::map<std::string, std::optional<std::string>>& environment = {},
        std::chrono::seconds timeout = 20s, const std::function<void(pid_t)>& started = nullptr,
        const char* output = nullptr) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (!environment.contains(text.substr(0, text.find('=')))) env.push_back(text);
  }
  for (const auto& [name, value] : environment)
    if (value) env.push_back(name + "=" + *value);
  std::vector<char*> envp, argv{const_cast<char*>(kTools.at(tool).c_str())};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Run result;
  if (spawned != 0) return result;
  if (started) started(pid);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[] = {&result.out, &result.err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (::poll(fds, 2, killed ? 1000 : static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  result.peakKiB = usage.ru_maxrss;
  result.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

// The last line of the text, without its line end.
std::string lastLine(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  const auto at = text.rfind('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

// Every file under the folder (none when there is no folder) with its bytes.
std::map<fs::path, std::string> filesUnder(const fs::path& folder) {
  std::map<fs::path, std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (!entry->is_regular_file()) continue;
    std::ifstream file(entry->path(), std::ios::binary);
    files[entry->path()] = std::string(std::istreambuf_iterator<char>(file), {});
  }
  return files;
}

class ToolCommandLine : public testing::Test {
 protected:
  ToolCommandLine() {
    std::string pattern = (fs::temp_directory_path() / "tools-cli-XXXXXX").string();
    work = ::mkdtemp(pattern.data());
    ::setenv("HALVANE_HOME", (work / "home").c_str(), 1);
  }
  ~ToolCommandLine() override {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  fs::path work;
};

TEST_F(ToolCommandLine, EveryToolAnswersHelpAndABadOptionAlike) {
  for (const auto& [tool, path] : kTools) {
    SCOPED_TRACE(tool);
    const auto help = run(tool, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: " + tool)) << help.out;
    EXPECT_EQ(help.err, "");

    const auto bad = run(tool, {"--no-such-option"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_TRUE(bad.err.starts_with(tool + ": ")) << bad.err;
    EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.err.ends_with("\ntry " + tool + " --help\n")) << bad.err;
    EXPECT_EQ(lines(bad.err), 2u) << bad.err;
  }
}

// Command lines a new user tried: each gets its status and one line naming
// the problem (usage errors add the hint).
TEST_F(ToolCommandLine, BadCommandLinesNameTheirProblem) {
  fs::create_directory(work / "folder");
  struct Case {
    std::string tool;
    std::vector<std::string> arguments;
    int status;
    std::string error;  // the first line of stderr
  };
  const std::string folder = (work / "folder").string();
  // The start of a program, as a file that is not text.
  const std::string binary = (work / "program.bin").string();
  platform::test::writeFile(binary, std::string("\x7f" "ELF\x02\x01\x01\x00\x00\x00\xff\xfe", 12));
  const std::string fifo = (work / "input.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string query = (work / "query.graphql").string();
  platform::test::writeFile(query, "{ installation { id } }");
  std::string deepVariables;  // {"a": ... 10,000 levels ... 1}
  for (int level = 0; level < 10'000; ++level) deepVariables += R"({"a":)";
  deepVariables += "1" + std::string(10'000, '}');
  // A cover file with all its texts, and more nested deeper than any cover is.
  const std::string deepCover = (work / "deep-cover.json").string();
  platform::test::writeFile(deepCover, R"({"templateHTML": "", "jsonDesign": "{}", "jsonBindings": "{}", "jsonSources": "{}", )"
                                       R"("more": )" + deepVariables + "}");
  const std::vector<std::string> graphql = {"graphql", "--base", "http://127.0.0.1:9/", "--service", "vop", "--document"};
  const auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // A drawing whose numbers are all in range; the case's option comes last.
  const std::vector<std::string> render = {"--code", "4abcdefgh", "--size", "64x48", "--centre", "32,24",
                                           "--radius", "20", "-o", (work / "out.png").string()};
  const Case cases[] = {
      {"still-scan", {}, 2, "still-scan: no photo given"},
      {"metadata-scan", {"--types", "qr,code11", "x.png"}, 2, "metadata-scan: unknown kind code11"},
      {"metadata-scan", {"--types"}, 2, "metadata-scan: --types takes a list of kinds"},
      {"quorb-scan", {"--size", "0x0"}, 2, "quorb-scan: bad size 0x0 for --size (WxH, from 16x16 to 32768x32768)"},
      {"quorb-scan", {"--max-state", "7", "x.png"}, 2, "quorb-scan: --max-state takes a state from 0 to 6"},
      {"quorb-render", {"garbage.png"}, 2,
       "quorb-render: unexpected argument garbage.png (the code goes alone or after --code, the output after -o)"},
      {"scanner-replay", {"--view", "0x1", "a.png"}, 2,
       "scanner-replay: bad view size 0x1 (WxH, each above 0 and at most 10000 points)"},
      {"scanner-replay", {"--view", "375x1e300", "a.png"}, 2,
       "scanner-replay: bad view size 375x1e300 (WxH, each above 0 and at most 10000 points)"},
      {"scanner-replay", {folder}, 1, "scanner-replay: " + folder + ": cannot open"},
      {"cover-trace", {folder}, 1, "cover-trace: " + folder + ": cannot open"},
      {"cover-trace", {binary}, 1, "cover-trace: " + binary + ": not a text file"},
      {"cover-trace", {"--machine", "square", "frames"}, 2, "cover-trace: unknown machine square (mono, multi or splash)"},
      {"cover-trace", {"--cover", deepCover, "frames"}, 1, "cover-trace: " + deepCover + ": nested deeper than 512 levels"},
      {"dossel", {"store", "http://127.0.0.1:9/x", "{not json"}, 2, "dossel: the body is not JSON"},
      {"dossel", {"count", "now"}, 2, "dossel: count takes nothing more"},
      {"pellam", {"replay", "now"}, 2, "pellam: replay takes only --base URL"},
      // plexa reads the files it is given only when they are regular files
      // (they used to abort, or be read without end), and refuses arguments
      // nested deeper than it walks.
      {"plexa", with(graphql, {folder}), 1, "plexa: cannot read " + folder + ": not a regular file"},
      {"plexa", with(graphql, {fifo}), 1, "plexa: cannot read " + fifo + ": not a regular file"},
      {"plexa", with(graphql, {"/dev/zero"}), 1, "plexa: cannot read /dev/zero: not a regular file"},
      {"plexa", {"store", "put", folder, "/x", "--base", "http://127.0.0.1:9/"}, 1,
       "plexa: cannot read " + folder + ": not a regular file"},
      {"plexa", {"store", "put", fifo, "/x", "--base", "http://127.0.0.1:9/"}, 1,
       "plexa: cannot read " + fifo + ": not a regular file"},
      {"plexa", with(graphql, {query, "--variables", deepVariables}), 1,
       "plexa: --variables is nested deeper than 512 levels"},
      {"plexa", {"thing", "list", "--sort", "[" + deepVariables + "]", "--base", "http://127.0.0.1:9/"}, 2,
       "plexa: --sort is nested deeper than 512 levels"},
      {"plexa", {"date"}, 2, "plexa: date takes SECONDS"},
      // Seconds the clock cannot hold (about 1677 to 2262) are refused, not
      // wrapped around to another date.
      {"plexa", {"date", "253402300800"}, 1, "plexa: not a number of seconds: 253402300800"},
      {"plexa", {"date", "-9223372037"}, 1, "plexa: not a number of seconds: -9223372037"},
      {"plexa", {"download", "http://127.0.0.1:9/file", (work / "file").string()}, 1,
       "plexa: server(unknown(Couldn't connect to server))"},
      // Numbers are held to the ranges the usages state, before anything
      // is allocated: these used to abort, take gigabytes, or run for good.
      {"scanner-replay", {"--row-padding", "2147483647", "a.png"}, 2,
       "scanner-replay: bad row padding 2147483647 (0 to 4096 bytes)"},
      {"scanner-replay", {"--row-padding", "100000000", "a.png"}, 2,
       "scanner-replay: bad row padding 100000000 (0 to 4096 bytes)"},
      {"scanner-replay", {"--frames", "2147483647", "a.png"}, 2, "scanner-replay: bad frame count 2147483647 (1 to 1000)"},
      {"quorb-render", with(render, {"--size", "16384x16384"}), 2,
       "quorb-render: --size takes WIDTHxHEIGHT from 1x1 to 4096x4096"},
      {"quorb-render", with(render, {"--size", "4097x10"}), 2, "quorb-render: --size takes WIDTHxHEIGHT from 1x1 to 4096x4096"},
      {"quorb-render", with(render, {"--blur", "100"}), 2, "quorb-render: --blur takes a sigma from 0 to 10 pixels"},
      {"quorb-render", with(render, {"--noise", "-1"}), 2, "quorb-render: --noise takes a sigma from 0 to 255 grey levels"},
      {"quorb-render", with(render, {"--tilt", "90"}), 2, "quorb-render: --tilt takes degrees strictly between -90 and 90"},
      {"quorb-render", with(render, {"--radius", "0"}), 2,
       "quorb-render: --radius takes a number of pixels above 0, below the image's larger side"},
      {"quorb-render", with(render, {"--roll", "nan"}), 2, "quorb-render: --roll takes a finite number of degrees"},
      {"quorb-scan", {"--size", "100000x100000"}, 2,
       "quorb-scan: bad size 100000x100000 for --size (WxH, from 16x16 to 32768x32768)"},
  };
  for (const auto& c : cases) {
    std::string command = c.tool;
    for (const auto& argument : c.arguments) command += " " + argument.substr(0, 40);
    SCOPED_TRACE(command);
    const auto result = run(c.tool, c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.error);
    EXPECT_EQ(lines(result.err), c.status == 2 ? 2u : 1u) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// A folder, a FIFO, a device, a file the user may not read and small files
// declaring 16384x16384 pixels: each tool that reads pictures answers at once
// with one clear line and a non-zero status. They used to abort, hang, or
// grow to gigabytes for minutes.
TEST_F(ToolCommandLine, PictureToolsRefuseWhatIsNotAPictureWithinTheLimits) {
  const auto folder = work / "folder.png";
  fs::create_directory(folder);
  const auto fifo = work / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto locked = work / "locked.png";
  platform::test::writeFile(locked, platform::test::zeroPng(8, 8));
  fs::permissions(locked, fs::perms::none);
  const auto png = work / "huge.png";
  platform::test::writeFile(png, platform::test::zeroPng(16384, 16384));
  const auto jpeg = work / "huge.jpg";
  platform::test::writeFile(jpeg, platform::test::jpegDeclaring(16384, 16384));
  const std::string tooLarge = "image of 16384x16384 pixels is larger than the limit of ";
  const std::pair<fs::path, std::string> files[] = {
      {folder, folder.string() + ": cannot open"},
      {fifo, fifo.string() + ": cannot open"},
      {"/dev/zero", "/dev/zero: cannot open"},
      {locked, locked.string() + ": cannot open"},
      {png, png.string() + ": " + tooLarge + "24000000 pixels"},
      {jpeg, jpeg.string() + ": " + tooLarge + "200000000 pixels"},
  };
  for (const std::string tool : {"still-scan", "metadata-scan", "quorb-scan", "scanner-replay"}) {
    for (const auto& [file, error] : files) {
      SCOPED_TRACE(tool + " " + file.string());
      if (file == locked && ::geteuid() == 0) continue;  // the superuser reads any file
      const auto result = run(tool, {file.string()}, {}, 10s);
      EXPECT_NE(result.status, 0);
      EXPECT_NE(result.status, -1) << "still running at the time-out";
      EXPECT_EQ(result.err, tool + ": " + error + "\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

// Small files declaring about 200 megapixels: the JPEG is scanned at a
// quarter of its sides, the progressive JPEG (whose decoder would keep every
// coefficient) and the PNG are refused from their header. None takes more
// than about 400 MB; they used to take 1.5 to 2.3 GB.
TEST_F(ToolCommandLine, StillScanHoldsPicturesOfAnyDeclaredSizeInBoundedMemory) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"huge.jpg", platform::test::jpegDeclaring(14142, 14142), "SniperError: noQuorb\n", ""},
      {"progressive.jpg", platform::test::progressiveJpegDeclaring(14142, 14142), "",
       "JPEG: image of 14142x14142 pixels needs more than 256 MiB to decode"},
      {"huge.png", platform::test::zeroPng(14000, 14000), "",
       "image of 14000x14000 pixels is larger than the limit of 24000000 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = work / c.name;
    platform::test::writeFile(file, c.bytes);
    const auto result = run("still-scan", {file.string()}, {}, 120s);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err.empty() ? "" : "still-scan: " + file.string() + ": " + c.err + "\n");
#ifndef HALVANE_SANITIZE  // the sanitizers' shadow memory counts too
    EXPECT_LE(result.peakKiB, 400 * 1024);
#endif
  }
}

// A store listing of many small folders (69 bytes each), up to the answer
// cap, is read, cached and listed in bounded memory: at most 300 MB at the
// cap. Each byte of such an answer used to cost about 50 in copies.
TEST_F(ToolCommandLine, PlexaListsAStoreListingUpToTheAnswerCapInBoundedMemory) {
  platform::TestServer server;
  const std::size_t atTheCap = (platform::kDefaultServiceAnswerLimit - 256) / 70;
  for (const std::size_t folders : {std::size_t{100'000}, atTheCap}) {
    SCOPED_TRACE(folders);
    std::string body = R"({"data":{"resources":{"__typename":"Resources","page":{"__typename":"Page","start":0,)"
                       R"("total":)" + std::to_string(folders) +
                       R"(,"totalPages":1,"hasNext":false},"folders":[)";
    char item[128];
    for (std::size_t i = 0; i < folders; ++i) {
      std::snprintf(item, sizeof item, R"(%s{"__typename":"Folder","name":"folder-%07zu","basename":"b%07zu"})",
                    i ? "," : "", i, i);
      body += item;
    }
    body += R"(],"resources":[]}}})";
    ASSERT_LT(body.size(), std::size_t{16} << 20);
    // With a charset the test server sends the answer as it is: compressing
    // megabytes at its brotli setting took most of this test's time.
    server.answer("/store/graphql/", {200, {{"Content-Type", "application/json; charset=utf-8"}}, body});
    const auto result = run("plexa", {"store", "list", "--base", server.url("/")}, {}, 120s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(lines(result.out), folders + 1);
    EXPECT_TRUE(result.out.ends_with("total: " + std::to_string(folders) + "\n"))
        << result.out.substr(result.out.size() - std::min<std::size_t>(result.out.size(), 200));
    std::printf("%zu folders (%zu bytes): peak %ld KiB\n", folders, body.size(), result.peakKiB);
#ifndef HALVANE_SANITIZE  // the sanitizers' shadow memory counts too
    EXPECT_LE(result.peakKiB, 300 * 1024);
#endif
  }
}

// plexa ends however the services answer, and sends a GraphQL document as
// what it is. A download into the cache with a cached copy prints each answer
// the store gives and ends after the last one, also when the address cannot
// be built and the error is the only answer. A document's operation is read
// from it (a mutation is sent once), and its answer is held to the services'
// cap.
TEST_F(ToolCommandLine, PlexaEndsAfterTheLastAnswerAndSendsADocumentAsWhatItIs) {
  platform::TestServer server;
  const auto cached = work / "home/Library/Caches/store/docs/a.pdf";
  fs::create_directories(cached.parent_path());
  platform::test::writeFile(cached, "A");
  const platform::HTTPHeaders json{{"Content-Type", "application/json"}};
  server.answer("/vop/graphql/", {200, json, R"({"data":{"installation":null}})"});
  server.answer("/big/graphql/",
                {200, json, R"({"data":{"installation":")" + std::string(platform::kDefaultServiceAnswerLimit, 'x') + R"("}})"});
  const auto document = [&](const std::string& name, const std::string& text) {
    platform::test::writeFile(work / name, text);
    return (work / name).string();
  };
  // Braces and keywords in a comment or a string are no part of the document's shape.
  const auto query = document("query.graphql",
                              "# Not a mutation {\n"
                              "fragment Fields on Installation { id label(text: \"} mutation {\") }\n"
                              "{ installation(deviceIdAndApplicationId: {deviceId: \"d\", applicationId: \"a\"}) { ...Fields } }\n");
  const auto mutation = document("mutation.graphql",
                                 "fragment Fields on Installation @include(if: true) { id }\n"
                                 "mutation Register {\n"
                                 "  registerInstallation(input: {deviceId: \"d\", applicationId: \"a\"}) { installation { ...Fields } }\n"
                                 "}\n");
  const auto fragmentOnly = document("fragment.graphql", "fragment Fields on Installation { id }");
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> lines;  // printed in this order, among others
    std::string err = {};            // when not empty, all of stderr
  };
  const std::string base = server.url("/");
  const Case cases[] = {
      {"get: no address for the tenant",
       {"store", "get", "/docs/a.pdf", "--base", "http://%@localhost:1/", "--tenant", "bad_tenant"},
       1,
       {"error: invalidLink(/docs/a.pdf)"}},
      {"get: the cached copy, then no platform",
       {"store", "get", "/docs/a.pdf", "--base", "http://127.0.0.1:9/"},
       1,
       {cached.string(), "error: server(unknown(Couldn't connect to server))"}},
      {"graphql: a query", {"graphql", "--base", base, "--service", "vop", "--document", query}, 0,
       {"operation: query", R"(data: {"installation":null})"}},
      {"graphql: a mutation after a fragment", {"graphql", "--base", base, "--service", "vop", "--document", mutation}, 0,
       {"operation: mutation", R"(data: {"installation":null})"}},
      {"graphql: an answer over the cap", {"graphql", "--base", base, "--service", "big", "--document", query}, 1,
       {"operation: query", "error: unknown"}},
      {"graphql: no operation", {"graphql", "--base", base, "--service", "vop", "--document", fragmentOnly}, 1, {},
       "plexa: " + fragmentOnly + " holds no query or mutation\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run("plexa", c.arguments);
    const std::string out = "\n" + result.out.substr(0, 2000);
    EXPECT_EQ(result.status, c.status) << out << "\n" << result.err;
    std::size_t from = 0;
    for (const auto& line : c.lines) {
      const auto at = out.find("\n" + line + "\n", from);
      EXPECT_NE(at, std::string::npos) << line << " in" << out;
      if (at != std::string::npos) from = at + 1 + line.size();
    }
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err);
    }
  }
}

// plexa download stores a file where a file or a link stands only: a
// folder, a FIFO or a device there, and a path that names a folder, are
// refused before anything is fetched, and an empty path is a bad command
// line. A compressed answer cut short is not stored. A Last-Modified past
// what a file's time can be read back at leaves the time of the move. Ended
// by SIGINT or SIGTERM while it downloads, it leaves no partial file beside
// the path it was given.
TEST_F(ToolCommandLine, PlexaDownloadStoresOnlyAtAFileAndLeavesNothingWhenStopped) {
  platform::TestServer server;
  const platform::HTTPHeaders octets{{"Content-Type", "application/octet-stream"}};
  server.answer("/late", {200, {{"Content-Type", "application/octet-stream"}, {"Last-Modified", "Fri, 11 Apr 2262 23:47:16 GMT"}},
                          "content"});
  server.answer("/trickle", {200, octets, std::string(1000, 'x'), 0ms, 50ms});
  const auto folder = work / "downloads";
  fs::create_directories(folder / "folder");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  // A device like /dev/null, where the tests may make one.
  const bool device = ::mknod((folder / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  struct Case {
    fs::path path;
    int status;
    std::string err;
  };
  // Nothing listens at the address: a destination refused only once fetched
  // would say so.
  const std::string nowhere = "http://127.0.0.1:9/file";
  std::vector<Case> cases = {
      {folder / "folder", 1, "plexa: cannot store at " + (folder / "folder").string() + ": a folder, not a file\n"},
      {folder / "fifo", 1, "plexa: cannot store at " + (folder / "fifo").string() + ": not a file\n"},
      {folder / "new/", 1, "plexa: cannot store at " + (folder / "new/").string() + ": the path names a folder, not a file\n"},
      {"", 2, "plexa: download takes URL PATH, a path that is not empty\ntry plexa --help\n"},
  };
  if (device) cases.push_back({folder / "device", 1, "plexa: cannot store at " + (folder / "device").string() + ": not a file\n"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto before = fs::symlink_status(c.path).type();
    const auto result = run("plexa", {"download", nowhere, c.path.string()});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(fs::symlink_status(c.path).type(), before);
  }

  const auto stored = run("plexa", {"download", server.url("/late"), (folder / "late").string()});
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_TRUE(stored.out.starts_with("stored ")) << stored.out;
  std::ifstream late(folder / "late");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(late), {}), "content");

  // A compressed answer cut short, its length matching what came, is no
  // file: the one there stays.
  const std::string cut = platform::gzipped("content", 100000).substr(0, 60);
  platform::RawAnswerServer cutShort("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\nContent-Length: "
                                     + std::to_string(cut.size()) + "\r\nConnection: close\r\n\r\n" + cut);
  const auto refused = run("plexa", {"download", cutShort.url("/file"), (folder / "late").string()});
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_EQ(refused.out, "");
  std::ifstream kept(folder / "late");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "content");

  // In the folder given, and in folders the download makes: those go too.
  for (const int signal : {SIGTERM, SIGINT}) {
    for (const std::string made : {"", "new-folder"}) {
      SCOPED_TRACE(std::to_string(signal) + " " + made);
      const std::string name = "stopped-" + std::to_string(signal);
      const auto destination = made.empty() ? folder / name : folder / made / "deeper" / name;
      std::thread stopper;
      // The trickle takes 50 s: the stop comes long before, however slowly a
      // loaded machine starts the tool.
      const auto result = run("plexa", {"download", server.url("/trickle"), destination.string()}, {}, 60s, [&](pid_t pid) {
        stopper = std::thread([&, pid] {
          // Once the partial file is there, the download runs.
          const auto deadline = std::chrono::steady_clock::now() + 40s;
          while (std::chrono::steady_clock::now() < deadline) {
            std::error_code notYet;
            for (fs::directory_iterator entry(destination.parent_path(), notYet), end; !notYet && entry != end;
                 entry.increment(notYet)) {
              if (entry->path().filename().string().starts_with(name + ".")) {
                ::kill(pid, signal);
                return;
              }
            }
            std::this_thread::sleep_for(10ms);
          }
        });
      });
      stopper.join();
      EXPECT_EQ(result.status, 128 + signal) << result.err;
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(name)) << entry.path();
      if (!made.empty()) {
        EXPECT_FALSE(fs::exists(folder / made));
      }
    }
  }
}

// plexa download makes the folders missing on the way to its destination;
// when it stores nothing (no platform, an error answer, a file cut short),
// it removes those it made, however deep, and leaves those that were there.
// A stored file keeps its folders.
TEST_F(ToolCommandLine, PlexaDownloadRemovesTheFoldersItMadeWhenNothingIsStored) {
  platform::TestServer server;
  server.answer("/file", {200, {{"Content-Type", "application/octet-stream"}}, "content"});
  server.answer("/missing", {404, {{"Content-Type", "text/plain"}}, "not here"});
  const std::string cut = platform::gzipped("content", 100000).substr(0, 60);
  platform::RawAnswerServer cutShort("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\nContent-Length: "
                                     + std::to_string(cut.size()) + "\r\nConnection: close\r\n\r\n" + cut);
  const auto there = work / "there";
  fs::create_directories(there);
  // As deep as a path may name (4096 bytes), 2 bytes a level.
  fs::path deep = there / "deep";
  while (deep.string().size() + 2 + 5 < 4000) deep /= "a";
  struct Case {
    std::string name;
    std::string url;
    fs::path destination;
    int status;
  };
  const Case cases[] = {
      {"no platform", "http://127.0.0.1:9/file", there / "new/a/b/file", 1},
      {"an error answer", server.url("/missing"), there / "new/a/b/file", 1},
      {"a file cut short", cutShort.url("/file"), there / "new/file", 1},
      {"folders deep down", "http://127.0.0.1:9/file", deep / "file", 1},
      {"stored", server.url("/file"), there / "kept/a/file", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two thousand folders made and removed take seconds under the
    // sanitizers on a busy machine: the time-out only stops a tool that hangs.
    const auto result = run("plexa", {"download", c.url, c.destination.string()}, {}, 120s);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(lines(result.err), c.status == 0 ? 0u : 1u) << result.err;
    EXPECT_TRUE(fs::is_directory(there));
    EXPECT_EQ(fs::exists(c.destination), c.status == 0);
    // Only the folders that were there (and those of a stored file) are left.
    for (const auto& entry : fs::directory_iterator(there)) EXPECT_EQ(entry.path(), there / "kept");
  }
}

// Codes drawn by ZXing's writer are printed one line each, of the kinds
// allowed only.
TEST_F(ToolCommandLine, MetadataScanPrintsTheCodesOfTheAllowedKinds) {
  const auto save = [&](const std::string& name, const platform::Image& picture) {
    const auto path = work / name;
    const auto png = picture.pngData().value();
    platform::test::writeFile(path, std::string(png.begin(), png.end()));
    return path.string();
  };
  // Two codes, one above the other, on one white picture.
  const auto top = platform::testing::codePicture(ZXing::BarcodeFormat::QRCode, "upper");
  const auto bottom = platform::testing::codePicture(ZXing::BarcodeFormat::Code128, "lower");
  const int width = std::max(top.pixelWidth(), bottom.pixelWidth());
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * (top.pixelHeight() + bottom.pixelHeight()) * 4), 255);
  int row = 0;
  for (const auto* part : {&top, &bottom})
    for (int y = 0; y < part->pixelHeight(); ++y, ++row)
      std::ranges::copy(part->pixels().subspan(static_cast<std::size_t>(y * part->bytesPerRow()), static_cast<std::size_t>(part->bytesPerRow())),
                        rgba.begin() + row * width * 4);
  const auto both = save("both.png", platform::Image::fromRGBA(width, row, std::move(rgba)).value());
  const auto qr = save("qr.png", platform::testing::codePicture(ZXing::BarcodeFormat::QRCode, "pump 7"));
  const auto code128 = save("code128.png", platform::testing::codePicture(ZXing::BarcodeFormat::Code128, "C128-42"));
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"--types", "qr", qr}, "QR: pump 7\n"},
      {{"--types", "qr", code128}, ""},
      {{code128}, "CODE128: C128-42\n"},
      {{"--types", "code128,qr", qr}, "QR: pump 7\n"},
      {{both}, "QR: upper\nCODE128: lower\n"},
      {{"--types", "code128", both}, "CODE128: lower\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back() + " " + c.arguments.front());
    const auto result = run("metadata-scan", c.arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

// Without HOME, HALVANE_HOME or XDG_DATA_HOME there is no private folder for
// the tools' data: they stop with one line instead of using a shared one.
TEST_F(ToolCommandLine, ToolsKeepingDataRefuseToStartWithoutAHome) {
  const std::map<std::string, std::optional<std::string>> noHome = {
      {"HOME", std::nullopt}, {"HALVANE_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
  const std::pair<std::string, std::vector<std::string>> commands[] = {
      {"dossel", {"count"}}, {"pellam", {"replay"}}, {"plexa", {"device-id"}}, {"plexa", {"history"}}};
  for (const auto& [tool, arguments] : commands) {
    SCOPED_TRACE(tool + " " + arguments.front());
    const auto result = run(tool, arguments, noHome);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "no home folder for the app's data: set HALVANE_HOME (or XDG_DATA_HOME or HOME)\n");
    EXPECT_EQ(result.out, "");
  }
}

// A device identifier the keychain cannot keep (its file a folder, a FIFO, a
// link, or larger than any keychain) would be another one at the next run:
// plexa device-id says it could not keep it, and why, and fails, and leaves
// the file as it was.
TEST_F(ToolCommandLine, DeviceIdThatCannotBeKeptIsAFailure) {
  const auto keychains = work / "home" / "Library" / "Keychains";
  const auto file = keychains / "keychain.json";
  const auto keychainText = [](const fs::path& path) { std::ofstream(path) << R"({"items": []})"; };
  const struct {
    const char* name;
    std::function<void()> place;
    fs::file_type kept;
  } cases[] = {
      {"a folder", [&] { fs::create_directory(file); }, fs::file_type::directory},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"a link",
       [&] {
         keychainText(work / "elsewhere.json");
         fs::create_symlink(work / "elsewhere.json", file);
       },
       fs::file_type::symlink},
      {"a file over 64 MiB",
       [&] {
         keychainText(file);
         fs::resize_file(file, (std::uintmax_t{64} << 20) + 1);
       },
       fs::file_type::regular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(keychains);
    fs::create_directories(keychains);
    c.place();
    const auto result = run("plexa", {"device-id"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The reason itself, with no system log to read it from.
    const std::string said = "plexa: the device identifier could not be kept in the keychain: ";
    EXPECT_TRUE(result.err.starts_with(said)) << result.err;
    EXPECT_NE(result.err.find(file.string(), said.size()), std::string::npos) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n") && std::ranges::count(result.err, '\n') == 1) << result.err;
    EXPECT_EQ(fs::symlink_status(file).type(), c.kept);
  }
}

// cover-trace moves its replay clock, which starts in 2027, to each frame's
// time and answers a later resolution after its delay: a time or a delay
// the clock cannot reach (it ends in 2262) is refused with the line or the
// option that gave it, never wrapped around to another date.
TEST_F(ToolCommandLine, CoverTraceRefusesTimesPastItsClock) {
  const auto frames = [&](const std::string& name, const std::string& text) {
    platform::test::writeFile(work / name, text);
    return (work / name).string();
  };
  const std::string late = frames("late.frames", "0\n99999999999999999\n");
  const std::string last = frames("last.frames", "9223372036854775807 4ABCDEFGH\n");
  const std::string far = frames("far.frames", "0\n7000000000000 4ABCDEFGH\n");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  } cases[] = {
      {{late}, 1, "cover-trace: line 2: time '99999999999999999' is past the end of the replay's clock"},
      {{last}, 1, "cover-trace: line 1: time '9223372036854775807' is past the end of the replay's clock"},
      {{"--resolver", "later:9223372036854775807", far}, 2,
       "cover-trace: resolver delay in later:9223372036854775807 is past the end of the replay's clock"},
      // About 222 years in: within the clock, replayed as any other.
      {{far}, 0, ""},
      {{"--resolver", "later:7000000000000", far}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const auto result = run("cover-trace", c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.error);
    if (c.status != 0) {
      EXPECT_EQ(lines(result.err), c.status == 2 ? 2u : 1u) << result.err;
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_NE(result.out.find("frame 1 at 7000000000000 ms: 4ABCDEFGH\n"), std::string::npos) << result.out;
    }
  }
}

// The identity server's people: Ada, whom the tests sign in, and Bob, each
// with their tokens and the user the platform answers for them.
nlohmann::json identityPeople() {
  // Read with its additional properties.
  auto ada = plexa::testing::platformUser();
  ada["additionalProperties"] = {{"dataMergedView", nullptr}};
  auto bob = ada;
  bob["id"] = "rq:user:halvane#43";
  bob["email"] = "bob@halvane.test";
  bob["firstName"] = "Bob";
  bob["lastName"] = "Builder";
  return {{"people",
           {{{"username", "user@halvane.test"}, {"password", "secret"},
             {"tokens", {{"access_token", "access-a"}, {"refresh_token", "refresh-a"}, {"expires_in", 300}}},
             {"me", ada}},
            {{"username", "bob@halvane.test"}, {"password", "bob-secret"},
             {"tokens", {{"access_token", "access-b"}, {"refresh_token", "refresh-b"}, {"expires_in", 300}}},
             {"me", bob}}}}};
}

// A token given to plexa is for that command's own requests: on a home where
// a person is signed in, every command given --token sends that token as its
// bearer and leaves the person's session as it was (the keychain and the
// stored user byte for byte, nothing renewed), also when the platform refuses
// the token; the person's own requests afterwards still go with their token.
// The token used to be stored as the app's own, without its refresh token.
TEST_F(ToolCommandLine, PlexaTokenIsForTheCommandAloneAndLeavesTheSessionAsItWas) {
  plexa::testing::LoopbackPlatform peer;
  const std::string base = peer.baseURL();
  peer.identity(identityPeople());
  peer.load("scan-road");
  peer.load("forms");
  peer.store({{"folders", nlohmann::json::array()},
              {"resources", {{{"name", "/docs/a.pdf"}}}},
              {"files", {{"/docs/a.pdf", {{"content", "A"}, {"lastModified", "Thu, 04 Mar 2021 05:06:07 GMT"}}}}}});
  peer.fixtures("thing", {{"things", nlohmann::json::array()}});
  peer.fixtures("lumbo", {{"application", {{"id", "rq:application#IOS:x"}, {"minVersion", "1.0"}, {"latestVersion", "1.0.0"}}}});
  const auto document = work / "installation.graphql";
  platform::test::writeFile(document, "query { installation(deviceIdAndApplicationId: {deviceId: \"d\", applicationId: \"a\"}) { id } }");
  const auto upload = work / "upload.txt";
  platform::test::writeFile(upload, "uploaded");

  // Ada signs in; her session and user are stored.
  const auto signIn = run("plexa", {"user", "authenticate", "user@halvane.test", "secret", "--base", base, "--tenant", "halvane"});
  ASSERT_EQ(signIn.status, 0) << signIn.out << signIn.err;
  const auto ada = run("plexa", {"user", "me", "--base", base, "--tenant", "halvane"});
  ASSERT_EQ(ada.status, 0) << ada.out << ada.err;
  ASSERT_TRUE(ada.out.starts_with("user: rq:user:halvane#42 user@halvane.test Ada Lovelace\n")) << ada.out;
  const auto keychain = work / "home/Library/Keychains";
  const auto preferences = work / "home/Library/Preferences";
  const auto session = filesUnder(keychain);
  const auto stored = filesUnder(preferences);
  ASSERT_FALSE(session.empty());
  ASSERT_FALSE(stored.empty());

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the start of what is printed
  };
  const Case cases[] = {
      {{"graphql", "--service", "vop", "--tenant", "halvane", "--document", document.string()}, 0, "endpoint: "},
      {{"scenario", "4abcdefgh", "--tenant", "halvane"}, 0, "code: 4abcdefgh\n"},
      {{"store", "list"}, 0, "file /docs/a.pdf\ntotal: 1\n"},
      {{"store", "get", "/docs/a.pdf"}, 0, (work / "home/Library/Caches/store/docs/a.pdf").string() + "\n"},
      {{"store", "put", upload.string(), "/up/x.txt"}, 0, "http://"},
      {{"thing", "list", "--tenant", "halvane"}, 0, "start: 0\ntotal: 0\n"},
      {{"user", "me", "--tenant", "halvane"}, 0, "user: rq:user:halvane#43 bob@halvane.test Bob Builder\n"},
      {{"application"}, 0, "id rq:application#IOS:"},
      {{"form", "show", "F1", "T1"}, 0, "form: Pump inspection\n"},
      // Refused by the platform: an error, and the session stays.
      {{"graphql", "--service", "refused", "--tenant", "halvane", "--document", document.string()}, 1, "endpoint: "},
      {{"thing", "get", "rq:thing#1", "--tenant", "halvane"}, 1, "error: "},
  };
  peer.script("/refused/graphql/", {{"status", 401}, {"body", ""}});
  std::size_t seen = peer.requests().size();
  for (const auto& c : cases) {
    std::string command = "plexa";
    for (const auto& argument : c.arguments) command += " " + argument;
    SCOPED_TRACE(command);
    if (c.arguments.front() == "thing" && c.arguments.at(1) == "get")
      peer.script("/thing/graphql/", {{"status", 401}, {"body", ""}, {"times", 1}});
    auto arguments = c.arguments;
    arguments.insert(arguments.end(), {"--base", base, "--token", "access-b"});
    const auto result = run("plexa", arguments);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_TRUE(result.out.starts_with(c.out)) << result.out << result.err;
    const auto requests = peer.requests();
    EXPECT_GT(requests.size(), seen);
    for (std::size_t i = seen; i < requests.size(); ++i)
      EXPECT_EQ(requests[i]["headers"].value("authorization", "none"), "Bearer access-b") << requests[i]["path"];
    seen = requests.size();
    EXPECT_TRUE(filesUnder(keychain) == session) << "the keychain changed";
    EXPECT_TRUE(filesUnder(preferences) == stored) << "the stored user changed";
  }

  // A draft made with the token is its person's: Bob's form shows it, Ada's does not.
  const auto drafted = run("plexa", {"form", "draft", "F1", "T1", "title=Bob's draft", "--base", base, "--token", "access-b"});
  EXPECT_EQ(drafted.status, 0) << drafted.out << drafted.err;
  const auto bobs = run("plexa", {"form", "show", "F1", "T1", "--base", base, "--token", "access-b"});
  EXPECT_NE(bobs.out.find("Bob's draft"), std::string::npos) << bobs.out << bobs.err;
  const auto adas = run("plexa", {"form", "show", "F1", "T1", "--base", base});
  EXPECT_EQ(adas.status, 0) << adas.err;
  EXPECT_EQ(adas.out.find("Bob's draft"), std::string::npos) << adas.out;
  EXPECT_TRUE(filesUnder(keychain) == session) << "the keychain changed";
  EXPECT_TRUE(filesUnder(preferences) == stored) << "the stored user changed";

  // A sign-in stores the home's own session: given a token too, it is a bad
  // command line, and nothing is sent or stored. It used to write Bob's
  // tokens over Ada's session while the settings kept Ada, which the next
  // command then ended as a session of nobody.
  const auto before = peer.requests().size();
  const auto refused = run("plexa", {"user", "authenticate", "bob@halvane.test", "bob-secret", "--base", base, "--tenant",
                                     "halvane", "--token", "access-b"});
  EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(refused.err.starts_with("plexa: user authenticate ")) << refused.err;
  EXPECT_NE(refused.err.find("--token"), std::string::npos) << refused.err;
  EXPECT_EQ(lines(refused.err), 2u) << refused.err;
  EXPECT_EQ(peer.requests().size(), before);
  EXPECT_TRUE(filesUnder(keychain) == session) << "the keychain changed";
  EXPECT_TRUE(filesUnder(preferences) == stored) << "the stored user changed";

  // Ada's own requests still go with her token, and she is still signed in.
  const auto again = run("plexa", {"user", "me", "--base", base, "--tenant", "halvane"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(again.out.starts_with("user: rq:user:halvane#42 user@halvane.test Ada Lovelace\n")) << again.out;
  const auto requests = peer.requests();
  ASSERT_GT(requests.size(), seen);
  EXPECT_EQ(requests.back()["headers"].value("authorization", "none"), "Bearer access-a");

  // Tokens left with no person stored: a command with its own token leaves
  // them for the app's next launch to end, and tells nobody.
  std::filesystem::remove_all(preferences);
  const auto told = peer.requests().size();
  const auto scenario = run("plexa", {"scenario", "4abcdefgh", "--tenant", "halvane", "--base", base, "--token", "access-b"});
  EXPECT_EQ(scenario.status, 0) << scenario.out << scenario.err;
  EXPECT_TRUE(filesUnder(keychain) == session) << "the keychain changed";
  const auto after = peer.requests();
  for (std::size_t i = told; i < after.size(); ++i)
    EXPECT_EQ(after[i]["headers"].value("authorization", "none"), "Bearer access-b") << after[i]["path"];
}

// plexa history says it records a scan with its thing on every run: when the
// local database cannot be opened, or refuses the scan or its thing (a
// trigger, a view in the table's place, another program holding the
// database), it says so in one line, prints no list and fails, and keeps no
// scan without its thing. It used to list the old rows and succeed, or fail
// without a word.
TEST_F(ToolCommandLine, PlexaHistoryFailsAndSaysSoWhenTheScanIsNotRecorded) {
  const auto database = work / "home/Documents/Model.sqlite";
  const auto sql = [&](const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  const auto scans = [&] {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    int rows = -1;
    if (sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM History", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
  };
  // A database holding one scan, recorded by plexa itself.
  const auto recorded = [&] {
    std::error_code ignored;
    fs::remove_all(database.parent_path(), ignored);
    const auto first = run("plexa", {"history"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.out, "1 ABCDEFGHI Thing 1\n");
  };
  const auto unopenable = [&](const std::function<void()>& place) {
    return [&, place] {
      std::error_code ignored;
      fs::remove_all(database.parent_path(), ignored);
      fs::create_directories(database.parent_path());
      place();
    };
  };
  // Another program's write transaction, held while plexa runs.
  sqlite3* holder = nullptr;
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string reason;  // in the one line said
    int scansKept;       // -1: the database cannot be read
  };
  const Case cases[] = {
      {"a folder", unopenable([&] { fs::create_directory(database); }), "Is a directory", -1},
      {"a FIFO", unopenable([&] { ASSERT_EQ(::mkfifo(database.c_str(), 0600), 0); }), "not a regular file", -1},
      {"not a database", unopenable([&] { platform::test::writeFile(database, std::string(4096, 'x')); }),
       "file is not a database", -1},
      {"a locked file",
       unopenable([&] {
         platform::test::writeFile(database, "");
         fs::permissions(database, fs::perms::none);
       }),
       "Permission denied", -1},
      {"a trigger refusing the scan",
       [&] {
         recorded();
         sql("CREATE TRIGGER refuse BEFORE INSERT ON History BEGIN SELECT RAISE(ABORT, 'no more scans'); END");
       },
       "no more scans", 1},
      {"a trigger refusing the thing",
       [&] {
         recorded();
         sql("CREATE TRIGGER refuse BEFORE INSERT ON HistoryThing BEGIN SELECT RAISE(ABORT, 'no more things'); END");
       },
       "no more things", 1},
      {"a view in the table's place",
       [&] {
         recorded();
         sql("ALTER TABLE History RENAME TO Scans; CREATE VIEW History AS SELECT * FROM Scans");
       },
       "cannot modify History because it is a view", 1},
      {"another program writing",
       [&] {
         recorded();
         ASSERT_EQ(sqlite3_open(database.c_str(), &holder), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
       },
       "database is locked", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "a locked file" && ::geteuid() == 0) continue;  // the superuser opens any file
    c.prepare();
    if (HasFatalFailure()) return;
    const auto result = run("plexa", {"history"}, {}, 60s);
    if (holder) {
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
      holder = nullptr;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("plexa: ")) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    if (c.scansKept >= 0) {
      EXPECT_EQ(scans(), c.scansKept);
    }
  }
}

// dossel clear deletes every stored request: when the database refuses the
// deletion (a trigger, another program holding it), it says so in one line
// and fails, and the requests stay. It used to print "removed 0" and succeed.
TEST_F(ToolCommandLine, DosselClearFailsAndSaysSoWhenTheRequestsStay) {
  const auto database = work / "home/Documents/DosselDatabase.sqlite";
  sqlite3* holder = nullptr;
  const struct {
    std::string name;
    std::string statement;  // run on a connection held while dossel runs
    std::string reason;
  } cases[] = {
      {"a trigger refusing the deletion",
       "CREATE TRIGGER refuse BEFORE DELETE ON RequestPersist BEGIN SELECT RAISE(ABORT, 'kept here'); END", "kept here"},
      {"another program writing", "BEGIN EXCLUSIVE", "database is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(database.parent_path(), ignored);
    for (const std::string path : {"/a", "/b"})
      ASSERT_EQ(run("dossel", {"store", "http://127.0.0.1:9" + path}).status, 0);
    ASSERT_EQ(sqlite3_open(database.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, c.statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(holder);
    const auto result = run("dossel", {"clear"}, {}, 60s);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("dossel: ")) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(lines(result.err), 1u) << result.err;
    const auto count = run("dossel", {"count"});
    EXPECT_TRUE(count.out.ends_with("total: 2\n")) << count.out;
  }
}

// A command whose work was not done says so in one line and fails, and none
// waits on a file that is not a regular file: a request queue whose table
// cannot be read (the file still holding requests), an output that cannot
// be written, a FIFO given for a file, a keychain another program holds.
// They used to print "total: 0" or "waiting: 0", write nothing without a
// word, hang, or say nobody was signed in; each succeeded.
TEST_F(ToolCommandLine, ToolsFailAndSaySoWhenTheirWorkWasNotDone) {
  const auto database = work / "home/Documents/DosselDatabase.sqlite";
  const auto unreadableQueue = [&] {
    for (const std::string path : {"/a", "/b"})
      ASSERT_EQ(run("dossel", {"store", "http://127.0.0.1:9" + path}).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    // The schema's version says the table is there.
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE RequestPersist", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  const auto fifo = work / "fifo";
  const auto logFile = work / "home/Documents/Logs/logfile.log";
  const std::vector<std::string> render = {"--code", "4abcdefgh", "--size", "64x48", "--centre", "32,24", "--radius", "20"};
  const auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  std::optional<platform::test::LockHeldElsewhere> keychainHeld;
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::string tool;
    std::vector<std::string> arguments;
    std::string said;  // the one line, on stderr (or stdout for plexa's answers)
  };
  const Case cases[] = {
      {"dossel count", unreadableQueue, "dossel", {"count"}, "dossel: the stored requests cannot be counted: "},
      {"dossel replay", unreadableQueue, "dossel", {"replay"}, "dossel: the stored requests cannot be read: "},
      {"pellam replay", unreadableQueue, "pellam", {"replay"}, "pellam: the stored requests cannot be read: "},
      {"quorb-render -o /dev/full", [] {}, "quorb-render", with(render, {"-o", "/dev/full"}),
       "quorb-render: cannot write /dev/full: not a regular file"},
      {"quorb-render -o FIFO", [&] { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }, "quorb-render",
       with(render, {"-o", fifo.string()}), "quorb-render: cannot write " + fifo.string() + ": not a regular file"},
      {"quorb-scan --overlay -o /dev/full",
       [&] { platform::test::writeFile(work / "blank.png", platform::test::zeroPng(64, 64)); }, "quorb-scan",
       {"--overlay", "gray", "-o", "/dev/full", (work / "blank.png").string()},
       "quorb-scan: cannot write /dev/full: not a regular file"},
      {"quorb-render --background FIFO", [&] { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }, "quorb-render",
       with(render, {"--background", fifo.string(), "-o", (work / "out.png").string()}),
       "quorb-render: cannot read " + fifo.string() + ": not a regular file"},
      {"quorb-render --sequence into FIFOs",
       [&] {
         fs::create_directories(work / "sequence/moving");
         ASSERT_EQ(::mkfifo((work / "sequence/moving/0001.dim.txt").c_str(), 0600), 0);
       },
       "quorb-render", with(render, {"--sequence", (work / "sequence").string(), "moving", "--frames", "1"}),
       "quorb-render: cannot write " + (work / "sequence/moving/0001.dim.txt").string() + ": not a regular file"},
      {"plexa log on, the log a FIFO",
       [&] {
         fs::create_directories(logFile.parent_path());
         ASSERT_EQ(::mkfifo(logFile.c_str(), 0600), 0);
       },
       "plexa", {"log", "on", "kept"},
       "plexa: the message was not written: cannot write " + logFile.string() + ": not a regular file"},
      {"plexa user me, the keychain held",
       [&] {
         fs::create_directories(work / "home/Library/Keychains");
         keychainHeld.emplace(work / "home/Library/Keychains/keychain.lock");
         ASSERT_TRUE(keychainHeld->held());
       },
       "plexa", {"user", "me", "--base", "http://127.0.0.1:9/"}, "error: the keychain could not be read: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(work / "home", ignored);
    fs::remove_all(fifo, ignored);
    c.prepare();
    if (HasFatalFailure()) return;
    const auto result = run(c.tool, c.arguments, {}, 30s);
    keychainHeld.reset();
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // plexa's log line goes to stderr before its verdict; plexa user prints
    // its answer, an error too, on stdout.
    const std::string& said = c.said.starts_with("error: ") ? result.out : result.err;
    EXPECT_TRUE(lastLine(said).starts_with(c.said)) << said;
    EXPECT_TRUE(said.ends_with("\n")) << said;
    if (c.tool != "plexa") {
      EXPECT_EQ(lines(result.err), 1u) << result.err;
    }
    EXPECT_EQ(result.out.find("total: 0"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("waiting: 0"), std::string::npos) << result.out;
  }
}

// What a tool prints is what it was asked for: output that cannot be
// written (here /dev/full) fails the command, said in one line. They used
// to succeed with nothing printed.
TEST_F(ToolCommandLine, ToolsFailWhenTheirOutputCannotBeWritten) {
  platform::test::writeFile(work / "blank.png", platform::test::zeroPng(64, 48));
  platform::test::writeFile(work / "one.frames", "0 4ABCDEFGH\n");
  const std::pair<std::string, std::vector<std::string>> commands[] = {
      {"dossel", {"count"}},
      {"plexa", {"date", "0"}},
      {"quorb-render", {"--print-bits", "4abcdefgh"}},
      {"quorb-scan", {"--print-options"}},
      {"still-scan", {(work / "blank.png").string()}},
      {"cover-trace", {(work / "one.frames").string()}},
  };
  for (const auto& [tool, arguments] : commands) {
    SCOPED_TRACE(tool + " " + arguments.front());
    const auto result = run(tool, arguments, {}, 20s, nullptr, "/dev/full");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.status, -1) << "still running at the time-out";
    EXPECT_TRUE(lastLine(result.err) == tool + ": the output could not be written") << result.err;
  }
}

// plexa log on says the message is written only when all of it is: a line
// cut short by the file size limit is not written, though the file grew.
// The limit is the test's own, inherited by the tool; SIGXFSZ is ignored, so
// the write is cut rather than the tool killed.
TEST_F(ToolCommandLine, PlexaLogOnSaysWhenOnlyPartOfTheMessageIsWritten) {
  const auto logFile = work / "home/Documents/Logs/logfile.log";
  fs::create_directories(logFile.parent_path());
  platform::test::writeFile(logFile, "an earlier line\n");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  limited.rlim_cur = fs::file_size(logFile) + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto result = run("plexa", {"log", "on", "a message longer than ten bytes"});
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, handler);
  EXPECT_GT(fs::file_size(logFile), std::uintmax_t{16}) << "the file did not grow: the case shows nothing";
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(lastLine(result.err).starts_with("plexa: the message was not written: cannot write " + logFile.string() + ": "))
      << result.err;
}

// scan-road prints the road of every tag it saw: a picture with none is a
// failure that says so in one line. It used to exit 1 without a word. It
// ends once its pictures are filmed, within the bound of any other short
// run: it used to wait 30 s more for frames that could not come.
TEST_F(ToolCommandLine, ScanRoadSaysWhenItSawNoTag) {
  const auto blank = work / "blank.png";
  platform::test::writeFile(blank, platform::test::zeroPng(320, 240));
  const auto result = run("scan-road", {"--base", "http://127.0.0.1:9/", "--frames", "2", blank.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.find("code "), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "scan-road: no tag was seen in the pictures\n");
}

// plexa log on writes the message to the log file: when the file cannot be
// written (the Logs folder a file, the log file a folder), it says so after
// the system log's line and fails. It used to succeed without the file.
TEST_F(ToolCommandLine, PlexaLogOnSaysWhenTheFileIsNotWritten) {
  const auto logs = work / "home/Documents/Logs";
  const std::pair<std::string, std::function<void()>> cases[] = {
      {"the Logs folder a file", [&] { platform::test::writeFile(logs, ""); }},
      {"the log file a folder", [&] { fs::create_directories(logs / "logfile.log"); }},
  };
  for (const auto& [name, place] : cases) {
    SCOPED_TRACE(name);
    std::error_code ignored;
    fs::remove_all(logs, ignored);
    fs::create_directories(logs.parent_path());
    place();
    const auto result = run("plexa", {"log", "on", "kept"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("- kept\n"), std::string::npos) << result.err;
    const std::string said = lastLine(result.err);
    EXPECT_TRUE(said.starts_with("plexa: the message was not written: ")) << result.err;
    EXPECT_NE(said.find(logs.string()), std::string::npos) << result.err;
  }
}

// The rows of the database's History table; -1 when it cannot be read.
int historyRows(const fs::path& database) {
  sqlite3* db = nullptr;
  sqlite3_stmt* count = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM History", -1, &count, nullptr) == SQLITE_OK &&
      sqlite3_step(count) == SQLITE_ROW)
    rows = sqlite3_column_int(count, 0);
  sqlite3_finalize(count);
  sqlite3_close(db);
  return rows;
}

// A command of a tool acts for the person the home has signed in: when who
// that is cannot be decided (another program holding the keychain, settings
// that cannot be read), it fails with one line, sends nothing and stores
// nothing, rather than act as nobody. They used to save a draft no one
// would see, show the draft made before anyone signed in, send requests and
// events without a bearer, and file scans with no user, and succeed. A
// command given its own token acts for the token's person, held in memory,
// and is not stopped.
TEST_F(ToolCommandLine, ToolsNeverActAsNobodyWhenTheSessionCannotBeRead) {
  plexa::testing::LoopbackPlatform peer;
  const std::string base = peer.baseURL();
  peer.identity(identityPeople());
  peer.load("scan-road");
  peer.load("forms");
  peer.fixtures("thing", {{"things", nlohmann::json::array()}});
  peer.fixtures("lumbo", {{"application", {{"id", "rq:application#IOS:x"}, {"minVersion", "1.0"}, {"latestVersion", "1.0.0"}}}});
  const std::string collector = peer.url("/api/event-collector/v1");
  const auto document = work / "installation.graphql";
  platform::test::writeFile(document, "query { installation(deviceIdAndApplicationId: {deviceId: \"d\", applicationId: \"a\"}) { id } }");
  const auto tag = work / "tag.png";
  const auto drawn = run("quorb-render", {"--code", "4abcdefgh", "--size", "640x480", "--centre", "320,240", "--radius", "150",
                                          "-o", tag.string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;

  // A draft made before anyone signed in, then Ada's, and an event of her
  // session waiting for the collector.
  const auto nobodys = run("plexa", {"form", "draft", "F1", "T1", "title=Nobody's draft", "--base", base});
  ASSERT_EQ(nobodys.status, 0) << nobodys.out << nobodys.err;
  const auto signIn = run("plexa", {"user", "authenticate", "user@halvane.test", "secret", "--base", base, "--tenant", "halvane"});
  ASSERT_EQ(signIn.status, 0) << signIn.out << signIn.err;
  const auto adas = run("plexa", {"form", "draft", "F1", "T1", "title=Ada's draft", "--base", base});
  ASSERT_EQ(adas.status, 0) << adas.out << adas.err;
  peer.script("/api/event-collector/v1/event", {{"status", 500}, {"times", 1}});
  const auto posted = run("pellam", {"post-vxcode", "4abcdefgh", "--base", collector});
  ASSERT_EQ(posted.status, 0) << posted.out << posted.err;
  ASSERT_NE(posted.out.find("waiting: 1"), std::string::npos) << posted.out;

  const auto keychain = work / "home/Library/Keychains";
  const auto preferences = work / "home/Library/Preferences";
  const auto history = work / "home/Documents/Model.sqlite";
  const auto session = filesUnder(keychain);
  const auto stored = filesUnder(preferences);
  const auto settingsFile = std::ranges::find_if(stored, [](const auto& file) { return file.first.extension() == ".json"; });
  ASSERT_NE(settingsFile, stored.end());
  const fs::path settings = settingsFile->first;
  const int scans = historyRows(history);

  struct Row {
    std::string tool;
    std::vector<std::string> arguments;
  };
  const std::vector<Row> plexaRows = {
      {"plexa", {"form", "draft", "F1", "T1", "title=Undecided", "--base", base}},
      {"plexa", {"form", "show", "F1", "T1", "--base", base}},
      {"plexa", {"scenario", "4abcdefgh", "--tenant", "halvane", "--base", base}},
      {"plexa", {"store", "list", "--base", base}},
      {"plexa", {"thing", "list", "--tenant", "halvane", "--base", base}},
      {"plexa", {"application", "--base", base}},
      {"plexa", {"graphql", "--service", "vop", "--tenant", "halvane", "--document", document.string(), "--base", base}},
      {"plexa", {"user", "me", "--tenant", "halvane", "--base", base}},
      {"plexa", {"user", "authenticate", "bob@halvane.test", "bob-secret", "--tenant", "halvane", "--base", base}},
      {"scan-road", {"--base", base, "--frames", "2", tag.string()}},
  };
  // The collector reads the keychain alone.
  std::vector<Row> everyRow = plexaRows;
  everyRow.push_back({"pellam", {"post-vxcode", "4abcdefgh", "--base", collector}});
  everyRow.push_back({"pellam", {"replay", "--base", collector}});

  std::optional<platform::test::LockHeldElsewhere> keychainHeld;
  struct Condition {
    std::string name;
    std::function<void()> make;
    std::function<void()> undo;
    std::string said;  // the start of the one line
    const std::vector<Row>& rows;
    // Or this start: side by side, the tools that wait for the session's
    // lock while one holds it over its wait for the keychain say so.
    std::string orSaid = "the session's lock could not be had: ";
  };
  const Condition conditions[] = {
      {"the keychain held by another program",
       [&] {
         keychainHeld.emplace(keychain / "keychain.lock");
         ASSERT_TRUE(keychainHeld->held());
       },
       [&] { keychainHeld.reset(); }, "the keychain could not be read: ", everyRow},
      {"the settings file a folder",
       [&] {
         fs::remove(settings);
         fs::create_directory(settings);
       },
       [&] {
         fs::remove(settings);
         platform::test::writeFile(settings, settingsFile->second);
       },
       "the settings could not be read: ", plexaRows},
  };
  for (const auto& condition : conditions) {
    SCOPED_TRACE(condition.name);
    condition.make();
    if (HasFatalFailure()) return;
    const auto seen = peer.requests().size();
    // Side by side: each waits out the keychain's lock on its own.
    std::vector<::Run> results(condition.rows.size());
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < condition.rows.size(); ++i)
      running.emplace_back([&, i] { results[i] = run(condition.rows[i].tool, condition.rows[i].arguments, {}, 60s); });
    for (auto& thread : running) thread.join();
    condition.undo();
    for (std::size_t i = 0; i < condition.rows.size(); ++i) {
      const auto& row = condition.rows[i];
      const auto& result = results[i];
      SCOPED_TRACE(row.tool + " " + row.arguments.front() + " " + row.arguments.at(1));
      EXPECT_EQ(result.status, 1) << result.out << result.err;
      // plexa says it as its answer, on stdout; the others on stderr, after
      // the system log's lines.
      const auto says = [&](const std::string& text, const std::string& prefix) {
        return text.starts_with(prefix + condition.said) || text.starts_with(prefix + condition.orSaid);
      };
      if (row.tool == "plexa") {
        EXPECT_TRUE(says(result.out, "error: ")) << result.out << result.err;
        EXPECT_EQ(lines(result.out), 1u) << result.out;
      } else {
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(says(lastLine(result.err), row.tool + ": ")) << result.err;
      }
    }
    const auto requests = peer.requests();
    for (std::size_t i = seen; i < requests.size(); ++i) ADD_FAILURE() << "sent: " << requests[i]["path"];
    EXPECT_TRUE(filesUnder(keychain) == session) << "the keychain changed";
    EXPECT_TRUE(filesUnder(preferences) == stored) << "the stored user changed";
    EXPECT_EQ(historyRows(history), scans) << "a scan was filed";
  }

  // Given its own token, a command acts for the token's person: Ada's draft
  // shows while the keychain is held.
  keychainHeld.emplace(keychain / "keychain.lock");
  ASSERT_TRUE(keychainHeld->held());
  const auto withToken = run("plexa", {"form", "show", "F1", "T1", "--base", base, "--token", "access-a"}, {}, 60s);
  keychainHeld.reset();
  EXPECT_EQ(withToken.status, 0) << withToken.out << withToken.err;
  EXPECT_NE(withToken.out.find("Ada's draft"), std::string::npos) << withToken.out;

  // Nothing was lost: Ada is signed in with her draft, and her event goes
  // with her token.
  const auto shown = run("plexa", {"form", "show", "F1", "T1", "--base", base});
  EXPECT_EQ(shown.status, 0) << shown.out << shown.err;
  EXPECT_NE(shown.out.find("Ada's draft"), std::string::npos) << shown.out;
  const auto seen = peer.requests().size();
  const auto replayed = run("pellam", {"replay", "--base", collector});
  EXPECT_EQ(replayed.status, 0) << replayed.out << replayed.err;
  EXPECT_NE(replayed.out.find("waiting: 0"), std::string::npos) << replayed.out;
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), seen + 1);
  EXPECT_EQ(requests.back()["path"], "/api/event-collector/v1/event");
  EXPECT_EQ(requests.back()["headers"].value("authorization", "none"), "Bearer access-a");
}

// What is left of a session with no person stored (the settings lost, or a
// run stopped between its two writes) is ended by the first tool that
// decides who is signed in: its items leave the keychain and the identity
// server of its realm is told, once, as the app tells it. plexa removed the
// items without telling anyone.
TEST_F(ToolCommandLine, ALeftoverSessionEndedByAToolIsToldToItsRealmOnce) {
  plexa::testing::LoopbackPlatform peer;
  const std::string base = peer.baseURL();
  peer.identity(identityPeople());
  peer.load("forms");
  const auto blank = work / "blank.png";
  platform::test::writeFile(blank, platform::test::zeroPng(320, 240));
  const auto keychainFile = work / "home/Library/Keychains/keychain.json";
  const auto sessionItems = [&] {
    std::vector<std::string> accounts;
    std::ifstream file(keychainFile);
    const auto json = nlohmann::json::parse(file, nullptr, false);
    if (json.is_object() && json.contains("items"))
      for (const auto& item : json["items"])
        if (item.value("account", "").starts_with("Authorization")) accounts.push_back(item.value("account", ""));
    return accounts;
  };
  const std::pair<std::string, std::vector<std::string>> commands[] = {
      {"plexa", {"user", "me", "--base", base, "--tenant", "halvane"}},
      {"plexa", {"form", "show", "F1", "T1", "--base", base}},
      {"scan-road", {"--base", base, "--frames", "2", blank.string()}},
  };
  for (const auto& [tool, arguments] : commands) {
    SCOPED_TRACE(tool + " " + arguments.front());
    std::error_code ignored;
    fs::remove_all(work / "home", ignored);
    const auto signIn = run("plexa", {"user", "authenticate", "user@halvane.test", "secret", "--base", base, "--tenant", "halvane"});
    ASSERT_EQ(signIn.status, 0) << signIn.out << signIn.err;
    ASSERT_FALSE(sessionItems().empty());
    fs::remove_all(work / "home/Library/Preferences");
    const auto seen = peer.requests().size();
    for (int time = 0; time < 2; ++time) {
      const auto result = run(tool, arguments);
      EXPECT_NE(result.status, -1) << "still running at the time-out";
    }
    EXPECT_TRUE(sessionItems().empty()) << "the leftover's items stay";
    const auto requests = peer.requests();
    int told = 0;
    for (std::size_t i = seen; i < requests.size(); ++i) {
      if (requests[i]["path"] != "/auth/realms/halvane/protocol/openid-connect/logout") continue;
      ++told;
      EXPECT_EQ(requests[i]["form"].value("refresh_token", ""), "refresh-a");
    }
    EXPECT_EQ(told, 1);
  }
}

// A command's work is for the person the home had signed in when it began.
// Another program signs Bob in over Ada while the command waits for its
// answer (held by the platform): Ada read again is not stored over Bob's
// session, and plexa says that the home's session changed and nothing was
// stored, and fails; Ada's draft is stored as hers, never Bob's. Bob's
// session stays whole. plexa user me used to say "error: server(cancelled)".
TEST_F(ToolCommandLine, PlexaWorkBegunForAPersonIsStoredForThemOrNotAtAll) {
  plexa::testing::LoopbackPlatform peer;
  const std::string base = peer.baseURL();
  peer.identity(identityPeople());
  peer.load("forms");
  const auto signIn = [&](const std::string& email, const std::string& password, const fs::path& home) {
    const auto result = run("plexa", {"user", "authenticate", email, password, "--base", base, "--tenant", "halvane"},
                            {{"HALVANE_HOME", home.string()}});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
  };
  // Bob's session, as another program stores it: made on a home of its own,
  // then put in place of Ada's, each file whole.
  const auto bobs = work / "bob";
  signIn("bob@halvane.test", "bob-secret", bobs);
  const auto home = work / "home";
  const auto sessionFiles = [](const fs::path& at) {
    auto files = filesUnder(at / "Library/Preferences");
    files.merge(filesUnder(at / "Library/Keychains"));
    std::erase_if(files, [](const auto& file) { return file.first.extension() != ".json"; });
    return files;
  };
  std::map<fs::path, std::string> bobsSession;
  for (const auto& [file, bytes] : sessionFiles(bobs)) bobsSession[home / fs::relative(file, bobs)] = bytes;
  const auto bobSignsIn = [&] {
    for (const auto& [file, bytes] : bobsSession) {
      platform::test::writeFile(file.string() + ".new", bytes);
      fs::rename(file.string() + ".new", file);
    }
  };

  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string held;
    int status;
    std::string out;  // the start of what is printed
  };
  const Case cases[] = {
      {"user me", {"user", "me", "--tenant", "halvane"}, "/user/graphql/", 1,
       "error: the home's session changed meanwhile: nothing was stored\n"},
      {"form draft", {"form", "draft", "F1", "T1", "title=Ada's late draft"}, "/tindra/graphql/", 0, "draft "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    signIn("user@halvane.test", "secret", home);
    const auto seen = peer.requests().size();
    peer.hold(c.held);
    ::Run result;
    auto arguments = c.arguments;
    arguments.insert(arguments.end(), {"--base", base});
    std::thread command([&] { result = run("plexa", arguments, {}, 60s); });
    // The command's request has come, and waits for its answer.
    const auto arrived = [&] {
      const auto requests = peer.requests();
      return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(seen), requests.end(),
                         [&](const auto& request) { return request["path"] == c.held; });
    };
    for (int polls = 0; polls < 3000 && !arrived(); ++polls) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(arrived()) << "the command's request did not come";
    bobSignsIn();
    peer.release(c.held);
    command.join();
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_TRUE(result.out.starts_with(c.out)) << result.out << result.err;
    EXPECT_EQ(lines(result.out), 1u) << result.out;
    EXPECT_TRUE(sessionFiles(home) == bobsSession) << "Bob's session changed";
  }
  // The draft is Ada's: it shows on her form, not on Bob's.
  const auto adas = run("plexa", {"form", "show", "F1", "T1", "--base", base, "--token", "access-a"});
  EXPECT_NE(adas.out.find("Ada's late draft"), std::string::npos) << adas.out << adas.err;
  const auto bobsForm = run("plexa", {"form", "show", "F1", "T1", "--base", base});
  EXPECT_EQ(bobsForm.status, 0) << bobsForm.out << bobsForm.err;
  EXPECT_EQ(bobsForm.out.find("Ada's late draft"), std::string::npos) << bobsForm.out;
}

// A device identifier kept as bytes that are not text is set aside, the file
// holding it kept beside, and one new identifier is made and kept, which
// every later run gives. plexa device-id used to fail on it for good, and
// each event went with a new random identifier.
TEST_F(ToolCommandLine, DeviceIdThatIsNotTextIsSetAsideAndANewOneKept) {
  const auto file = work / "home/Library/Keychains/keychain.json";
  fs::create_directories(file.parent_path());
  // The bytes FF FE 00 "abc".
  const std::string kept =
      R"({"items": [{"service": "Vextra", "accessGroup": "VXTRA00001.com.vextra.shared.keychain",)"
      R"( "account": "PlexaUniversalDeviceIdentifier", "accessibility": "alwaysThisDeviceOnly", "data": "//4AYWJj"}]})";
  platform::test::writeFile(file, kept);
  const auto first = run("plexa", {"device-id"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(lines(first.out), 1u) << first.out;
  const auto second = run("plexa", {"device-id"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  std::ifstream aside(file.string() + ".corrupt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), kept);
}

}  // namespace
