#include <future>

#include "shell/backend.h"
#include "support/matchers.h"
#include "support/meeting_rig.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::IsEmpty;

struct Page {
    Page()
        : backend(
              {}, [this](std::string_view name, const std::string& payload) { events.add(name, payload); }, [] {}) {}

    /// Returns at once; the reply comes once the commands before it have run.
    std::future<Reply> listen(const std::string& event) {
        std::promise<Reply> reply;
        auto answered = reply.get_future();
        backend.commands().dispatch("plugin:event|listen", Json::Object{{"event", event}},
                                    [reply = std::move(reply)](Reply id) mutable { reply.set_value(std::move(id)); });
        return answered;
    }

    void ask_to_join() {
        backend.on_second_instance(parse_command_line({"meet", "join", "--url", MeetingRig::meet_link}).value());
    }

    EventLog events;
    Backend backend;
};

TEST(PageEvents, APageLoadedAgainIsAskedOnceItListens) {
    Page page;
    page.backend.app_setup({});
    MUST(page.listen("meet-bot:join-requested").get());

    page.backend.on_page_gone();
    page.ask_to_join();
    EXPECT_THAT(page.events.take_all("meet-bot:join-requested"), IsEmpty());

    MUST(page.listen("meet-bot:join-requested").get());
    EXPECT_EQ(page.events.next("meet-bot:join-requested")["url"], MeetingRig::meet_link);
    page.ask_to_join();
    EXPECT_EQ(page.events.next("meet-bot:join-requested")["url"], MeetingRig::meet_link);
}

// Commands run in turn, so a listen of the page that went may run after it has gone. It must not take what waits for
// the next page.
TEST(PageEvents, TheGonePagesLastListenIsNotHeard) {
    Page page;
    page.backend.app_setup({});
    std::promise<void> opened;
    page.backend.app().tasks().enqueue([gate = opened.get_future()] { gate.wait(); });
    auto stale = page.listen("meet-bot:join-requested");

    page.backend.on_page_gone();
    page.ask_to_join();
    opened.set_value();
    MUST(stale.get());
    EXPECT_THAT(page.events.take_all("meet-bot:join-requested"), IsEmpty());

    MUST(page.listen("meet-bot:join-requested").get());
    EXPECT_EQ(page.events.next("meet-bot:join-requested")["url"], MeetingRig::meet_link);
}

}  // namespace
}  // namespace kvaro::testing
