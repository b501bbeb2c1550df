/*
 * Starts the app in a window under different desktops, with or without a tray or a session bus,
 * and checks what surrounds the views: serving the page, links from a second start, reloads,
 * closing and quitting. The tests that check saving at quit share one pattern. `save_at_quit`
 * registers a listener in the page, the test then quits in its own way, and the file is read after
 * `expect_to_end` has seen the process end. Reading it earlier would race with the page's write.
 */
#include <filesystem>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/git.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// Has the page write a file when it hears that Kvaro quits, as it saves then, and gives the file's path.
std::string save_at_quit(Window& window) {
    const std::string path = sandbox_path("saved-at-quit");
    // Tests that loop get the same path in each round. A file left from the round before would let
    // a quit that saved nothing pass.
    std::filesystem::remove(path);
    // The `await` holds this call until the listener is registered, so a quit that follows at once
    // can't come too early. `write_file` is invoked during the quit, so the app must still answer
    // commands then.
    window.evaluate(R"(void await __KVARO__.event.listen('shell:quitting',
                         () => __KVARO__.core.invoke('write_file', { path: args[0], content: 'saved' })))",
                    {path});
    return path;
}

TEST(Shell, ServesThePageFromTheExecutableInTheSystemsTheme) {
    for (const auto theme : {Theme::Light, Theme::Dark}) {
        Window window({.theme = theme});
        EXPECT_EQ(window.evaluate("location.origin"), "app://kvaro");
        EXPECT_EQ(window.evaluate("matchMedia('(prefers-color-scheme: dark)').matches"), theme == Theme::Dark);
        window.resize(1280, 860);
        window.screenshot(theme == Theme::Dark ? "start-dark" : "start-light");
    }
}

TEST(Shell, EveryViewFitsTheLeastWindow) {
    // With git, for the bar that it adds below the files.
    const GitRemote remote(GitFiles{{"plan.md", "Some words"}});
    use_vault(remote.clone("vault"), "git_drive");
    Window window;
    // An assertion that ends the test, since the measurements below mean something only if the
    // window can't be made smaller than this.
    ASSERT_THAT(window.desktop().least_window_size(), IsOkWith(std::pair{720, 480}));
    window.resize(720, 480);
    // The controls that stand past the window's edges, where they can be neither seen nor reached.
    const auto cut_off = [&] {
        // Controls without client rects aren't rendered and are left out. The half pixel allows
        // for fractional layout: at an inner width of 720, a right edge at 720.4 passes and one at
        // 721 is reported. Only left and right are checked, not top and bottom. The result lists
        // names, falling back from label to text to tag, so that a failure says which control is
        // cut off.
        return window.evaluate(R"([...document.querySelectorAll("button, input, textarea, select, [role=separator]")]
            .filter((control) => control.getClientRects().length > 0)
            .filter((control) => {
              const { left, right } = control.getBoundingClientRect();
              return left < 0 || right > innerWidth + 0.5;
            })
            .map((control) => control.getAttribute("aria-label") || control.textContent.trim() || control.tagName))");
    };

    window.click("plan");
    window.fill("Message", "A question long enough to take up more than one line of the composer");
    EXPECT_EQ(cut_off(), Json::Array{}) << "in Notes";
    window.screenshot("least-notes");
    // Settings comes last because the loop over its sections needs it open.
    for (const auto* view : {"Calendar", "Meetings", "Schedules", "Agents", "Settings"}) {
        window.click(view);
        EXPECT_EQ(cut_off(), Json::Array{}) << "in " << view;
        window.screenshot(fmt::format("least-{}", view));
    }
    // By place, since the rail has a Meetings too.
    for (int section = 2; section <= 5; ++section) {
        window.click(
            Css{fmt::format(R"(nav[aria-label="Settings sections"] .list-row:nth-of-type({}) button)", section)});
        EXPECT_EQ(cut_off(), Json::Array{}) << "in section " << section << " of Settings";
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
    // Also shows that the refused call changed nothing: the title isn't "Taken over".
    EXPECT_THAT(window.invoke("plugin:window|title"), IsOkWith("Kvaro"));
}

TEST(Shell, SecondStartHandsOverItsLinkAndEnds) {
    // Handing over the link must work without a session bus too, so both cases run the same steps.
    for (const auto session_bus : {SessionBus::Present, SessionBus::Absent}) {
        SCOPED_TRACE(session_bus == SessionBus::Present ? "with a session bus" : "without a session bus");
        const std::string link = "kvaro://auth?code=secret-code";
        Window window({.session_bus = session_bus});
        // Listening comes before the second start, or the event could pass before there is anyone
        // to hear it.
        window.listen("auth:callback");

        const auto second = window.start_again({link});

        EXPECT_TRUE(second.status.success()) << second.error;
        EXPECT_EQ(window.next_event("auth:callback"), link);
        EXPECT_EQ(window.quit(), 0);
        // The link carries a sign-in code, which must show up neither in the first process's log
        // nor in what the second prints. The log is read after the quit, so that lines written
        // while ending count as well.
        EXPECT_THAT(window.log() + second.output + second.error, Not(HasSubstr("secret-code")));
    }
}

// The page may load itself again, as after an error. The page that went still runs its promises' callbacks, and must
// take none of the replies and events of the new one, which has to hear even what came while it was loading.
TEST(Shell, APageLoadedAgainIsServedAsTheFirstWas) {
    Window window;
    for (const std::string link : {"kvaro://auth?code=1", "kvaro://auth?code=2"}) {
        // The timeout lets this call return its reply before the page goes away. The mark on the
        // body belongs to the old document, so its absence below tells that the new one has taken
        // over.
        window.evaluate("void (document.body.dataset.old = ''), setTimeout(() => location.reload(), 0)");
        window.expect_gone(Css{"body[data-old]"});
        window.expect_text("Welcome to Kvaro");
        // The earlier listener went with its page, so each round registers a new one. The codes
        // differ, so an event left over from round one can't pass for that of round two.
        window.listen("auth:callback");
        EXPECT_TRUE(window.start_again({link}).status.success());
        EXPECT_EQ(window.next_event("auth:callback"), link);
    }
    window.click("Meetings");
    window.expect_text("Before a meeting can be transcribed");

    const auto saved = save_at_quit(window);
    window.press("Ctrl+q");
    EXPECT_EQ(window.expect_to_end(), 0) << window.log();
    EXPECT_EQ(file_content(saved), "saved");
}

TEST(Shell, ClosingHidesTheWindowInTheTrayUntilASecondStart) {
    Window window({.tray_host = TrayHost::Present});
    // Closing before the tray has the icon could quit the app instead of hiding it, as the next
    // test shows for a desktop without one.
    window.expect_eventually("The tray shows Kvaro", [&] { return window.desktop().tray_log().contains("item "); });
    // Lives only in the page's memory, so finding it later proves that the page was kept and not
    // loaded again.
    window.evaluate("window.unsaved = 'kept'");

    window.close();
    window.expect_eventually("The window hides", [&] { return !window.is_shown(); });
    EXPECT_TRUE(window.start_again().status.success());

    window.expect_eventually("The window shows", [&] { return window.is_shown(); });
    EXPECT_EQ(window.evaluate("window.unsaved"), "kept");

    const auto saved = save_at_quit(window);
    window.choose_in_tray("Quit");
    EXPECT_EQ(window.expect_to_end(), 0) << window.log();
    EXPECT_EQ(file_content(saved), "saved");
}

TEST(Shell, ClosingQuitsWhereNoTrayCouldBringTheWindowBack) {
    for (const auto session_bus : {SessionBus::Present, SessionBus::Absent}) {
        SCOPED_TRACE(session_bus == SessionBus::Present ? "with a session bus" : "without a session bus");
        Window window({.session_bus = session_bus});
        const auto saved = save_at_quit(window);
        window.close();
        EXPECT_EQ(window.expect_to_end(), 0) << window.log();
        EXPECT_EQ(file_content(saved), "saved");
        EXPECT_THAT(window.log(), HasSubstr("The desktop shows no tray icons"));
    }
}

TEST(Shell, QuitInThePagesMenuIsTheTraysQuit) {
    Window window;
    const auto saved = save_at_quit(window);
    window.click("Kvaro menu");
    // Limited to the menu, so that the same words elsewhere in the page can't satisfy it.
    window.expect_text("Quit Kvaro Ctrl+Q", Css{"[role=menu]"});
    window.screenshot("quit-menu");
    window.click("Quit Kvaro");
    EXPECT_EQ(window.expect_to_end(), 0) << window.log();
    EXPECT_EQ(file_content(saved), "saved");
}

TEST(Shell, CtrlQQuitsWhereverTheFocusIs) {
    put_file(use_vault() + "/plan.md", "first");
    for (const auto* place : {"the editor", "the composer", "a dialog"}) {
        SCOPED_TRACE(place);
        // A new window for each place, since each round ends the process.
        Window window;
        const auto saved = save_at_quit(window);
        // The string_view makes this compare the text. Two `const char*` would be compared by
        // address.
        if (place == std::string_view("the editor")) {
            window.click("plan");
            window.click(Css{".cm-content"});
            window.type("typing ");
        } else if (place == std::string_view("the composer")) {
            window.fill("Message", "Half a thought");
        } else {
            window.click("Kvaro menu");
            // Waits until the menu is open, so that the key is pressed while it is.
            window.expect_visible("About Kvaro");
        }
        window.press("Ctrl+q");
        EXPECT_EQ(window.expect_to_end(), 0) << window.log();
        EXPECT_EQ(file_content(saved), "saved");
    }
}

TEST(Shell, SigtermQuitsCleanlyEvenWhenThePageIsStuck) {
    Window window;
    // This listener never returns, so the page can neither save nor answer again. The exit code
    // must still be 0, which means that quitting can't wait for the page without end.
    window.evaluate("void await __KVARO__.event.listen('shell:quitting', () => { for (;;); })");
    EXPECT_EQ(window.quit(), 0) << window.log();
}

}  // namespace
}  // namespace kvaro::testing
