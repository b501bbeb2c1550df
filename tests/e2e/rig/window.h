#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/function_ref.h"
#include "base/result.h"
#include "e2e/rig/child.h"
#include "e2e/rig/desktop.h"
#include "e2e/rig/web_driver.h"
#include "json/value.h"
#include "platform/process.h"

namespace kvaro::testing {

/// A selector, for what has no name that a user would know it by.
struct Css {
    std::string selector;
};

/// Something visible on the page. A name is an accessible name, a placeholder or a text. It is looked for in the
/// innermost open dialog first, and a whole match wins over a partial one.
struct Target {
    Target(const char* name) : description(name) {}
    Target(std::string name) : description(std::move(name)) {}
    Target(Css css) : description(Json::Object{{"css", std::move(css.selector)}}) {}

    Json description;
};

enum class Theme { Light, Dark };

/// What the processes hold open now.
struct OpenDescriptors {
    int program = 0;
    int driver = 0;
};

struct WindowOptions {
    std::vector<std::string> arguments;
    platform::Environment environment;
    Theme theme = Theme::Light;
    SessionBus session_bus = SessionBus::Present;
    TrayHost tray_host = TrayHost::Absent;
};

/// The real program on a desktop of its own in the test's sandbox, worked as a user would.
///
/// Every action waits until it can be done, and every expectation until it holds. One that never does ends the test as
/// failed, with the page's text and the program's log.
class Window {
public:
    /// Returns once the page is usable.
    explicit Window(WindowOptions options = {});
    /// Quits if the test has not, and expects a clean exit, so that no crash or sanitizer report goes unseen.
    ~Window();

    void click(const Target& target);
    void double_click(const Target& target);
    void right_click(const Target& target);
    /// Replaces what a field or an editor holds, and leaves the focus there.
    void fill(const Target& field, std::string_view text);
    /// Chooses an option of a drop-down list by its text.
    void select(const Target& field, std::string_view option);
    /// Key by key, into whatever has the focus.
    void type(std::string_view text);
    /// A key or a chord: "Enter", "ArrowDown", "Ctrl+Shift+f".
    void press(std::string_view chord);

    /// Runs of white space count as one space.
    void expect_text(std::string_view text, const Target& within = Css{"body"});
    void expect_no_text(std::string_view text, const Target& within = Css{"body"});
    void expect_visible(const Target& target);
    void expect_gone(const Target& target);
    /// A text for a field or an editor, the chosen option's text for a list, a boolean for a tick box.
    void expect_value(const Target& field, const Json& value);
    /// For what happens outside the page, such as a file being saved.
    void expect_eventually(std::string_view what, FunctionRef<bool()> condition);

    /// The value of a JavaScript expression, which may use `await` and `args`.
    Json evaluate(std::string_view expression, Json::Array args = {});
    /// Calls a command through the page's bridge.
    Result<Json> invoke(std::string_view command, Json::Object arguments = {});
    /// From now on the page keeps the events of this name for `next_event`, which gives the oldest payload.
    void listen(std::string_view event);
    Json next_event(std::string_view event);

    void resize(int width, int height);
    /// As the button in the title bar does.
    void close();
    /// Chooses an item of Kvaro's menu in the tray, which needs a tray host.
    void choose_in_tray(std::string_view item);
    bool is_shown() const { return desktop_.shows_window(); }
    const Desktop& desktop() const { return desktop_; }
    OpenDescriptors open_descriptors() const;

    /// Runs the program a second time on the same desktop, to its end.
    platform::RunResult start_again(std::vector<std::string> arguments = {});
    /// Sends SIGTERM, and gives the exit code, or 128 plus the number of a fatal signal.
    int quit();
    /// Waits for the program to end by itself, as after the user's Quit, and gives what `quit` does.
    int expect_to_end();
    void restart();

    /// Both outputs of the latest start. Complete after `quit`.
    std::string log() const { return program_->log(); }

    /// Writes `<name>.png` if KVARO_SCREENSHOTS holds the absolute path of a folder.
    void screenshot(std::string_view name);

private:
    void start();
    platform::Command command(std::vector<std::string> arguments) const;
    /// Runs a function of the rig's page script, or of `script` where that is the page script and more.
    Result<Json> ask_page(std::string_view function, Json::Array arguments = {}, std::string_view script = {});
    Json insist(std::string_view function, const Json::Array& arguments = {});
    void retry(std::string_view what, FunctionRef<Result<void>()> attempt);
    void perform(const Json& input_source);
    [[noreturn]] void give_up(std::string_view what, const Error& error);

    WindowOptions options_;
    Desktop desktop_;
    std::optional<Child> program_;
    std::optional<WebDriver> browser_;
};

/// Expects what the window's processes hold open to stay flat over a long test: within a few of what they held once
/// it had run a minute, however long it runs. Look at moments that are alike, such as the end of each round.
class FlatDescriptors {
public:
    explicit FlatDescriptors(const Window& window);
    /// Tells the counts at the first look after a minute and the most at any look since.
    ~FlatDescriptors();
    FlatDescriptors(const FlatDescriptors&) = delete;
    FlatDescriptors& operator=(const FlatDescriptors&) = delete;

    void look();

private:
    const Window& window_;
    std::chrono::steady_clock::time_point started_;
    std::optional<OpenDescriptors> after_a_minute_;
    OpenDescriptors most_;
    int looks_ = 0;
};

}  // namespace kvaro::testing
