#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <sys/mount.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "e2e/window_load.h"
#include "support/build.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;

const Css tree{"[role=tree]"};
const Css editor{".cm-content"};

void give_name(Window& window, std::string_view name) {
    window.fill("Name", name);
    window.press("Enter");
}

void expect_saved(Window& window, const std::string& path, std::string_view text) {
    window.expect_eventually("Saving " + path, [&] { return fs::exists(path) && file_content(path) == text; });
}

/// Sends what the shell does for files that are dropped on a row.
void drop(Window& window, const Css& target, Json::Array paths) {
    window.expect_visible(target);
    const Json box = window.evaluate("document.querySelector(args[0]).getBoundingClientRect()", {target.selector});
    const Json::Object payload{{"paths", std::move(paths)}, {"x", 120}, {"y", box["y"]}};
    window.evaluate(
        "args[0].y += 5, __KVARO__.core.invoke('plugin:event|emit', {event: 'shell:files-dropped', payload: args[0]})",
        {payload});
}

TEST(Notes, ANewUserOpensAFolderAndWritesANote) {
    const auto vault = sandbox_path("My notes");
    fs::create_directory(vault);
    // The system's folder chooser starts here, so that accepting is all it takes.
    MUST(save_settings(TestApp().app, {.local_vault_path = vault}));
    Window window;
    window.expect_text("Welcome to Kvaro");
    window.screenshot("notes-welcome");

    window.click("Open a folder");
    window.expect_eventually("The folder is chosen", [&] {
        if (window.desktop().xdotool({"search", "--onlyvisible", "--name", "^Choose a folder", "windowfocus"}))
            window.desktop().xdotool({"key", "alt+s"});
        return MUST(load_settings(TestApp().app)).vault_path == vault;
    });
    window.expect_text("Nothing here yet");
    window.screenshot("notes-empty");
    window.click("Write a note");
    give_name(window, "Release 1.2");
    window.fill(editor, "Ship it");

    expect_saved(window, vault + "/Release 1.2.md", "Ship it");
    window.restart();
    window.click(row("Release 1.2.md"));
    window.expect_text("Ship it", editor);
    window.click("Switch vault");
    window.expect_text("Open a folder");
    window.screenshot("notes-switch");
}

TEST(Notes, TheOpenNoteFollowsRenamesAndNoNameIsReplaced) {
    const auto vault = use_vault();
    put_file(vault + "/Work/plan.md", "plan");
    put_file(vault + "/Work/taken.md", "precious");
    Window window;
    window.click(row("Work"));
    window.click(row("plan.md"));
    window.fill(editor, "first");

    // The row's tooltip would cover the menu's first item.
    const auto titles = [&] {
        return window.evaluate(
            "[...document.querySelectorAll(`[aria-label='plan.md'], [aria-label='plan.md'] button`)]"
            ".map((element) => element.title).join()");
    };
    window.click(Css{"[role=treeitem][aria-label='plan.md'] button"});
    window.expect_visible("Rename…");
    EXPECT_EQ(titles(), Json(","));
    window.press("Escape");
    window.expect_gone("Rename…");
    EXPECT_EQ(titles(), Json("plan.md,Actions"));

    window.right_click(row("plan.md"));
    EXPECT_EQ(titles(), Json(",Actions"));
    window.screenshot("notes-menu");
    window.click("Rename…");
    give_name(window, "taken");
    window.expect_text("“taken.md” already exists");
    window.screenshot("notes-clash");
    give_name(window, "../out");
    window.expect_text("cannot hold a slash");
    give_name(window, "roadmap");
    window.expect_gone(Css{"dialog"});
    expect_saved(window, vault + "/Work/roadmap.md", "first");

    window.right_click(row("Work"));
    window.click("Rename…");
    give_name(window, "Job");
    window.expect_gone(Css{"dialog"});
    window.fill(editor, "second");
    expect_saved(window, vault + "/Job/roadmap.md", "second");
    EXPECT_EQ(file_content(vault + "/Job/taken.md"), "precious");
    EXPECT_FALSE(fs::exists(vault + "/Job/plan.md"));
    EXPECT_FALSE(fs::exists(vault + "/Work"));

    window.right_click(row("Job"));
    window.click("Delete…");
    window.click("Cancel");
    EXPECT_TRUE(fs::exists(vault + "/Job"));
    window.right_click(row("Job"));
    window.click("Delete…");
    window.click("Delete");
    window.expect_text("Nothing here yet");
    window.expect_gone(editor);
    EXPECT_TRUE(fs::is_empty(vault));
}

// The watcher tells of a burst at its first change and again once it is over, so the last file of it shows too.
TEST(Notes, AFileMadeJustAfterAnotherShowsInTheTree) {
    const auto vault = use_vault();
    put_file(vault + "/first.md");
    Window window;
    window.expect_visible(row("first.md"));
    for (const int round : {1, 2, 3}) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        put_file(fmt::format("{}/a{}.md", vault, round));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        put_file(fmt::format("{}/b{}.md", vault, round));
        const auto start = std::chrono::steady_clock::now();
        window.expect_visible(row(fmt::format("b{}.md", round)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << round;
    }
}

// A flood of changes in the open folder costs each process a bounded amount, and a write waits behind none of it.
TEST(Notes, AFloodOfFileChangesLeavesTheWindowItsMemoryAndItsSpeed) {
    const auto vault = use_vault();
    put_file(vault + "/first.md");
    Window window;
    window.expect_visible(row("first.md"));
    const int kvaro = WindowProcesses::find("kvaro").value_or(0);
    const int page = WindowProcesses::find("WebKitWebProces", kvaro).value_or(0);
    ASSERT_GT(kvaro, 0);
    ASSERT_GT(page, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const size_t kvaro_at_rest = WindowProcesses::memory(kvaro, "VmRSS");
    const size_t page_at_rest = WindowProcesses::memory(page, "VmRSS");

    // 100,000 files made and then each changed once, at an even pace over a minute.
    constexpr int files = 100'000;
    const fs::path folder = vault + "/flood";
    fs::create_directory(folder);
    std::atomic<bool> is_over = false;
    std::jthread flood([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int change = 0; change < 2 * files; ++change) {
            std::ofstream(folder / fmt::format("{}.md", change % files)) << change;
            if (change % 1000 == 999)
                std::this_thread::sleep_until(start + std::chrono::milliseconds(60'000LL * (change + 1) / (2 * files)));
        }
        is_over = true;
    });
    const UnderLoad load = measure_under_load(window, kvaro, page, [&] { return is_over.load(); });
    window.expect_visible(row("flood"));
    fmt::print(
        "Kvaro at rest {} KiB, at most {} KiB; the page at rest {} KiB, at most {} KiB; the slowest of {} writes "
        "{:.0f} ms\n",
        kvaro_at_rest, load.kvaro_most, page_at_rest, load.page_most, load.writes, load.slowest_write_ms);
    EXPECT_GE(load.writes, 300);
    // What a watcher keeps of a path is dropped once told, and the tree lists only what is open, so a flood costs no
    // more than a screen's worth of work: 64 MiB leaves the room that a long answer or a run's output is given.
    if (!is_sanitized) {
        EXPECT_LT(load.kvaro_most, kvaro_at_rest + (64 << 10)) << "Kvaro";
    }
    EXPECT_LT(load.page_most, page_at_rest + (64 << 10)) << "The page's process";
    // A write is flushed to a disk that the flood fills with thousands of files a second, and whose journal it must
    // wait for: 77–237 ms alone, 703 and 1,534 ms beside a whole suite of tests. Only a write that waits on the window,
    // for seconds, is a fault of ours.
    EXPECT_LT(load.slowest_write_ms, 2000);
}

TEST(Notes, SearchFindsNamesInClosedFolders) {
    const auto vault = use_vault();
    put_file(vault + "/Home/Recipes/Soup recipe.md", "Leeks");
    put_file(vault + "/other.md");
    Window window({.theme = Theme::Dark});

    window.fill("Search by name", "nowhere");
    window.expect_text("No name holds “nowhere”");
    window.fill("Search by name", "RECIPE");
    window.click(row("Soup recipe.md"));
    window.expect_text("Leeks", editor);
    window.expect_gone(row("other.md"));
    window.screenshot("notes-search");

    window.click(row("Recipes"));
    window.expect_text("Home Recipes Soup recipe.md other.md", tree);
    window.click("New folder");
    give_name(window, "Cakes");
    window.expect_visible(row("Cakes"));
    EXPECT_TRUE(fs::is_directory(vault + "/Home/Recipes/Cakes"));
}

TEST(Notes, DropsLandInTheFolderUnderThePointerAndAskBeforeReplacing) {
    const auto vault = use_vault();
    put_file(vault + "/Inbox/.hidden", "mine");
    put_file(vault + "/Inbox/old.md", "mine");
    put_file(sandbox_path("Trip/day.md"), "sun");
    Window window;

    drop(window, row("Inbox"),
         {put_file(sandbox_path(".hidden"), "theirs"), put_file(sandbox_path("old.md"), "theirs"),
          sandbox_path("Trip")});
    window.expect_text("Replace “.hidden”?");
    window.click("Skip");
    window.expect_text("Replace “old.md”?");
    window.click("Replace");

    window.expect_text("Copied 2 items to Inbox");
    window.expect_visible(row("Trip"));
    EXPECT_EQ(file_content(vault + "/Inbox/.hidden"), "mine");
    EXPECT_EQ(file_content(vault + "/Inbox/old.md"), "theirs");
    EXPECT_EQ(file_content(vault + "/Inbox/Trip/day.md"), "sun");
}

TEST(Notes, ADropThatTheDiskCannotHoldIsRefusedAtOnceWithTheReason) {
    const auto vault = use_vault();
    const auto disk = vault + "/Small disk";
    fs::create_directories(disk);
    // A small disk of our own, which root may mount.
    if (::mount("small", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "No file system can be mounted here";
    const std::unique_ptr<const char, void (*)(const char*)> mounted(disk.c_str(),
                                                                     [](const char* at) { ::umount2(at, MNT_DETACH); });
    const auto film = put_file(sandbox_path("film.mkv"));
    fs::resize_file(film, std::uint64_t{1} << 40);
    Window window;

    drop(window, row("Small disk"), {film});
    window.expect_text("The file is 1.1 TB, and only 1.0 MB are free on the disk it would go to");
    window.screenshot("notes-copy-too-large");
    EXPECT_FALSE(fs::exists(disk + "/film.mkv"));
}

TEST(Notes, TheKeysReachEveryNoteOfALargeFolderThoughFewAreDrawn) {
    const auto vault = use_vault();
    for (int number = 0; number < 10'000; ++number)
        put_file(fmt::format("{}/Log/{:04}.md", vault, number), fmt::format("Entry {}", number));
    Window window;
    window.click(row("Log"));
    window.expect_visible(row("0000.md"));

    for (const auto* key : {"End", "ArrowUp", "Enter"})
        window.press(key);

    window.expect_text("Entry 9998", editor);
    window.expect_visible(row("9999.md"));
    EXPECT_EQ(window.evaluate("document.querySelectorAll('[role=treeitem]').length < 100"), true);
    window.evaluate("document.querySelector(args[0]).focus()", {tree.selector});
    window.press("ArrowLeft");
    window.press("ArrowLeft");
    window.expect_no_text(".md", tree);
}

TEST(Notes, AVaultThatHasGoneIsReportedAndWatchedAgainOnceBack) {
    const auto vault = use_vault();
    fs::remove(vault);
    Window window;
    window.expect_text("Your vault “vault” cannot be found");
    window.screenshot("notes-gone");

    put_file(vault + "/back.md");
    window.click("Try again");
    window.expect_visible(row("back.md"));

    // The watcher drops what happens in its first half second.
    window.expect_eventually("The new note shows", [&] {
        put_file(vault + "/outside.md", "text");
        return window.evaluate("document.body.innerText.includes('outside.md')") == true;
    });
}

}  // namespace
}  // namespace kvaro::testing
