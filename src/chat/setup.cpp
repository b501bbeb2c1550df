/*
 * Finds out whether the agent's program is installed and signed in, and opens a terminal for
 * installing it or signing in. The check goes from cheap to costly: the folder, a test run, marker
 * files, and last a question to the program itself. The terminal commands do not report how the
 * work inside ended, so the status has to be asked for again. The Homebrew commands give fixed
 * answers.
 */
#include "chat/setup.h"

#include <algorithm>
#include <array>

#include "base/cancellation.h"
#include "chat/claude_folder.h"
#include "chat/claude_program.h"
#include "embedded/install_script.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace kvaro {
namespace {

// One of these in the folder is enough to count as signed in; their contents are not read.
constexpr std::array sign_in_markers = {"config.json", "credentials.json", "auth"};

platform::Command claude_command(const std::string& program, std::vector<std::string> arguments) {
    return {.program = program, .arguments = std::move(arguments), .environment = claude_environment()};
}

bool is_signed_in(const std::string& program) {
    if (!platform::exists(claude_dir()))
        return false;

    // The test run comes before the markers, so files left by an earlier installation do not count
    // when the program no longer runs.
    const auto version = platform::run(claude_command(program, {"--version"}));
    if (!version || !version->status.success())
        return false;

    const auto is_present = [](const char* name) { return platform::exists(platform::join_path(claude_dir(), name)); };
    if (std::ranges::any_of(sign_in_markers, is_present))
        return true;

    const auto status = platform::run(claude_command(program, {"auth", "status"}));
    // The output is searched as text, with and without a space after the colon, so no JSON has to
    // be parsed.
    return status && (status->output.contains(R"("loggedIn": true)") || status->output.contains(R"("loggedIn":true)"));
}

Json check_homebrew() {
    return Json::Object{{"found", false}, {"path", nullptr}};
}

Result<void> install_homebrew() {
    return fail("Homebrew installation is only supported on macOS");
}

}  // namespace

ClaudeCliStatus check_claude_status() {
    // Stays alive until the return, so it spans the search and both possible runs of the program.
    const TimeLimit limit(std::chrono::seconds(10));  // Saving a note waits in line behind this.
    const auto program = find_claude_binary();
    // The sign-in is looked at only when a program was found, as is_signed_in needs its path.
    return {.installed = program.has_value(), .authenticated = program && is_signed_in(*program)};
}

Result<void> run_claude_setup() {
    const std::string folder = TRY(platform::kvaro_home_folder(), "Failed to create .kvaro directory: {}");
    const std::string script = platform::join_path(folder, "install.sh");
    // Written anew on each call and before the terminal opens, because bash is given its path.
    TRY(platform::save_file(script, embedded::install_script, platform::Access::PrivateProgram),
        "Failed to write install.sh: {}");

    const platform::Command installer{.program = "bash", .arguments = {script}};
    const std::string by_hand = fmt::format(
        "In a terminal of your own, run “bash {}”. It installs Claude Code with “npm install --global --prefix "
        "~/.local @anthropic-ai/claude-code” and then signs you in with “claude auth login”.",
        script);
    return platform::open_terminal_or_explain(installer, platform::AfterExit::Close, by_hand);
}

Result<void> run_claude_auth_login() {
    // If the search fails, the bare name is left for PATH to resolve.
    const std::string program = find_claude_binary().value_or("claude");
    const platform::Command login = claude_command(program, {"auth", "login"});
    const std::string by_hand = fmt::format("In a terminal of your own, run “{} auth login”.", program);
    // The window stays open after the program exits, so its last messages can still be read; the
    // installer's window closes.
    return platform::open_terminal_or_explain(login, platform::AfterExit::StayOpen, by_hand);
}

void add_setup_commands(Dispatcher& commands) {
    commands.sync("check_claude_status", check_claude_status);
    commands.sync("run_claude_setup", run_claude_setup);
    commands.sync("run_claude_auth_login", run_claude_auth_login);
    commands.sync("check_homebrew", check_homebrew);
    commands.async("install_homebrew", install_homebrew);
}

}  // namespace kvaro
