// The in-app message banner: slides and timers on a manual clock, the tap
// with its click event at the loopback collector and the link opener, and
// icons through the shared picture cache.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>

#include "events/Pellam.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Base64.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "services/api/ResultMap.h"
#include "services/common/Service.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/messaging/views/AppMessageContainerView.h"
#include "services/messaging/views/AppMessageContainerViewDelegate.h"
#include "services/messaging/views/AppMessageView.h"
#include "services/messaging/views/UIImageView.h"

namespace plexa {
namespace {

// Builds a red banner with text "Text of <id>" and a fixed code; an action or icon is parsed only
// when given.
AppMessage bannerMessage(const std::string& id, std::optional<std::int64_t> duration = std::nullopt,
                         const char* action = nullptr, const std::string& icon = {})
{
    AppMessage message{id, "name " + id, platform::Color{1, 0, 0, 1}, "Text of " + id, std::nullopt, std::nullopt,
                       duration, std::nullopt, std::string("4abcdefgh")};
    if (action) message.action = platform::URLComponents::parse(action);
    if (!icon.empty()) message.icon = platform::URLComponents::parse(icon);
    return message;
}

// Records each delegate call as a line of text, in order, and answers the should-open question
// with opens, which stays true unless a case turns it off.
class RecordingBannerDelegate final : public AppMessageContainerViewDelegate {
public:
    void appMessageContainerView(AppMessageContainerView&, const AppMessage& didClose) override
    {
        events.push_back("close " + didClose.id);
    }
    void appMessageContainerView(AppMessageContainerView&, const std::shared_ptr<AppMessageView>& didDisplay) override
    {
        // The suffix marks a view that already has a superview. The expected lines have none, so
        // display is reported before the view is added.
        events.push_back("display " + didDisplay->appMessage().id + (didDisplay->superview() ? " (already added)" : ""));
    }
    bool appMessageContainerView(AppMessageContainerView&, const platform::URLComponents& shouldOpen,
                                 const AppMessage& for_) override
    {
        events.push_back("should open " + shouldOpen.string() + " for " + for_.id);
        return opens;
    }

    std::vector<std::string> events;
    bool opens = true;
};

// Records where the banner sits at each layout pass of the container.
class ProbedContainer final : public AppMessageContainerView {
public:
    using AppMessageContainerView::AppMessageContainerView;
    struct Placement {
        double constant;
        platform::Rect frame;
    };
    void layoutSubviews() override
    {
        AppMessageContainerView::layoutSubviews();
        // Each pass with both a banner and its bottom constraint records the constant and the
        // frame, giving one entry before the slide and one after.
        if (currentAppMessageView() && currentBottomConstraint())
            placements.push_back({currentBottomConstraint()->constant(), currentAppMessageView()->frame()});
    }
    std::vector<Placement> placements;
};

// The y of the banner's lower edge: in a 200-point container, 260 means 60 points below and 280
// means 80 below.
double bannerBottom(const platform::Rect& frame) { return frame.origin.y + frame.height(); }

// The property animators run so far: (duration, damping).
std::vector<std::pair<double, double>> animatorRuns()
{
    std::vector<std::pair<double, double>> found;
    // Only animator records are kept, in journal order, so the last entry is the latest slide.
    for (const auto& record : platform::AnimationJournal::records())
        if (record.kind == "animator") found.emplace_back(record.duration, record.damping);
    return found;
}

// An answer's message: links of any scheme are kept for the opener to judge.
TEST(AppMessageTest, ReadsAnswersWithLinksOfAnyScheme)
{
    // Lays the case's fields over a valid banner answer. update replaces whole fields, so each
    // case changes one field and leaves the rest valid.
    const auto answer = [](nlohmann::json content) {
        nlohmann::json fields{{"id", "m1"}, {"name", "Welcome"},
                              {"content", {{"type", "BANNER"}, {"color", {{"r", 0}, {"g", 0}, {"b", 255}, {"a", 255}}},
                                           {"text", "Hi"}, {"icon", nullptr}, {"action", nullptr}, {"duration", nullptr}}}};
        fields["content"].update(content);
        return AppMessage::init(AppMessage::MatchingAppMessage(ResultMap(fields)), std::nullopt, std::nullopt);
    };
    struct Case {
        const char* name;
        nlohmann::json content;
        bool message;
        std::optional<std::string> action;
        std::optional<std::string> icon;
    };
    const auto iconAt = [](nlohmann::json href) { return nlohmann::json{{"node", {{"link", {{"href", href}}}}}}; };
    // Links of any scheme are kept and a relative action becomes no action. An icon with a null
    // node is dropped, but a node without link or href, missing text, or a colour without alpha
    // makes the whole answer unreadable.
    const Case cases[] = {
        {"app link", {{"action", "halvane://form?id=rq:form%231"}}, true, "halvane://form?id=rq:form%231", std::nullopt},
        {"script link", {{"action", "javascript:alert(1)"}}, true, "javascript:alert(1)", std::nullopt},
        {"relative action", {{"action", "offers/1"}}, true, std::nullopt, std::nullopt},
        {"icon of another scheme", {{"icon", iconAt("ftp://files.test/i.png")}}, true, std::nullopt, "ftp://files.test/i.png"},
        {"icon without node", {{"icon", {{"node", nullptr}}}}, true, std::nullopt, std::nullopt},
        {"icon node without link", {{"icon", {{"node", nlohmann::json::object()}}}}, false, std::nullopt, std::nullopt},
        {"icon without href", {{"icon", iconAt(nullptr)}}, false, std::nullopt, std::nullopt},
        {"no text", {{"text", nullptr}}, false, std::nullopt, std::nullopt},
        {"colour without alpha", {{"color", {{"r", 0}, {"g", 0}, {"b", 255}}}}, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = answer(c.content);
        ASSERT_EQ(message.has_value(), c.message);
        if (!message) continue;
        EXPECT_EQ(message->action ? std::optional(message->action->string()) : std::nullopt, c.action);
        EXPECT_EQ(message->icon ? std::optional(message->icon->string()) : std::nullopt, c.icon);
    }
}

class AppMessageBannerTest : public testing::LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        platform::Clock::setCurrent(clock);
        platform::AnimationJournal::clear();
        // The manual clock is installed before the container exists, so banner timers move only
        // when a test calls pass.
        container = std::make_shared<ProbedContainer>(platform::Rect(0, 0, 320, 200));
        container->setDelegate(delegate);
    }
    void TearDown() override
    {
        // The container is released before the loop drains, and the manual clock stays installed
        // until afterwards, so anything still queued runs under the same clock.
        container.reset();
        platform::RunLoop::main().runUntilIdle();
        platform::Clock::setCurrent(nullptr);
        LoggingHome::TearDown();
    }

    // Moves the clock on and runs what became due.
    void pass(double seconds)
    {
        // Seconds become whole nanoseconds, so pass(0.3) advances 300000000 ns; then everything
        // due by the new time runs.
        clock->advance(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
        platform::RunLoop::main().runUntilIdle();
    }
    std::string shownId() const
    {
        return container->currentAppMessageView() ? container->currentAppMessageView()->appMessage().id : "";
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<RecordingBannerDelegate> delegate = std::make_shared<RecordingBannerDelegate>();
    std::shared_ptr<ProbedContainer> container;
};

TEST_F(AppMessageBannerTest, SlidesUpFromBelowRestsAndSlidesOut)
{
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        // Animated slides take 0.3 seconds and unanimated ones 0, but both run one animator each,
        // so the same checks hold for both.
        const double time = animated ? 0.3 : 0;
        platform::AnimationJournal::clear();
        delegate->events.clear();
        // A fresh container per pass keeps the placements and events of one pass out of the other.
        container = std::make_shared<ProbedContainer>(platform::Rect(0, 0, 320, 200));
        container->setDelegate(delegate);
        EXPECT_TRUE(container->layer().masksToBounds);

        container->display(bannerMessage("m1"), animated);
        EXPECT_EQ(delegate->events, std::vector<std::string>{"display m1"});
        const auto& placed = container->placements;
        ASSERT_EQ(placed.size(), 2u);
        // Laid out 60 points below the bottom edge, then animated to rest.
        EXPECT_EQ(placed[0].constant, -60);
        // With height 60 and constant -60 the lower edge sits at 200 + 60 = 260; at rest the frame
        // starts at y 140, which is 200 - 60.
        EXPECT_EQ(bannerBottom(placed[0].frame), 260);
        EXPECT_EQ(placed[1].constant, 0);
        EXPECT_EQ(placed[1].frame, platform::Rect(0, 140, 320, 60));
        // Sliding in uses damping 0.9 and sliding out uses 1.0, both over the same time.
        EXPECT_EQ(animatorRuns(), (std::vector<std::pair<double, double>>{{time, 0.9}}));

        bool closed = false;
        container->close(animated, [&] { closed = true; });
        // Closing moves the banner to -80, twenty points further than where it entered, so its
        // lower edge reaches 280.
        EXPECT_EQ(placed.back().constant, -80);
        EXPECT_EQ(bannerBottom(placed.back().frame), 280);
        EXPECT_EQ(animatorRuns(), (std::vector<std::pair<double, double>>{{time, 0.9}, {time, 1.0}}));
        // When animated, draining the loop without moving the clock does not end the slide, so the
        // completion waits for the 0.3 seconds.
        if (animated) {
            platform::RunLoop::main().runUntilIdle();
            EXPECT_FALSE(closed) << "before the slide ends";
        }
        pass(time);
        EXPECT_TRUE(closed);
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"display m1", "close m1"}));
        // After closing, the view, its constraint and every subview are gone, so the container is
        // empty again.
        EXPECT_FALSE(container->currentAppMessageView());
        EXPECT_FALSE(container->currentBottomConstraint());
        EXPECT_TRUE(container->subviews().empty());
    }
}

TEST_F(AppMessageBannerTest, LaysTheLabelAfterTheIconOrTheLeadingEdge)
{
    struct Case {
        std::string icon;
        double labelX;
    };
    // An icon address that is not http or https is not fetched: the icon
    // keeps its placeholder, here no picture.
    const Case cases[] = {{"", 15}, {"ftp://127.0.0.1:9/icon.png", 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        const auto banner = std::make_shared<AppMessageView>(bannerMessage("m1", std::nullopt, nullptr, c.icon),
                                                             platform::Rect(0, 0, 320, 60));
        auto& view = *banner;
        // The label exists only once setupViews has run.
        EXPECT_FALSE(view.messageLabel());
        view.setupViews();
        view.layoutIfNeeded();
        platform::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(view.messageLabel());
        const auto& label = *view.messageLabel();
        // The label starts at 15 without an icon, or at 60 with one (icon at 15, width 30, plus
        // 15). It keeps 8 points at the right and top and takes 44 of the 60-point height.
        EXPECT_EQ(label.frame(), platform::Rect(c.labelX, 8, 320 - 8 - c.labelX, 44));
        EXPECT_EQ(label.text(), "Text of m1");
        EXPECT_EQ(label.numberOfLines(), 0);
        // White text over the message's red background.
        EXPECT_EQ(label.textColor(), (platform::Color{1, 1, 1, 1}));
        EXPECT_EQ(view.backgroundColor(), (platform::Color{1, 0, 0, 1}));
        if (c.icon.empty()) {
            EXPECT_FALSE(view.iconImage());
        } else {
            ASSERT_TRUE(view.iconImage());
            EXPECT_EQ(view.iconImage()->frame(), platform::Rect(15, 15, 30, 30));
            EXPECT_FALSE(view.iconImage()->image());
        }
    }
}

TEST_F(AppMessageBannerTest, AMessageWithTheShownIdChangesNothing)
{
    // A message with the shown id is ignored even with new text and a 5-second timer. The same
    // view stays, nothing closes it after 10 seconds, and no second slide runs.
    container->display(bannerMessage("m1"), true);
    const auto banner = container->currentAppMessageView();
    auto sameId = bannerMessage("m1", 5);
    sameId.text = "Other text";
    container->display(sameId, true);
    pass(10);
    EXPECT_EQ(container->currentAppMessageView(), banner);
    EXPECT_EQ(banner->messageLabel()->text(), "Text of m1");
    EXPECT_EQ(delegate->events, std::vector<std::string>{"display m1"});
    EXPECT_EQ(animatorRuns().size(), 1u);
}

TEST_F(AppMessageBannerTest, OnlyTheLastOfTwoDisplaysWaitsForATimedBanner)
{
    // The timed banner has settled. While it shows, each later message replaces the one waiting,
    // so first is dropped and second waits.
    container->display(bannerMessage("timed", 5), true);
    pass(0.3);
    container->display(bannerMessage("first"), true);
    container->display(bannerMessage("second"), true);
    ASSERT_TRUE(container->nextAppMessage());
    EXPECT_EQ(container->nextAppMessage()->id, "second");
    EXPECT_EQ(shownId(), "timed");

    // Together with the earlier 0.3, this makes the 5 seconds after which the timer slides the
    // banner out, and 0.3 seconds later the waiting message shows.
    pass(4.7);  // the timer closes the banner, animated
    EXPECT_EQ(container->currentBottomConstraint()->constant(), -80);
    pass(0.3);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"display timed", "close timed", "display second"}));
    EXPECT_EQ(shownId(), "second");
    EXPECT_FALSE(container->nextAppMessage());
    // The waiting message slid in animated.
    EXPECT_EQ(animatorRuns().back(), (std::pair<double, double>{0.3, 0.9}));
}

TEST_F(AppMessageBannerTest, AnUntimedBannerClosesBeforeTheNextSlidesIn)
{
    // An untimed banner is slid out before the next comes in: b waits while a leaves, and then
    // only b remains among the subviews.
    container->display(bannerMessage("a"), true);
    pass(0.3);
    container->display(bannerMessage("b"), true);
    EXPECT_EQ(shownId(), "a") << "sliding out";
    pass(0.3);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"display a", "close a", "display b"}));
    EXPECT_EQ(shownId(), "b");
    EXPECT_EQ(container->subviews().size(), 1u);
}

TEST_F(AppMessageBannerTest, ADurationOfZeroClosesOnTheNextLoopTurn)
{
    // A zero duration schedules the close rather than running it inside display, so the banner
    // rests at 0 first and moves to -80 on the next loop turn.
    container->display(bannerMessage("brief", 0), false);
    EXPECT_EQ(container->currentBottomConstraint()->constant(), 0);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(container->currentBottomConstraint()->constant(), -80);
    pass(0.3);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"display brief", "close brief"}));
    EXPECT_EQ(shownId(), "");
}

TEST_F(AppMessageBannerTest, DisplayTimesFromTheServerAreBounded)
{
    struct Case {
        std::int64_t duration;
        bool shownAfterADay;
    };
    // A negative duration leaves nothing shown after a simulated day, as zero would. The largest
    // int64 value keeps the banner shown after that day rather than closing it early.
    const Case cases[] = {{-5, false}, {std::numeric_limits<std::int64_t>::max(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        container->display(bannerMessage(std::to_string(c.duration), c.duration), false);
        platform::RunLoop::main().runUntilIdle();
        pass(86400);
        EXPECT_EQ(shownId(), c.shownAfterADay ? std::to_string(c.duration) : "");
        // Each case closes its banner, so the next id is shown directly instead of waiting behind
        // it.
        container->close(false, nullptr);
        platform::RunLoop::main().runUntilIdle();
    }
}

TEST_F(AppMessageBannerTest, CloseCompletesWithoutABannerAndShowsTheWaitingMessage)
{
    bool completed = false;
    // With nothing shown, close still calls its completion, and no delegate event is produced.
    container->close(false, [&] { completed = true; });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(delegate->events.empty());

    container->display(bannerMessage("timed", 60), false);
    // The second display waits behind the 60-second banner, and closing by hand brings it up.
    container->display(bannerMessage("waiting"), false);
    completed = false;
    container->close(false, [&] { completed = true; });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(shownId(), "waiting");
    // The closed banner's timer went with it.
    pass(60);
    EXPECT_EQ(shownId(), "waiting");
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"display timed", "close timed", "display waiting"}));
}

TEST_F(AppMessageBannerTest, ReceivedMessagesAreDisplayedAndFailuresLogged)
{
    LogConfig::default_()->setWriteToFile(true);
    // A failed answer shows nothing and logs a line naming the receiving function and the error's
    // status.
    container->onInAppMessageReceive(std::unexpected(ServerError(ServerError::ServerErrorStatus::emptyResponse)));
    EXPECT_EQ(shownId(), "");
    EXPECT_TRUE(std::ranges::any_of(systemLines, [](const std::string& line) {
        return line.find("onInAppMessageReceive(data:)") != std::string::npos
            && line.find("Receive app message with error: emptyResponse") != std::string::npos;
    }));

    // A received message is displayed animated, as the single 0.3-second animator shows.
    container->onInAppMessageReceive(bannerMessage("m1"));
    EXPECT_EQ(shownId(), "m1");
    EXPECT_EQ(animatorRuns(), (std::vector<std::pair<double, double>>{{0.3, 0.9}}));
    // A delegate gone is not called.
    delegate.reset();
    container->display(bannerMessage("m2"), false);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(shownId(), "m2");
}

class OpenedLinks final : public platform::ApplicationDelegate {
public:
    // Records each URL the application's delegate is asked to open and reports it opened.
    bool open(platform::Application&, const std::string& url, const platform::OpenURLOptions&) override
    {
        links.push_back(url);
        return true;
    }
    std::vector<std::string> links;
};

// The tap and the icon, with the loopback platform as collector and file host.
class AppMessageBannerNetworkTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // Event tracking is pointed at the loopback peer's collector path, so taps post events
        // where events() can read them.
        pellam::Pellam::setDefault(pellam::Pellam::make(pellam::Pellam::Environment::custom(
            replacingPlaceholder(peer.baseURL(), "") + "api/event-collector/v1")));
        // System opens are captured instead of performed. The application's delegate is saved
        // first, so TearDown can restore it, then swapped for a recorder.
        platform::Application::setSystemOpener([this](const std::string& url) {
            systemOpened.push_back(url);
            return true;
        });
        previousDelegate = platform::Application::shared().delegate();
        platform::Application::shared().setDelegate(appOpened);
    }
    void TearDown() override
    {
        // Queued work runs before the opener and collector are removed, so late callbacks still
        // reach the recorders.
        platform::RunLoop::main().runUntilIdle();
        platform::Application::shared().setDelegate(previousDelegate);
        platform::Application::setSystemOpener(nullptr);
        pellam::Pellam::setDefault(nullptr);
        NetworkFixture::TearDown();
    }

    // The bodies posted to the collector's event path.
    std::vector<nlohmann::json> events()
    {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : peer.requests())
            if (request["path"] == "/api/event-collector/v1/event")
                bodies.push_back(nlohmann::json::parse(request["body"].get<std::string>(), nullptr, false));
        return bodies;
    }
    std::size_t requestsTo(const std::string& path)
    {
        const auto requests = peer.requests();
        return static_cast<std::size_t>(std::ranges::count_if(requests, [&](const auto& r) { return r["path"] == path; }));
    }

    static void tap(AppMessageContainerView& container)
    {
        const auto& recognizers = container.currentAppMessageView()->gestureRecognizers();
        // A banner carries exactly one recognizer, a tap recognizer. A failing ASSERT here returns
        // only from this helper, not from the calling test.
        ASSERT_EQ(recognizers.size(), 1u);
        auto* tapRecognizer = dynamic_cast<platform::TapGestureRecognizer*>(recognizers[0].get());
        ASSERT_TRUE(tapRecognizer);
        tapRecognizer->tap();
    }

    std::vector<std::string> systemOpened;
    std::shared_ptr<OpenedLinks> appOpened = std::make_shared<OpenedLinks>();
    std::shared_ptr<platform::ApplicationDelegate> previousDelegate;
};

TEST_F(AppMessageBannerNetworkTest, ATapPostsTheClickAndOpensOnlySafeLinksThroughTheOpener)
{
    struct Case {
        const char* action;
        std::optional<bool> delegateOpens;  // none: no delegate
        const char* system;                 // what the system opener got
        const char* app;                    // what the application's delegate got
    };
    // A web link with no delegate goes to the system opener, and the custom-scheme link goes to
    // the application's delegate when allowed. A tel link goes to the system. A refused mailto,
    // and script, file or data links, open nothing.
    const Case cases[] = {
        {"https://example.com/offer?x=1", std::nullopt, "https://example.com/offer?x=1", nullptr},
        {"halvane://form?id=rq:form%231", true, nullptr, "halvane://form?id=rq:form%231"},
        {"tel:+33123456789", true, "tel:+33123456789", nullptr},
        {"mailto:help@example.com", false, nullptr, nullptr},
        {"javascript:alert(1)", true, nullptr, nullptr},
        {"file:///etc/passwd", std::nullopt, nullptr, nullptr},
        {"data:text/html,hi", true, nullptr, nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        systemOpened.clear();
        appOpened->links.clear();
        const auto delegate = std::make_shared<RecordingBannerDelegate>();
        // opens defaults to true, but the delegate is attached only when the case gives a value,
        // so a none case runs with no banner delegate.
        delegate->opens = c.delegateOpens.value_or(true);
        auto container = std::make_shared<AppMessageContainerView>(platform::Rect(0, 0, 320, 200));
        if (c.delegateOpens) container->setDelegate(delegate);
        // Ids run m0, m1, ..., so posted events can be matched back to their case.
        const std::string id = "m" + std::to_string(index++);
        container->display(bannerMessage(id, std::nullopt, c.action), false);
        tap(*container);
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(systemOpened, c.system ? std::vector<std::string>{c.system} : std::vector<std::string>{});
        EXPECT_EQ(appOpened->links, c.app ? std::vector<std::string>{c.app} : std::vector<std::string>{});
        if (c.delegateOpens) {
            EXPECT_EQ(delegate->events.back(), std::string("should open ") + c.action + " for " + id);
        }
        // A tap never closes the banner, whether or not anything opened.
        EXPECT_EQ(container->currentAppMessageView()->appMessage().id, id) << "the banner stays";
    }

    // Without an action a tap does nothing, no event either.
    auto container = std::make_shared<AppMessageContainerView>(platform::Rect(0, 0, 320, 200));
    // A banner without action is tapped too; the exact count below shows it posted nothing.
    container->display(bannerMessage("no-action"), false);
    tap(*container);

    const std::size_t count = std::size(cases);
    // Events arrive over the network in any order, so the test waits for one per case and sorts by
    // the number after m. An event without elementId sorts as 99.
    ASSERT_TRUE(testing::runMainUntil([&] { return events().size() >= count; }));
    auto posted = events();
    ASSERT_EQ(posted.size(), count);
    std::ranges::sort(posted, {}, [](const nlohmann::json& e) { return std::stoi(e.value("elementId", "m99").substr(1)); });
    for (std::size_t i = 0; i < count; ++i) {
        // Every tapped link posts a click event with its id, its action as given and the message's
        // code, including links that were not opened.
        EXPECT_EQ(posted[i]["@type"], "ElementClickedEvent");
        EXPECT_EQ(posted[i]["elementId"], "m" + std::to_string(i));
        EXPECT_EQ(posted[i]["elementAction"], cases[i].action);
        EXPECT_EQ(posted[i]["vxcode"], "4abcdefgh");
    }
}

TEST_F(AppMessageBannerNetworkTest, IconsComeOverHttpThroughTheSharedCache)
{
    std::vector<std::uint8_t> rgba;
    // Seven by five pixels of one colour, four bytes each, so a width of 7 can be checked after
    // the PNG round trip.
    for (int i = 0; i < 7 * 5; ++i) rgba.insert(rgba.end(), {0, 128, 255, 255});
    const auto png = platform::Image::fromRGBA(7, 5, std::move(rgba))->pngData();
    ASSERT_TRUE(png);
    peer.store({{"files",
                 {{"/icon.png", {{"base64", platform::base64Encode(*png)}, {"type", "image/png"}}},
                  {"/notes.txt", {{"content", "not a picture"}}}}}});

    // Failures leave the placeholder.
    const auto placeholder = platform::Image::fromRGBA(1, 1, {9, 9, 9, 255});
    struct Case {
        std::string address;
        std::size_t requests;
    };
    // Http failures cost one request each. Addresses that are not http or https, or not links at
    // all, are refused before any request.
    const Case failures[] = {
        {peer.url("/files/missing.png"), 1},    // answered 404
        {peer.url("/files/notes.txt"), 1},      // answered with text
        {"ftp://localhost/files/icon.png", 0},  // not http or https
        {"not a link", 0},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.address);
        const auto before = peer.requests().size();
        auto view = std::make_shared<platform::ImageView>();
        bool finished = false;
        // Every failure still calls the completion and leaves the given placeholder in the view.
        UIImageView::loadImage(*view, c.address, *placeholder, [&] { finished = true; });
        ASSERT_TRUE(testing::runMainUntil([&] { return finished; }));
        ASSERT_TRUE(view->image());
        EXPECT_TRUE(*view->image() == *placeholder);
        EXPECT_EQ(peer.requests().size() - before, c.requests);
    }

    // A banner's icon is fetched once; a second banner takes it from the cache at once.
    const std::string icon = peer.url("/files/icon.png");
    const auto firstBanner = std::make_shared<AppMessageView>(bannerMessage("m1", std::nullopt, nullptr, icon));
    auto& first = *firstBanner;
    first.setupViews();
    // Unlike the failures, a banner's icon has no picture at all while loading.
    EXPECT_FALSE(first.iconImage()->image()) << "no placeholder while loading";
    ASSERT_TRUE(testing::runMainUntil([&] { return first.iconImage()->image().has_value(); }));
    EXPECT_EQ(first.iconImage()->image()->pixelWidth(), 7);
    const auto secondBanner = std::make_shared<AppMessageView>(bannerMessage("m2", std::nullopt, nullptr, icon));
    auto& second = *secondBanner;
    // The second banner has the picture as soon as setupViews returns, without running the loop,
    // and the server saw one request for the icon.
    second.setupViews();
    ASSERT_TRUE(second.iconImage()->image());
    EXPECT_EQ(second.iconImage()->image()->pixelWidth(), 7);
    EXPECT_EQ(requestsTo("/files/icon.png"), 1u);
}

} // namespace
} // namespace plexa
