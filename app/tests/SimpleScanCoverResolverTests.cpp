/*
 * Checks SimpleScanCoverResolver with a stub scenario service and a recording delegate. The stub
 * keeps each vxcode it is asked about and holds the completion until the test answers. The
 * delegate counts finishes and keeps failures. A resolver is built from a URL template and given a
 * detected tag. When the test answers, the filled URL appears as an "open" line in the platform
 * Journal and the delegate finishes; a scan error fails instead. Other tests build the template
 * variables from a thing, check that an answer after the resolver is released does nothing, and
 * check that an unclosed brace makes init return nothing.
 */
#include "modules/common/SimpleScanCoverResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Journal.h"
#include "services/scan/Scan.h"
#include "services/scan/ScenarioService.h"
#include "services/thing/Thing.h"

namespace halvane {
namespace {

// Keeps every question and answers when the test says so.
class PendingScenarioService final : public plexa::ScenarioService {
 public:
  // Records the question and holds the completion without calling it, so the test decides when the
  // answer arrives.
  void matchingScenario(const std::string& vxcode, plexa::ScenarioResponseOptions options, Completion completion) override {
    asked.push_back(vxcode);
    lastOptions = options;
    pending.push_back(std::move(completion));
  }
  void answer(std::shared_ptr<plexa::Scan> scan) {
    // Answers the oldest pending question first. Call it only while at least one question is
    // pending.
    auto completion = std::move(pending.front());
    pending.erase(pending.begin());
    completion(std::move(scan));
  }
  std::vector<std::string> asked;
  // Starts from a zero value and is overwritten by each matchingScenario call.
  plexa::ScenarioResponseOptions lastOptions{std::int64_t{0}};
  std::vector<Completion> pending;
};

class RecordingResolverDelegate final : public SimpleScanCoverResolverDelegate {
 public:
  void simpleScanCoverResolverDidFinish() override { ++finished; }
  void simpleScanCoverResolverDidFail(const plexa::ScenarioError& with) override { failures.push_back(with); }
  int finished = 0;
  std::vector<plexa::ScenarioError> failures;
};

std::shared_ptr<plexa::Scan> scanOf(std::shared_ptr<plexa::Thing> thing, std::optional<plexa::ScenarioError> error = std::nullopt) {
  // Uses the same code as the tag in resolveTag. Every other field is empty except the thing, the
  // time and the optional error.
  return plexa::Scan::init(plexa::Quorb("AB12CD34E"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::move(thing), std::chrono::system_clock::now(), std::move(error));
}

std::shared_ptr<plexa::Thing> pumpThing(plexa::Thing::Attributes::Entries attributes = {}) {
  return plexa::Thing::init("thing-7", "ws", plexa::LocalizedAttribute<std::string>("rq:name", "Pump"),
                            plexa::Thing::Attributes(std::move(attributes)));
}

// Keeps lines containing "open ", so both "system open" and "refused open" entries count.
std::vector<std::string> openLines() {
  std::vector<std::string> lines;
  for (const auto& line : platform::Journal::lines()) {
    if (line.find("open ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

struct ResolverFixture {
  explicit ResolverFixture(std::string_view callback) {
    // The Journal is cleared first, so openLines sees only this fixture's lines. The init result
    // is dereferenced, so the callback template must be valid.
    platform::Journal::clear();
    resolver = *SimpleScanCoverResolver::init(callback, "hand over", service);
    resolver->setDelegate(delegate);
  }
  // Resolves a detected tag; counts the cover completion's calls.
  void resolveTag() {
    // A tag with id 1, the scan code, and two nine-element vectors of zeros.
    resolver->resolve(std::make_shared<ombrix::Quorb>(1, "AB12CD34E", std::vector<double>(9), std::vector<double>(9)),
                      [this](std::shared_ptr<const ombrix::Cover>) { ++coverCalls; });
  }
  std::shared_ptr<PendingScenarioService> service = std::make_shared<PendingScenarioService>();
  std::shared_ptr<RecordingResolverDelegate> delegate = std::make_shared<RecordingResolverDelegate>();
  std::shared_ptr<SimpleScanCoverResolver> resolver;
  int coverCalls = 0;
};

TEST(SimpleScanCoverResolver, TemplateVariables) {
  using V = SimpleScanCoverResolver::Variables;
  // Without a thing, only vxcode is defined.
  EXPECT_EQ(SimpleScanCoverResolver::templateVariables(nullptr, "AB12CD34E"), (V{{"vxcode", "AB12CD34E"}}));
  // No unique id and no picture: empty texts, still defined.
  EXPECT_EQ(SimpleScanCoverResolver::templateVariables(pumpThing(), "AB12CD34E"),
            (V{{"vxcode", "AB12CD34E"}, {"thing.id", "thing-7"}, {"thing.name", "Pump"}, {"thing.uniqueId", ""}, {"thing.image", ""}}));
  auto withAll = pumpThing({{"serial", plexa::LocalizedValue<std::string>("S-1")}, {"site", plexa::LocalizedValue<std::string>("Nord")}});
  withAll->setUniqueId(plexa::LocalizedAttribute<std::string>("rq:uniqueId", "U-9"));
  withAll->setImage(plexa::LocalizedAttribute<std::string>("rq:image", "https://img.test/p.png"));
  const auto variables = SimpleScanCoverResolver::templateVariables(withAll, "AB12CD34E");
  // Seven variables: vxcode, four thing fields, and one per attribute (serial and site).
  EXPECT_EQ(variables.size(), 7u);
  EXPECT_EQ(variables.at("thing.uniqueId"), "U-9");
  EXPECT_EQ(variables.at("thing.image"), "https://img.test/p.png");
  EXPECT_EQ(variables.at("thing.attributes.serial"), "S-1");
  EXPECT_EQ(variables.at("thing.attributes.site"), "Nord");
}

TEST(SimpleScanCoverResolver, OpensTheFilledTemplateAndFinishes) {
  struct Case {
    const char* callback;
    bool withThing;
    const char* journal;
  };
  const Case cases[] = {
      // Without a thing, its variables are undefined and drop out.
      {"https://other.test/scan/{vxcode}{?thing.id,thing.name}", false, "system open https://other.test/scan/AB12CD34E"},
      {"https://other.test/scan/{vxcode}{?thing.id,thing.name}", true,
       "system open https://other.test/scan/AB12CD34E?thing.id=thing-7&thing.name=Pump"},
      // The opener refuses the scheme; the hand-over still counts as done.
      {"javascript:{vxcode}", false, "refused open javascript:AB12CD34E"},
      {"file:///tmp/{vxcode}", false, "refused open file:///tmp/AB12CD34E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callback);
    ResolverFixture fixture(c.callback);
    fixture.resolveTag();
    ASSERT_EQ(fixture.service->asked, std::vector<std::string>{"AB12CD34E"});
    EXPECT_EQ(fixture.service->lastOptions, plexa::ScenarioResponseOptions::all);
    // Nothing is opened before the answer arrives; opening happens only in the completion.
    EXPECT_TRUE(openLines().empty());
    fixture.service->answer(scanOf(c.withThing ? pumpThing() : nullptr));
    EXPECT_EQ(openLines(), std::vector<std::string>{c.journal});
    EXPECT_EQ(fixture.delegate->finished, 1);
    EXPECT_TRUE(fixture.delegate->failures.empty());
    // The cover completion is never called in these paths, whether the URL is opened or refused.
    EXPECT_EQ(fixture.coverCalls, 0);
  }
}

TEST(SimpleScanCoverResolver, ScanErrorFailsAndOpensNothing) {
  ResolverFixture fixture("https://other.test/{vxcode}");
  fixture.resolveTag();
  fixture.service->answer(scanOf(nullptr, plexa::ScenarioError::quorbNotRecognize()));
  EXPECT_TRUE(openLines().empty());
  EXPECT_EQ(fixture.delegate->finished, 0);
  ASSERT_EQ(fixture.delegate->failures.size(), 1u);
  EXPECT_EQ(fixture.delegate->failures[0].kind(), plexa::ScenarioError::ScenarioErrorStatus::quorbNotRecognize);
  EXPECT_EQ(fixture.coverCalls, 0);
}

TEST(SimpleScanCoverResolver, AnswerAfterTheResolverIsGoneIsDropped) {
  ResolverFixture fixture("https://other.test/{vxcode}");
  fixture.resolveTag();
  // The resolver is released while its question is still pending. The answer that follows must
  // open nothing and finish nothing.
  fixture.resolver.reset();
  fixture.service->answer(scanOf(nullptr));
  EXPECT_TRUE(openLines().empty());
  EXPECT_EQ(fixture.delegate->finished, 0);
}

TEST(SimpleScanCoverResolver, MalformedTemplateIsRefused) {
  // A template with an unclosed brace makes init return no resolver.
  EXPECT_FALSE(SimpleScanCoverResolver::init("https://other.test/{vxcode", std::nullopt, nullptr));
}

}  // namespace
}  // namespace halvane
