#include "e2e/rig/window.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(Shell, ServesThePageFromTheExecutableInTheSystemsTheme) {
    for (const auto theme : {Theme::Light, Theme::Dark}) {
        Window window({.theme = theme});
        EXPECT_EQ(window.evaluate("location.origin"), "app://kvaro");
        EXPECT_EQ(window.evaluate("matchMedia('(prefers-color-scheme: dark)').matches"), theme == Theme::Dark);
        window.resize(1280, 860);
        window.screenshot(theme == Theme::Dark ? "start-dark" : "start-light");
    }
}

TEST(Shell, KeepsThePagesStorageAcrossStarts) {
    Window window;
    window.evaluate("localStorage.width = '240'");
    window.restart();
    EXPECT_EQ(window.evaluate("localStorage.width"), "240");
}

TEST(Shell, AnswersOnlyTheGrantedPluginCommands) {
    Window window;
    EXPECT_THAT(window.invoke("plugin:window|set_title", {{"value", "Taken over"}}),
                FailsWith(HasSubstr("not allowed")));
    EXPECT_THAT(window.invoke("plugin:window|title"), IsOkWith("Kvaro"));
}

TEST(Shell, SecondStartHandsOverItsLinkAndEnds) {
    for (const auto session_bus : {SessionBus::Present, SessionBus::Absent}) {
        SCOPED_TRACE(session_bus == SessionBus::Present ? "with a session bus" : "without a session bus");
        const std::string link = "kvaro://auth?code=secret-code";
        Window window({.session_bus = session_bus});
        window.listen("auth:callback");

        const auto second = window.start_again({link});

        EXPECT_TRUE(second.status.success()) << second.error;
        EXPECT_EQ(window.next_event("auth:callback"), link);
        EXPECT_EQ(window.quit(), 0);
        EXPECT_THAT(window.log() + second.output + second.error, Not(HasSubstr("secret-code")));
    }
}

TEST(Shell, ClosingHidesTheWindowUntilASecondStart) {
    Window window;
    window.evaluate("window.unsaved = 'kept'");

    window.close();
    window.expect_eventually("The window hides", [&] { return !window.is_shown(); });
    EXPECT_TRUE(window.start_again().status.success());

    window.expect_eventually("The window shows", [&] { return window.is_shown(); });
    EXPECT_EQ(window.evaluate("window.unsaved"), "kept");
}

TEST(Shell, SigtermQuitsCleanlyEvenWhenThePageIsStuck) {
    Window window;
    window.evaluate("void await __KVARO__.event.listen('shell:quitting', () => { for (;;); })");
    EXPECT_EQ(window.quit(), 0) << window.log();
}

}  // namespace
}  // namespace kvaro::testing
