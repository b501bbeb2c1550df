#include <filesystem>

#include "shell/plugins/scope.h"
#include "support/driver.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;

TEST(Plugins, AnswerQueries) {
    // The expected answer is turned into JSON text before it is compared, so a string must come
    // back in quotes and false as a bare word. Joining "a", "../b/" and "c" gives "b/c", since
    // ".." cancels "a". Resolving starts from the sandbox folder, unless a later part is absolute:
    // "/b" discards the "a" before it.
    const std::tuple<const char*, const char*, Json> cases[] = {
        {"plugin:app|name", "{}", "Kvaro"},
        {"plugin:app|version", "{}", "0.4.9"},
        {"plugin:app|bundle_type", "{}", "MSI"},
        {"plugin:app|identifier", "{}", "com.orrinvale.kvaro"},
        {"plugin:path|basename", R"({"path":"/a/b.md"})", "b.md"},
        {"plugin:path|dirname", R"({"path":"/a/b.md"})", "/a"},
        {"plugin:path|extname", R"({"path":"/a/b.md"})", "md"},
        {"plugin:path|is_absolute", R"({"path":"a/b"})", false},
        {"plugin:path|normalize", R"({"path":"/a/./b/../c"})", "/a/c"},
        {"plugin:path|join", R"({"paths":["a","../b/","c"]})", "b/c"},
        {"plugin:path|resolve", R"({"paths":["a","../b"]})", sandbox_path("b")},
        {"plugin:path|resolve", R"({"paths":["a","/b"]})", "/b"},
        {"plugin:path|resolve_directory", R"({"directory":"appData"})", home_path(".local/share/com.orrinvale.kvaro")},
    };
    Driver driver;
    for (const auto& [command, arguments, answer] : cases)
        EXPECT_THAT(driver.call(command, arguments), IsOkWith(json::to_text(answer))) << command << arguments;
    EXPECT_THAT(driver.call("plugin:window|title"), FailsWith("This command needs a window, and the driver has none"));
}

TEST(Plugins, EventsComeBackToThePage) {
    Driver driver;
    // The reply is the listener's id, which unlisten takes back. It serves once: the second
    // unlisten fails.
    const auto id = MUST(json::parse(MUST(driver.call("plugin:event|listen", {{"event", "ping"}}))));
    EXPECT_THAT(driver.call("plugin:event|emit_to", {{"target", "other"}, {"event", "ping"}}),
                FailsWith("Window other not found"));
    // The two emits differ in their payload, so the events below show both the order and that a
    // missing payload arrives as null.
    MUST(driver.call("plugin:event|emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", 1}}));
    MUST(driver.call("plugin:event|emit", {{"event", "ping"}}));
    EXPECT_EQ(driver.next_event("ping"), "1");
    EXPECT_EQ(driver.next_event("ping"), "null");
    EXPECT_THAT(driver.call("plugin:event|unlisten", {{"id", id}}), IsOk());
    EXPECT_THAT(driver.call("plugin:event|unlisten", {{"id", id}}), FailsWith(HasSubstr("not found")));

    // The app plugin's pair of commands works in the same way: the id from registering is what
    // removing needs.
    const auto other = MUST(json::parse(MUST(driver.call("plugin:app|register_listener", {{"event", "ping"}}))));
    EXPECT_THAT(driver.call("plugin:app|remove_listener", {{"id", other}}), IsOk());
}

TEST(Plugins, FilesAreWrittenListedAndRead) {
    Driver driver;
    const auto folder = home_path(".hidden/notes");
    const Arguments file{{"path", folder + "/a.md"}};
    EXPECT_THAT(driver.call("plugin:fs|exists", file), IsOkWith("false"));
    EXPECT_THAT(driver.call("plugin:fs|read_text_file", file), FailsWith(HasSubstr("(os error 2)")));
    // A relative path is refused and not resolved against some folder, unlike in the path plugin.
    EXPECT_THAT(driver.call("plugin:fs|mkdir", {{"path", "notes"}}), FailsWith("Path is not absolute: notes"));

    // Makes the missing folders above "b" as well; the test writes a.md beside it next.
    MUST(driver.call("plugin:fs|mkdir", {{"path", folder + "/b"}}));
    // Six bytes that a change of encoding or line ends would alter: C3 A9 for the accented letter,
    // then 0D 0A 0A and 7A. As base64 they are w6kN and Cgp6, which is what read_file must answer
    // below.
    MUST(driver.call("plugin:fs|write_text_file", {{"path", folder + "/a.md"}, {"content", "é\r\n\nz"}}));
    EXPECT_THAT(driver.call("plugin:fs|exists", file), IsOkWith("true"));
    EXPECT_THAT(driver.call("plugin:fs|read_file", file), IsOkWith(R"("w6kNCgp6")"));
    EXPECT_THAT(driver.call("plugin:fs|read_dir", {{"path", folder}}),
                IsOkWith(R"([{"isDirectory":false,"isFile":true,"isSymlink":false,"name":"a.md"},)"
                         R"({"isDirectory":true,"isFile":false,"isSymlink":false,"name":"b"}])"));

    // Opening answers with a bare number. Wrapped as {"rid":N}, it fits both the command for the
    // next line and the one that closes the resource.
    const auto open_lines = [&] {
        return R"({"rid":)" + MUST(driver.call("plugin:fs|read_text_file_lines", file)) + "}";
    };
    // Two readers of one file have ids of their own, so closing one must leave the other at its
    // first line.
    const auto read_through = open_lines();
    const auto closed_early = open_lines();
    MUST(driver.call("plugin:resources|close", closed_early));
    // Line ends are dropped, CR LF as well as LF. An empty line is an empty string, and null marks
    // the end.
    for (const char* line : {R"("é")", R"("")", R"("z")", "null"})
        EXPECT_THAT(driver.call("plugin:fs|read_text_file_lines_next", read_through), IsOkWith(line));
    // Reading up to the null gives up the resource just as closing it does, so neither id is known
    // any more.
    for (const auto& gone : {read_through, closed_early})
        EXPECT_THAT(driver.call("plugin:fs|read_text_file_lines_next", gone), FailsWith(HasSubstr("not found")));
}

TEST(Scope, PatternsCoverTheWholeTextAndDenialWins) {
    const auto entry = [](const char* pattern) { return Json(Json::Object{{"path", pattern}}); };
    AccessTable table;
    table.global_scopes["fs"] = {.allow = {entry("/a/*/*.md"), entry("/b")}, .deny = {entry("*secret*")}};
    const Scope scope(table, "fs", "path");
    for (const char* path : {"/a/x/y.md", "/a/x/y/z.md", "/b"})
        EXPECT_TRUE(scope.allows(path)) << path;
    for (const char* path : {"/a/y.md", "/a/x/y.md~", "/x/a/x/y.md", "/b/c", "/a/secret/y.md"})
        EXPECT_FALSE(scope.allows(path)) << path;
    // The table has no scope for this plugin, and without an allowed entry nothing is allowed.
    EXPECT_FALSE(Scope(table, "opener", "url").allows("/b"));
}

class Opener : public ::testing::Test {
protected:
    // Each argument is written with a bar after it, so a link that was split in two would show a
    // second bar. The record is written under another name and then moved, so once "opened" exists
    // it is complete.
    Opener() { install_program("xdg-open", R"(printf '%s|' "$@" > "$HOME/part" && mv "$HOME/part" "$HOME/opened")"); }

    /// The arguments that the desktop was given.
    std::string opened_by(std::string_view command, const Arguments& arguments) {
        const auto record = home_path("opened");
        // A record left by an earlier call would end the wait below at once and be taken for this
        // one's.
        std::filesystem::remove(record);
        MUST(driver.call(command, arguments));
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
        return file_content(record);
    }

    Driver driver;
};

TEST_F(Opener, OpensOnlyWebMailAndTelephoneLinks) {
    for (const char* command : {"plugin:opener|open_url", "plugin:shell|open"}) {
        // The spaces and "$(e)" must arrive unchanged and as one argument, which they would not if
        // a shell read the link.
        for (const std::string url : {"https://a.test/b/c?d=$(e) f", "http://a.test", "mailto:a@b.test", "tel:+1"})
            EXPECT_EQ(opened_by(command, {{"url", url}}), url + "|");
        for (const std::string url : {"file:///etc/passwd", "/bin/sh", "--help", "kvaro://auth", "x:https://a", ""})
            EXPECT_THAT(driver.call(command, {{"url", url}}), FailsWith("URL not allowed: " + url));
    }
}

TEST_F(Opener, RevealsTheFolderAndNeverTheItem) {
    const char* reveal = "plugin:opener|reveal_item_in_dir";
    EXPECT_EQ(opened_by(reveal, {{"path", put_file(home_path("run.desktop"))}}), home_path() + "|");
    // The relative "home" is resolved against the sandbox, so its parent is the sandbox folder
    // itself.
    EXPECT_EQ(opened_by(reveal, {{"path", "home"}}), sandbox_path() + "|");
    EXPECT_THAT(driver.call(reveal, {{"path", home_path("gone")}}), FailsWith(HasSubstr("(os error 2)")));
}

}  // namespace
}  // namespace kvaro::testing
