#include "chat/setup.h"

#include <filesystem>

#include "platform/files.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

/// Leaves on PATH only what the scripts need, so that no real npm or terminal can be found.
class SetUpCommands : public ::testing::Test {
protected:
    SetUpCommands() {
        for (const std::string tool : {"bash", "grep", "mkdir", "mv"})
            install_program(tool, "exec /bin/" + tool + " \"$@\"");
        install_program("sleep", "");
        set_environment("PATH", sandbox_path("bin"));
        add_setup_commands(kvaro.commands);
    }

    /// What the terminal that `command` opens has shown by the time it closes.
    static std::string terminal_of(Result<void> (*command)()) {
        install_program("x-terminal-emulator",
                        R"([ "$1" = -e ] && shift; "$@" >open 2>&1; echo "exit $?" >>open; mv open shown)");
        std::filesystem::remove("shown");
        MUST(command());
        EXPECT_TRUE(eventually([] { return platform::exists("shown"); }));
        return file_content("shown");
    }

    TestApp kvaro;
};

TEST_F(SetUpCommands, StatusFollowsTheProgramAndItsMarkers) {
    EXPECT_EQ(json::to_text(check_claude_status()), R"({"installed":false,"authenticated":false,"error":null})");

    const struct {
        std::string file, on_version, on_status;
        bool authenticated;
    } cases[] = {
        {"other", ":", R"(echo '"loggedIn": true')", false},
        {".claude/other", ":", R"(echo '"loggedIn": true')", true},
        {".claude/other", ":", R"(echo '"loggedIn":true'; exit 1)", true},
        {".claude/other", ":", R"(echo '"loggedIn": true' >&2)", false},
        {".claude/other", ":", R"(echo '"loggedIn": false')", false},
        {".claude/config.json", ":", ":", true},
        {".claude/credentials.json", ":", ":", true},
        {".claude/auth/inner", ":", ":", true},
        {".claude/auth", "exit 1", ":", false},
    };
    for (const auto& [file, on_version, on_status, authenticated] : cases) {
        std::filesystem::remove_all(home_path(".claude"));
        put_file(home_path(file));
        install_program("claude",
                        fmt::format("case $* in --version) {};; 'auth status') {};; esac", on_version, on_status));
        const ClaudeCliStatus status = check_claude_status();
        EXPECT_TRUE(status.installed);
        EXPECT_EQ(status.authenticated, authenticated) << file << ", " << on_status;
    }
}

TEST_F(SetUpCommands, InstallerInstallsAndSignsInOnce) {
    set_environment("HOME", sandbox_path("my home"));
    install_program("packaged", R"(case $* in
        'auth login') mkdir "$HOME/.claude";;
        'auth status') echo '{ "loggedIn": true }';;
    esac)");
    install_program("npm", R"(printf '<%s>' "$@"; mkdir -p "$4/bin"; mv bin/packaged "$4/bin/claude")");

    EXPECT_THAT(terminal_of(run_claude_setup),
                AllOf(HasSubstr(fmt::format("<install><--global><--prefix><{}><@anthropic-ai/claude-code>",
                                            sandbox_path("my home/.local"))),
                      HasSubstr("Claude authentication successful!"), EndsWith("exit 0\n")));
    EXPECT_TRUE(check_claude_status().authenticated);
    EXPECT_EQ(file_content("my home/.profile"), "\nexport PATH=\"$HOME/.local/bin:$PATH\"\n");

    EXPECT_THAT(terminal_of(run_claude_setup), AllOf(HasSubstr("Claude is authenticated"), Not(HasSubstr("npm")),
                                                     Not(HasSubstr("login")), EndsWith("exit 0\n")));
}

TEST_F(SetUpCommands, InstallerSaysWhatWentWrong) {
    const struct {
        std::string program, script, message;
    } cases[] = {
        {"unrelated", "", "npm not found"},
        {"npm", "exit 7", "npm install failed (exit code 7)"},
        {"npm", "exit 0", "Claude not found after install"},
        {"claude", R"(echo '"loggedIn": false, "authenticated"'; exit 1)", "Claude authentication failed"},
    };
    put_file(home_path(".claude/other"));
    for (const auto& [program, script, message] : cases) {
        install_program(program, script);
        EXPECT_THAT(terminal_of(run_claude_setup), AllOf(HasSubstr("[ERROR] " + message), EndsWith("exit 1\n")));
    }
}

TEST_F(SetUpCommands, SignInRunsTheProgramWhateverItsPath) {
    const std::string folder = sandbox_path("it's $(a); b=c");
    std::filesystem::create_directory(folder);
    std::filesystem::rename(install_program("claude", R"(printf '<%s>' "$@")"), folder + "/claude");
    set_environment("PATH", sandbox_path("bin") + ":" + folder);
    EXPECT_THAT(terminal_of(run_claude_auth_login), StartsWith("<auth><login>"));
}

TEST_F(SetUpCommands, WithoutATerminalTheStepsAreGivenToRunByHand) {
    const std::string missing = "No terminal program was found to run this in. In a terminal of your own, run “";
    EXPECT_THAT(kvaro.call("run_claude_setup"),
                FailsWith(AllOf(StartsWith(missing + "bash " + sandbox_path("home/.kvaro/install.sh") + "”"),
                                HasSubstr("npm install --global --prefix ~/.local @anthropic-ai/claude-code"))));
    EXPECT_THAT(kvaro.call("run_claude_auth_login"), FailsWith(missing + "claude auth login”."));
}

TEST_F(SetUpCommands, HomebrewIsNeitherFoundNorInstalled) {
    install_program("brew", "");
    EXPECT_THAT(kvaro.call("check_homebrew"), IsOkWith(R"({"found":false,"path":null})"));
    EXPECT_THAT(kvaro.call("install_homebrew"), FailsWith("Homebrew installation is only supported on macOS"));
}

}  // namespace
}  // namespace kvaro::testing
