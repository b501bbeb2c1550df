/*
 * Works the program through the WebDriver, which runs script functions in the page and plays mouse
 * and key input, and through the desktop, which handles the window and the tray. Most methods hand
 * a function's name to insist, which repeats ask_page by way of retry until it succeeds; what
 * never succeeds reaches give_up, which ends the test. start and quit bring up and end the driver
 * and the program as a pair, while the desktop outlives restarts. FlatDescriptors samples both
 * processes over a long test.
 */
#include "e2e/rig/window.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "base/utils.h"
#include "e2e/rig/input.h"
#include "embedded/rig_page_script.h"
#include "json/json.h"
#include "support/build.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

std::string variable(const char* name) {
    const char* const value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
    return value ? value : "";
}

/// A screen shows a change a frame or two later, so that asking the page more often finds nothing sooner that a
/// user would see, and only loads the driver and the page.
constexpr std::chrono::milliseconds pace{20};

/// None once the process has gone.
int count_descriptors(int process) {
    // With an error code the iterator does not throw for a missing process, which may end at any
    // moment.
    std::error_code gone;
    const std::filesystem::directory_iterator entries(fmt::format("/proc/{}/fd", process), gone);
    return gone ? 0 : static_cast<int>(std::distance(entries, {}));
}

}  // namespace

// The desktop reads options_, which is declared before it, because the parameter has already been
// moved from.
Window::Window(WindowOptions options)
    : options_(std::move(options)), desktop_(options_.session_bus, options_.tray_host) {
    start();
}

Window::~Window() {
    // quit empties browser_, so an empty one means that the test has already had the exit code.
    if (browser_) {
        EXPECT_EQ(quit(), 0) << log();
    }
}

// Finding the target is repeated until it works, but the click is sent once, as real pointer input
// at what was located. Repeating the click could press a button twice.
void Window::click(const Target& target) {
    perform(mouse_clicks(insist("locate", {target.description}), MouseButton::Left, 1));
}

void Window::double_click(const Target& target) {
    perform(mouse_clicks(insist("locate", {target.description}), MouseButton::Left, 2));
}

void Window::right_click(const Target& target) {
    perform(mouse_clicks(insist("locate", {target.description}), MouseButton::Right, 1));
}

void Window::fill(const Target& field, std::string_view text) {
    insist("fill", {field.description, text});
}

void Window::select(const Target& field, std::string_view option) {
    insist("select", {field.description, option});
}

void Window::type(std::string_view text) {
    perform(key_strokes(text));
}

void Window::press(std::string_view chord) {
    perform(key_chord(chord));
}

void Window::expect_text(std::string_view text, const Target& within) {
    insist("expectText", {text, within.description});
}

void Window::expect_no_text(std::string_view text, const Target& within) {
    insist("expectNoText", {text, within.description});
}

void Window::expect_visible(const Target& target) {
    insist("expectVisible", {target.description});
}

void Window::expect_gone(const Target& target) {
    insist("expectGone", {target.description});
}

void Window::expect_value(const Target& field, const Json& value) {
    insist("expectValue", {field.description, value});
}

// Unlike retry, this does not stop early when the program ends, which expect_to_end relies on.
void Window::expect_eventually(std::string_view what, FunctionRef<bool()> condition) {
    if (!eventually(condition, pace))
        give_up(what, {"It never happened"});
}

Json Window::evaluate(std::string_view expression, Json::Array args) {
    // A script file is an expression too, but for its last semicolon.
    const auto end = expression.find_last_not_of(" \t\n;");
    // The expression becomes the body of an async function put ahead of the page script:
    // "form.showModal();" turns into "(form.showModal()\n)". The line break keeps a trailing //
    // comment from swallowing the closing parenthesis.
    const std::string script = fmt::format("const evaluated = async (args) => ({}\n);\n{}",
                                           expression.substr(0, end + 1), embedded::rig_page_script);
    // Asked once and not through insist, since an expression may change the page and a second try
    // would change it again.
    auto value = ask_page("evaluate", {std::move(args)}, script);
    if (!value)
        give_up(expression, value.error());
    return *value;
}

// Two kinds of failure part here: a page that cannot be asked ends the test, while a command's
// refusal is returned, so that a test can check it.
Result<Json> Window::invoke(std::string_view command, Json::Object arguments) {
    const auto outcome = ask_page("invoke", {command, std::move(arguments)});
    if (!outcome)
        give_up(command, outcome.error());
    if (const auto* refusal = (*outcome)["refusal"].as_string())
        return fail("{}", *refusal);
    return (*outcome)["reply"];
}

void Window::listen(std::string_view event) {
    insist("listen", {event});
}

Json Window::next_event(std::string_view event) {
    return insist("nextEvent", {event});
}

void Window::resize(int width, int height) {
    retry("Resizing", [&] { return desktop_.resize_window(width, height); });
    // The desktop may accept the size before the page is laid out again, so the page's own width
    // is awaited too.
    insist("expectWidth", {width});
}

void Window::close() {
    retry("Closing", [&] { return desktop_.ask_window_to_close(); });
}

void Window::choose_in_tray(std::string_view item) {
    retry(fmt::format("Choosing {} in the tray", item), [&] { return desktop_.pick_in_tray(std::string(item)); });
}

// Call it only while the window runs: after quit there is no browser_ to ask for its process.
OpenDescriptors Window::open_descriptors() const {
    return {.program = count_descriptors(program_->id()), .driver = count_descriptors(browser_->process_id())};
}

platform::RunResult Window::start_again(std::vector<std::string> arguments) {
    using platform::Stream;
    auto second =
        MUST(platform::Process::start(command(std::move(arguments)), {Stream::Null, Stream::Pipe, Stream::Pipe}));
    // Waiting this way bounds the time, so a second start that stays open fails the test instead
    // of hanging it.
    expect_eventually("The second start ends", [&] { return second.try_wait().has_value(); });
    return MUST(second.communicate());
}

// program_ is kept, so that log still answers after the end. Emptying browser_ makes later
// questions to the page fail with a plain message, and tells the destructor that nothing is left
// to quit.
int Window::quit() {
    const int code = program_->stop();
    browser_.reset();
    return code;
}

int Window::expect_to_end() {
    expect_eventually("Kvaro ends", [&] { return !program_->is_running(); });
    return quit();
}

// Tests also call this after expect_to_end, so stopping a program that has already ended must give
// its exit code again.
void Window::restart() {
    EXPECT_EQ(quit(), 0) << log();
    start();
}

void Window::screenshot(std::string_view name) {
    // Unset and empty both mean that no pictures are wanted.
    const auto folder = variable("KVARO_SCREENSHOTS");
    if (folder.empty())
        return;
    insist("settle");
    const auto image = MUST(browser_->get("screenshot"));
    // WebDriver answers with the PNG as base64 text.
    put_file(fmt::format("{}/{}.png", folder, name), MUST(base64_decode(image.string_or(""))));
}

void Window::start() {
    // The driver comes first, because the program needs its address in the environment. Each start
    // makes a new driver, with newly reserved ports.
    browser_.emplace();
    auto automated = command(options_.arguments);
    // Set on this start's command and not in command(), so that the second program of start_again
    // does not get the same inspector address.
    automated.environment["KVARO_AUTOMATION"] = "1";
    automated.environment["WEBKIT_INSPECTOR_SERVER"] = browser_->program_address();
    program_.emplace(std::move(automated));

    // The session cannot open until the program is up, so early failures are expected. program_
    // must be set by now, as retry asks whether it still runs.
    retry("Starting", [&] { return browser_->open_session(); });
    expect_visible(Css{R"(nav[aria-label="Views"])"});
    retry("Focusing", [&] { return desktop_.focus_window(); });
}

platform::Command Window::command(std::vector<std::string> arguments) const {
    auto environment = options_.environment;
    // insert and emplace leave existing keys alone, so the test's own options win over the
    // desktop's values and over the defaults below. A test that sets GTK_THEME keeps it whatever
    // the theme option says.
    environment.insert(desktop_.environment().begin(), desktop_.environment().end());
    environment.emplace("GTK_THEME", options_.theme == Theme::Dark ? "Adwaita:dark" : "Adwaita");
    // Two frames, so that a leak is put down to the library that allocated it and not to the main loop further up.
    environment.emplace("LSAN_OPTIONS", "malloc_context_size=2:print_suppressions=0:suppressions=" KVARO_LEAKS_PATH);
    return {.program = KVARO_PATH, .arguments = std::move(arguments), .environment = std::move(environment)};
}

Result<Json> Window::ask_page(std::string_view function, Json::Array arguments, std::string_view script) {
    if (!browser_)
        return fail("The program has quit");
    // The arguments travel as one JSON text beside the function's name: looking for "Row" in the
    // body sends "expectText" and the text ["Row",{"css":"body"}]. The answer comes back as JSON
    // text too.
    const Json::Array call{function, json::to_text(Json(std::move(arguments)))};
    const std::string_view body = script.empty() ? embedded::rig_page_script : script;
    const auto text = TRY(browser_->post("execute/async", {{"script", body}, {"args", call}}));
    const auto outcome = TRY(json::parse(text.string_or("")));
    // A failure of the driver has already returned above; this one is reported by the page's
    // script itself.
    if (const auto* error = outcome["error"].as_string())
        return fail("{}", *error);
    return outcome["value"];
}

/// Asks the page until it succeeds.
Json Window::insist(std::string_view function, const Json::Array& arguments) {
    Json value;
    // retry returns only after a success, since give_up does not return, so value is set by the
    // time it is handed back.
    retry(fmt::format("{} {}", function, json::to_text(arguments)), [&]() -> Result<void> {
        value = TRY(ask_page(function, arguments));
        return {};
    });
    return value;
}

void Window::retry(std::string_view what, FunctionRef<Result<void>()> attempt) {
    Result<void> outcome;
    // The result is ignored because true can also mean that the program ended. The last outcome
    // tells the two apart.
    std::ignore = eventually(
        [&] {
            outcome = attempt();
            // Once the program has ended no attempt can succeed, so the failure is reported at
            // once, with the log that may explain it.
            return outcome || !program_->is_running();
        },
        pace);
    if (!outcome)
        give_up(what, outcome.error());
}

// Sent once: a repeat after a partial success could type the same keys twice.
void Window::perform(const Json& input_source) {
    if (const auto done = browser_->post("actions", {{"actions", Json::Array{input_source}}}); !done)
        give_up(json::to_text(input_source), done.error());
}

void Window::give_up(std::string_view what, const Error& error) {
    // Asked directly, because insist would come back here on failure and never end. Without a
    // page, the reason stands in place of its text.
    const auto text = ask_page("text");
    abandon_test(fmt::format("{}: {}\n\nThe page's text:\n{}\n\nThe program's log:\n{}", what, error,
                             text ? text->string_or("") : text.error().text, log()));
}

FlatDescriptors::FlatDescriptors(const Window& window) : window_(window), started_(std::chrono::steady_clock::now()) {}

FlatDescriptors::~FlatDescriptors() {
    if (!after_a_minute_) {
        // A test too short for a look after the first minute has proved nothing, so it fails,
        // unless it has failed already and perhaps stopped early for that reason.
        if (!::testing::Test::HasFailure())
            ADD_FAILURE() << "No look at the open descriptors came after the test's first minute";
        return;
    }
    fmt::print(
        "Open descriptors at {} looks, after a minute and at most since: the driver {} and {}, Kvaro {} and {}\n",
        looks_, after_a_minute_->driver, most_.driver, after_a_minute_->program, most_.program);
}

void FlatDescriptors::look() {
    // A few come and go with the work of the moment: a pipe to a child, a file being saved. The sanitizers make that
    // work last longer, so more of it is under way at a look; the optimised build keeps the closer watch.
    constexpr int few = is_sanitized ? 8 : 5;
    if (std::chrono::steady_clock::now() - started_ < std::chrono::minutes(1))
        return;
    const auto now = window_.open_descriptors();
    ++looks_;
    // The first look after the minute sets the baseline and is not judged.
    if (!after_a_minute_) {
        after_a_minute_ = most_ = now;
        return;
    }
    most_ = {.program = std::max(most_.program, now.program), .driver = std::max(most_.driver, now.driver)};
    // Compared with the baseline and not with the previous look, so slow growth shows too. With a
    // baseline of 40 and 5 allowed, 45 passes and 46 fails, even if each look added just one.
    EXPECT_LE(now.driver, after_a_minute_->driver + few) << "The WebDriver's descriptors grow";
    EXPECT_LE(now.program, after_a_minute_->program + few) << "Kvaro's descriptors grow";
}

}  // namespace kvaro::testing
