/*
 * Runs chat sessions against a fake claude program made of shell scripts, from start and input
 * through relayed output to the end of the process. The commands start and feed the child, while
 * the results arrive as "chat:" events that tests wait for or collect by type. The fixture checks
 * after each test that no child process or open descriptor remains, which covers failures as well
 * as normal ends. The last tests look at how the program is found and which PATH its children
 * receive.
 */
#include <filesystem>
#include <future>
#include <thread>

#include <sys/wait.h>

#include "app/identity.h"
#include "app/live_output.h"
#include "base/text.h"
#include "base/utils.h"
#include "chat/claude_program.h"
#include "chat/commands.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "support/build.h"
#include "support/fake_claude.h"
#include "support/matchers.h"
#include "support/sandbox.h"
#include "support/test_app.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

auto open_descriptors() {
    // The iterator's own descriptor is counted too, but equally in every call, so comparing two
    // counts is sound.
    return std::distance(fs::directory_iterator("/proc/self/fd"), {});
}

bool has_children() {
    siginfo_t info{};
    // WNOWAIT leaves an exited child to be collected by the app itself. With WNOHANG the call
    // returns 0 as long as there is any child, running or exited, and fails only when there is
    // none.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

/// The most that this process has held in memory so far.
std::size_t peak_memory_mib() {
    const std::string status = MUST(platform::read_file("/proc/self/status"));
    // The value is in kB, so shifting by 10 gives MiB: 204800 becomes 200. The 6 skips the label,
    // and stoul skips the blanks after it.
    return std::stoul(status.substr(status.find("VmHWM:") + 6)) >> 10;
}

/// An orphan may linger as a zombie, which is for the system to reap.
bool is_running(const Json& process_id) {
    const auto status = platform::read_file(fmt::format("/proc/{}/stat", json::to_text(process_id)));
    // The state letter follows the program's name in parentheses. A missing file means that the
    // process is gone.
    return status && !status->contains(") Z ");
}

// Holds a fake claude and an app with the chat commands. Start a script with claude.run or
// claude.play before calling start, since start launches the child at once.
class Sessions : public ::testing::Test {
protected:
    Sessions() { add_chat_commands(kvaro->commands); }

    Json start(Json::Object arguments = {}) {
        // Emplacing doesn't replace, so a workspace passed by the test wins over the sandbox
        // folder.
        arguments.emplace("workspace", sandbox_path());
        return MUST(json::parse(MUST(kvaro->call("start_chat", std::move(arguments)))));
    }

    Reply send(const Json& id, Json::Object arguments = {}) {
        // As in start, a message that the test supplies is kept.
        arguments.insert({{"sessionId", id}, {"message", "Hi"}});
        return kvaro->call("send_message", std::move(arguments));
    }

    Reply cancel(const Json& id) { return kvaro->call("cancel_chat", {{"sessionId", id}}); }

    Json next(const std::string& type) { return kvaro->events.next("chat:" + type); }

    /// The first line of the next batch of output.
    Json next_line() { return next("stream")["data"]["lines"].as_array()->at(0); }

    /// The data of the events that have arrived, as JSON text; for output, its lines.
    std::vector<std::string> taken(const std::string& type) {
        std::vector<std::string> data;
        for (const Json& event : kvaro->events.take_all("chat:" + type)) {
            if (type != "stream") {
                data.push_back(json::to_text(event["data"]));
                continue;
            }
            // Dropped lines would make a comparison of the collected output meaningless, so none
            // may be missing.
            EXPECT_EQ(event["data"]["left_out"], 0);
            for (const Json& line : *event["data"]["lines"].as_array())
                data.push_back(json::to_text(line));
        }
        return data;
    }

    // Waits for the end of the session. By the time the event arrives the session must already be
    // forgotten, so a send right after it has to fail.
    void expect_ended(const Json& id) {
        EXPECT_EQ(next("done"), Json(Json::Object{{"session_id", id}, {"event_type", "done"}, {"data", nullptr}}));
        EXPECT_THAT(send(id), FailsWith("Session not found"));
    }

    void TearDown() override {
        // Children are collected and pipes closed in the background, possibly after the last
        // event, hence the waiting.
        EXPECT_TRUE(eventually([] { return !has_children(); }));
        EXPECT_TRUE(eventually([&] { return open_descriptors() == descriptors_at_start; }));
    }

    // Declared before claude and kvaro, so it is counted before either exists. TearDown compares
    // while they may still be alive, so neither may keep a descriptor open between turns.
    const std::ptrdiff_t descriptors_at_start = open_descriptors();
    const std::size_t memory_at_start_mib = peak_memory_mib();
    FakeClaude claude;
    // Held by pointer so that a test can destroy the app early, as on quitting.
    std::unique_ptr<TestApp> kvaro = std::make_unique<TestApp>();
};

TEST_F(Sessions, PassesOptionsAsSeparateArguments) {
    claude.run("");
    expect_ended(start({{"autoApprove", nullptr}}));
    // The blank in "r 1" and the "$(m)" would be split or run by a shell; they must arrive
    // untouched. An empty system prompt is still passed, as the empty argument between the two
    // bars below.
    expect_ended(start({{"autoApprove", true}, {"resumeSession", "r 1"}, {"systemPrompt", ""}, {"model", "$(m)"}}));

    const std::string fixed = "-p|--output-format|stream-json|--input-format|stream-json|--verbose";
    EXPECT_EQ(join(claude.arguments(0), "|"), fixed);
    EXPECT_EQ(join(claude.arguments(1), "|"),
              fixed + "|--dangerously-skip-permissions|--resume|r 1|--system-prompt||--model|$(m)");
}

TEST_F(Sessions, RunsInTheVaultOrItsMirror) {
    // The output isn't JSON, so it arrives wrapped under "raw". The -P resolves links and shows
    // the folder that the child is really in.
    claude.run(
        R"sh(echo "$(pwd -P) $VAULT_PATH $KVARO_MODE $KVARO_VERSION $KVARO_BIN $CLAUDE_CODE_MAX_OUTPUT_TOKENS")sh");
    const std::string drive = sandbox_path("tmp/kvaro-gdrive/"), dropbox = sandbox_path("tmp/kvaro-dropbox/");
    // A Drive id is kept as written, still encoded, and a doubled prefix is removed. A Dropbox
    // path is decoded first and then hashed, so "%2FMy%20Notes" gives the hash of "/My Notes".
    const std::pair<std::string, std::string> cases[] = {
        {home_path(), home_path()},
        {"gdrive://a%20b", drive + "a%20b"},
        {"gdrive://gdrive://id", drive + "id"},
        {"dropbox:%2FMy%20Notes", dropbox + sha256_hex("/My Notes")},
        {"dropbox:", dropbox + sha256_hex("")},
    };
    for (const auto& [workspace, folder] : cases) {
        expect_ended(start({{"workspace", workspace}}));
        // The output is still queued although the end was awaited first, because events are taken
        // by type.
        EXPECT_EQ(next_line()["raw"], fmt::format("{0} {0} production {1} {2} 100000", folder, product_version,
                                                  MUST(platform::executable_path())));
    }
    EXPECT_EQ(file_mode(drive), 0700u);
    EXPECT_EQ(file_mode(dropbox), 0700u);
}

TEST_F(Sessions, RefusesWorkspacesThatLeadElsewhere) {
    // With the mirror folder replaced by a link, a Dropbox workspace would end up in the home
    // folder, so it must be refused.
    fs::create_directory_symlink(home_path(), sandbox_path("tmp/kvaro-dropbox"));
    // The prefix is matched by case, so "Dropbox:" is taken as a plain path. Drive ids that are
    // empty, dots, or hold a slash or backslash would name something other than a folder directly
    // in the mirror.
    for (const std::string workspace : {"/missing", "Dropbox:", "dropbox:planted-link", "gdrive://", "gdrive://.",
                                        "gdrive://..", "gdrive:///etc", "gdrive://a/b", "gdrive://a\\b"}) {
        EXPECT_THAT(kvaro->call("start_chat", {{"workspace", workspace}}),
                    FailsWith(StartsWith("Vault path is not a directory or does not exist: '" + workspace + "'. ")));
    }
    // A file gets as far as the launch, where entering it as the working folder fails with error
    // 20.
    EXPECT_THAT(kvaro->call("start_chat", {{"workspace", put_file("note.md")}}),
                FailsWith("Failed to start Claude CLI at '" + sandbox_path("bin/claude") +
                          "': Not a directory (os error 20). Make sure 'claude' is installed."));
}

TEST_F(Sessions, WritesOneLinePerCallUntilTheInputIsClosed) {
    // The pause keeps the child alive, so the later refusals are due to the closed input and not
    // to an ended session.
    claude.play({FakeClaude::pause});
    const Json id = start();
    // With closeStdin false the input stays open for the message that follows; sending a message
    // closes it.
    Json::Object answer{{"sessionId", id}, {"toolUseId", "t1"}, {"content", "a\nb"}, {"closeStdin", false}};
    // The kind comes from the suffix in either case, even when the suffix is the whole name. An
    // unknown one such as .bmp is sent as png.
    const Json::Array images{put_file("a.JPG", "1"), put_file(".gif", "2"), put_file("c.webp"), put_file("d.bmp")};

    // The first image is readable, but the message fails as a whole: no part of it shows up in the
    // input checked below, and the input is still open for the next call.
    EXPECT_THAT(send(id, {{"imagePaths", Json::Array{images[0], "gone.png"}}}),
                FailsWith("Failed to read image 'gone.png': No such file or directory (os error 2)"));
    EXPECT_THAT(kvaro->call("respond_to_tool", answer), IsOkWith("null"));
    EXPECT_THAT(send(id, {{"imagePaths", images}}), IsOkWith("null"));
    EXPECT_THAT(send(id), FailsWith("Stdin not available"));
    EXPECT_THAT(kvaro->call("respond_to_tool", answer), FailsWith("Stdin not available - session may have ended"));

    const auto line = [](const std::string& blocks) {
        return R"({"message":{"content":[)" + blocks +
               R"(],"role":"user"},"parent_tool_use_id":null,"session_id":"","type":"user"})" + '\n';
    };
    const auto image = [](const std::string& data, const std::string& kind) {
        return R"(,{"source":{"data":")" + data + R"(","media_type":"image/)" + kind +
               R"(","type":"base64"},"type":"image"})";
    };
    // The line break inside "a\nb" stays escaped, so each call remains one line. "MQ==" and "Mg=="
    // are the Base64 forms of the file contents 1 and 2.
    EXPECT_EQ(claude.input(), line(R"({"content":"a\nb","is_error":false,"tool_use_id":"t1","type":"tool_result"})") +
                                  line(R"({"text":"Hi","type":"text"})" + image("MQ==", "jpeg") + image("Mg==", "gif") +
                                       image("", "webp") + image("", "png")));
    claude.resume();
    expect_ended(id);
}

TEST_F(Sessions, RelaysEveryLineThatIsNotEmpty) {
    const std::string init = R"({"session_id":"s1","subtype":"init","type":"system"})";
    // The id is a number and not a string, so this line is relayed but announces no Claude
    // session.
    const std::string numbered = R"({"session_id":7,"subtype":"init","type":"system"})";
    // With its quotes this is 100002 bytes, more than a pipe holds by default, so it has to be put
    // together from several reads.
    const std::string long_line = '"' + std::string(100'000, 'x') + '"';
    claude.play({init, "", "\r", numbered, "12\r", "{} and more", long_line});
    const Json id = start();
    MUST(send(id));
    expect_ended(id);

    EXPECT_THAT(taken("init"), ElementsAre(R"({"claude_session_id":"s1"})"));
    // Empty lines vanish, a trailing carriage return is cut, and a line that is only partly JSON
    // is passed on whole as raw text.
    EXPECT_THAT(taken("stream"), ElementsAre(init, numbered, "12", R"({"raw":"{} and more"})", long_line));
    EXPECT_THAT(taken("error"), IsEmpty());
}

TEST_F(Sessions, OverlappingSessionsEndIndependently) {
    claude.play({"1", FakeClaude::pause, "2"});
    const Json first = start();
    MUST(send(first));
    EXPECT_EQ(next("stream")["session_id"], first);
    const Json second = start();
    MUST(send(second));
    EXPECT_EQ(next("stream")["session_id"], second);

    MUST(cancel(first));
    expect_ended(first);
    // Only the second run is resumed. The "2" must come from it alone, as the first was cancelled
    // at its pause.
    claude.resume(1);
    expect_ended(second);
    EXPECT_THAT(taken("stream"), ElementsAre("2"));
    EXPECT_THAT(taken("error"), IsEmpty());
    // Cancelling a session that has already ended is not an error.
    EXPECT_THAT(cancel(first), IsOkWith("null"));
}

TEST_F(Sessions, EndsHoweverTheChildFails) {
    // The four cases are a failing exit after undecodable error output, a killed child whose
    // background process still holds the pipes, invalid UTF-8 from a child that keeps running, and
    // a child that closes its output but waits for input.
    const std::pair<std::string, std::string> cases[] = {
        {R"(printf '\377\n\nNo credit\n' >&2; exit 1)", R"({"stderr":"No credit"})"},
        {"sleep 600 & echo Crashed >&2; kill -9 $$", R"({"stderr":"Crashed"})"},
        {R"(printf '\377\n1\n'; sleep 600)", R"({"error":"stream did not contain valid UTF-8"})"},
        {"echo Mute >&2; exec >&-; cat >/dev/null", R"({"stderr":"Mute"})"},
    };
    for (const auto& [script, error] : cases) {
        SCOPED_TRACE(script);
        claude.run(script);
        expect_ended(start());
        EXPECT_EQ(json::to_text(next("error")["data"]), error);
        EXPECT_THAT(taken("stream"), IsEmpty());
    }
}

TEST_F(Sessions, ALineThatNeverEndsStopsTheTurnWithinBoundedMemory) {
    // The shell notes its own process id first, since what follows is one line without an end.
    claude.run(R"(echo $$ >"$turn/pid"; yes | tr -d '\n')");
    const Json id = start();
    EXPECT_EQ(next("error")["data"],
              Json(Json::Object{{"error", "The assistant sent a line longer than 64 MiB; its answer was stopped."}}));
    expect_ended(id);
    EXPECT_TRUE(eventually([&] { return !is_running(MUST(json::parse(claude.file("pid")))); }));
    // The line, and the room that a growing buffer asks for on top of it.
    if (!is_sanitized) {
        // The bound is 192 MiB above the start. Sanitizers use memory of their own, so the figure
        // means nothing under them.
        EXPECT_LT(peak_memory_mib(), memory_at_start_mib + 3 * 64);
    }
}

TEST_F(Sessions, AnAgentThatWritesWithoutEndReachesThePageInAFewBoundedBatchesASecond) {
    claude.run(R"(echo '"first"'; yes '"more"')");
    const Json id = start();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    MUST(cancel(id));
    expect_ended(id);

    const auto events = kvaro->events.take_all("chat:stream");
    ASSERT_FALSE(events.empty());
    // The first line must arrive even though a flood follows it at once.
    EXPECT_EQ(events.front()["data"]["lines"].as_array()->at(0), "first");
    uint64_t left_out = 0;
    for (const Json& event : events) {
        // Every batch stays within this size; what doesn't fit is counted in left_out, not
        // delivered later.
        EXPECT_LE(event["data"]["lines"].as_array()->size(), LiveOutput::most_head_lines + 1);
        left_out += event["data"]["left_out"].as_u64().value_or(0);
    }
    EXPECT_GT(left_out, 0u);
    // Ten a second, and the head on its own.
    EXPECT_LT(events.size(), 30u);
}

TEST_F(Sessions, ErrorOutputReachesThePageAndTheLogUpTo64KiB) {
    // Both streams without end, until the turn is stopped.
    claude.run(R"({ head -c 70000000 /dev/zero | tr '\0' e; echo; yes; } >&2 & yes | tr -d '\n')");
    expect_ended(start());
    const Json stopped{
        Json::Object{{"error", "The assistant sent a line longer than 64 MiB; its answer was stopped."}}};
    const Json kept{
        Json::Object{{"stderr", std::string(64 << 10, 'e') + " [… the rest of the error output was left out]"}}};
    // The two streams are read independently, so the order of their reports isn't fixed.
    EXPECT_THAT(taken("error"), ::testing::UnorderedElementsAre(json::to_text(stopped), json::to_text(kept)));
}

TEST_F(Sessions, ATurnEndsEvenWhenRelayingItFails) {
    const std::pair<std::string, std::string> cases[] = {{"stream", "echo 1"}, {"error", "echo Oops >&2"}};
    for (int turn = 0; const auto& [lost, script] : cases) {
        SCOPED_TRACE(lost);
        // The pid first, since the turn may be stopped as soon as the line is out.
        claude.run(R"(echo $$ >"$turn/pid"; )" + script + "; sleep 600");
        // Only one event is refused. In the second case the report is itself an error event and
        // must still get through.
        kvaro->events.refuse_next("chat:" + lost);
        const Json id = start();
        EXPECT_EQ(next("error")["data"],
                  Json(Json::Object{
                      {"error", "Kvaro ran out of memory while it relayed the answer; the answer was stopped."}}));
        expect_ended(id);
        EXPECT_TRUE(eventually([&] { return !is_running(MUST(json::parse(claude.file("pid", turn)))); }));
        ++turn;
    }
}

TEST_F(Sessions, AChildThatNeverReadsIsGivenUpWithAllItStarted) {
    // The ignored TERM is inherited by sleep, so a polite signal ends neither process. Reading one
    // byte holds the script back until the message is being written, and the printed process id is
    // valid JSON.
    claude.run("trap '' TERM; head -c 1 >/dev/null; sleep 600 & echo $!; wait");
    const Json id = start();
    // 1 MiB is more than the pipe takes, so the call blocks; it runs on its own thread to let the
    // test read the output meanwhile.
    auto sent = std::async(std::launch::async, [&] { return send(id, {{"message", std::string(1 << 20, 'x')}}); });
    const Json grandchild = next_line();
    ASSERT_TRUE(is_running(grandchild));

    EXPECT_THAT(sent.get(), FailsWith(StartsWith("Failed to send message: ")));
    expect_ended(id);
    EXPECT_TRUE(eventually([&] { return !is_running(grandchild); }));
}

TEST_F(Sessions, QuitEndsRunningChildren) {
    for (const std::string_view script : {"echo 1; sleep 600", "echo 1; exec >&-; sleep 600"}) {
        claude.run(script);
        start();
        // Waiting for the output makes sure that the script is running before the app goes away.
        next("stream");
    }
    kvaro.reset();
    // There is no waiting here, unlike in TearDown: destroying the app must itself have ended and
    // collected both children.
    EXPECT_FALSE(has_children());
}

TEST(ClaudeProgram, IsSoughtOnPathThenInTheHomeFolderButNeverInTheWorkingFolder) {
    fs::rename(install_program("claude", ""), "claude");
    // An empty entry and "." both stand for the working folder, where the program has just been
    // moved, so neither may find it.
    set_environment("PATH", ":.:" + sandbox_path("bin"));
    EXPECT_THAT(find_claude_binary(),
                FailsWith("Claude executable not found. Checked: PATH, ~/.local/bin, ~/.claude/local"));

    // Installed from the lowest priority up, so each new program must win over those already
    // there.
    for (const std::string_view place : {".claude/local/claude", ".local/bin/claude"}) {
        const std::string program = put_file(home_path(place));
        EXPECT_THAT(find_claude_binary(), IsOkWith(program));
    }
    const std::string on_path = install_program("claude", "");
    EXPECT_THAT(find_claude_binary(), IsOkWith(on_path));
}

TEST(ClaudeProgram, ChildrenGetTheLocalProgramsOnce) {
    const std::string local = home_path(".local/bin");
    fs::create_directories(local);
    // The folder goes in front unless it is already an entry, in which case the order stays. Empty
    // entries are dropped, and a longer path that merely begins with the folder's name doesn't
    // count as it.
    const std::pair<std::string, std::string> cases[] = {
        {"/bin", local + ":/bin"},
        {"", local},
        {":/bin::", local + ":/bin"},
        {"/bin:" + local, "/bin:" + local},
        {local + "2", local + ":" + local + "2"},
    };
    for (const auto& [ours, theirs] : cases) {
        set_environment("PATH", ours);
        EXPECT_EQ(claude_environment().at("PATH"), theirs);
        // The change is for the children only; the app's own PATH stays as it was.
        EXPECT_EQ(platform::environment_variable("PATH"), ours);
    }
}

}  // namespace
}  // namespace kvaro::testing
