/*
 * Types into the note editor in a running window and checks both what the page shows and what the
 * vault's files hold. Edits are saved by themselves a while after typing, so the helpers wait for
 * a file to reach the expected bytes. Conflicts come from changing a file behind the program's
 * back, and the tests of quitting look for lost keys and stray copies in the vault afterwards. The
 * later tests cover the preview, its links, the search and paging.
 */
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include <fmt/format.h>

#include "e2e/rig/window.h"
#include "e2e/vault_fixture.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::AllOf;
using ::testing::Ge;
using ::testing::Le;

const Css editor{".cm-content"};

// Waits for the note's text, since keys typed before it has loaded could end up elsewhere.
void open(Window& window, const std::string& name, std::string_view text) {
    window.click(name);
    window.expect_text(text, editor);
}

// The click gives the editor the focus but leaves the cursor wherever it landed, so Ctrl+End has
// to follow it.
void append(Window& window, std::string_view text) {
    window.click(editor);
    window.press("Ctrl+End");
    window.type(text);
}

// Polls the file first, which may still be missing or hold the old text, and then waits for the
// page to report the save too. The content is compared byte for byte, line ends included.
void expect_saved(Window& window, const std::string& path, std::string_view content) {
    window.expect_eventually("Saving", [&] { return std::filesystem::exists(path) && file_content(path) == content; });
    window.expect_text("Saved", Css{".editor-status"});
}

/// Leaves "mine" typed into a file that has become "theirs" in a way that the watcher cannot see.
void provoke_conflict(Window& window, const std::string& path) {
    // Has to come before the file changes, or the watcher could load "theirs" into the still
    // unedited note and there would be no conflict.
    MUST(window.invoke("stop_watching"));
    put_file(path, "theirs");
    window.fill("Note text", "mine");
    window.expect_text("This file was changed elsewhere");
}

TEST(Editor, SavesByItselfAndFollowsTheFile) {
    // The byte order mark and the Windows line ends have to survive an edit: the "\n" typed below
    // is saved as "\r\n".
    const auto path = put_file(use_vault() + "/plan.md", "\uFEFF# Plan\r\nfirst");
    Window window;
    open(window, "plan", "first");
    append(window, "\nsecond");
    expect_saved(window, path, "\uFEFF# Plan\r\nfirst\r\nsecond");

    // Again and again, since the watcher drops a change that closely follows another.
    window.expect_eventually("Reloading", [&] {
        // Written beside the note and then renamed over it, so that the program cannot read a
        // half-written file.
        put_file(path + ".new", "above\nfirst\nsecond\n");
        std::filesystem::rename(path + ".new", path);
        return window.evaluate("document.body.innerText.includes('above')") == Json(true);
    });
    // The cursor stood behind "second" before the reload. The new text adds a line above and a
    // line break below, and the "!" shows that the cursor stayed with its word instead of keeping
    // its old offset or jumping to the end.
    window.type("!");
    expect_saved(window, path, "above\nfirst\nsecond!\n");
}

TEST(Editor, AsksBeforeReplacingEitherVersion) {
    const auto path = put_file(use_vault() + "/plan.md", "old");
    Window window;
    open(window, "plan", "old");
    provoke_conflict(window, path);
    window.screenshot("editor-conflict");
    EXPECT_EQ(file_content(path), "theirs");
    window.click("Keep my version");
    expect_saved(window, path, "mine");

    put_file(path, "theirs again");
    append(window, "!");
    // Drops the "!" together with the rest of the editor's version, so the file has to end up
    // without it.
    window.click("Use the other version");
    window.expect_text("theirs again", editor);
    expect_saved(window, path, "theirs again");
}

TEST(Editor, KeepsEditsToADeletedFileWhileAnotherIsOpen) {
    const auto path = put_file(use_vault() + "/plan.md", "old");
    put_file("vault/other.md", "elsewhere");
    Window window;
    open(window, "plan", "old");
    std::filesystem::remove(path);
    append(window, " and new");
    window.expect_text("This file was deleted or moved");

    // Leaving the note must neither lose the edits nor bring the deleted file back unasked. The
    // message names plan.md because another note is now on the screen.
    open(window, "other", "elsewhere");
    window.expect_text("Your edits to plan.md are not saved");
    EXPECT_FALSE(std::filesystem::exists(path));
    window.click("Show");
    window.click("Save it again");
    expect_saved(window, path, "old and new");
}

TEST(Editor, QuittingSavesEditsAndCopiesThoseInConflict) {
    const auto vault = use_vault();
    const auto disputed = put_file(vault + "/plan.md", "old");
    const auto other = put_file(vault + "/other.md", "elsewhere");
    // Fourteen hours ahead of UTC, so that a copy named by UTC shows.
    constexpr std::time_t ahead = 14 * 3600;
    Window window({.environment = {{"TZ", "Pacific/Kiritimati"}}});
    open(window, "plan", "old");
    provoke_conflict(window, disputed);
    // The conflict is left unanswered, so quitting finds one note in dispute and another with an
    // ordinary unsaved edit.
    open(window, "other", "elsewhere");
    window.fill("Note text", "last words");
    // Taken on either side of the quit, these two times bound the moment at which the copy can
    // have been named.
    const auto quitting = std::time(nullptr);
    EXPECT_EQ(window.quit(), 0);
    const auto gone = std::time(nullptr);

    EXPECT_EQ(file_content(other), "last words");
    // The disputed file keeps the other side's text. The edit goes into a copy beside it.
    EXPECT_EQ(file_content(disputed), "theirs");
    const std::string copy_name = "plan (unsaved ";
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(vault)) {
        const auto name = entry.path().filename().string();
        if (!name.starts_with(copy_name))
            continue;
        copies.push_back(file_content(entry.path()));
        std::tm clock{};
        // Reads the date and time that follow the prefix and ignores the rest of the name.
        std::istringstream(name.substr(copy_name.size())) >> std::get_time(&clock, "%Y-%m-%d %H%M%S");
        // timegm takes the local clock time as if it were UTC, which is 14 hours too late. A copy
        // named 09:00 on the 2nd was thus made at 19:00 UTC on the 1st. A name in UTC would come
        // out 14 hours early and fail.
        EXPECT_THAT(timegm(&clock) - ahead, AllOf(Ge(quitting), Le(gone))) << name;
    }
    // Exactly one copy, since other.md was saved in place and needs none.
    EXPECT_EQ(copies, std::vector<std::string>{"mine"});
}

/// What a user does to quit, up to where the program takes over.
const std::pair<const char*, void (*)(Window&)> ways_to_quit[] = {
    {"SIGTERM", [](Window&) {}},
    {"the tray's Quit",
     [](Window& window) {
         window.choose_in_tray("Quit");
         window.expect_eventually("Leaving", [&] { return !window.is_shown(); });
     }},
    {"Ctrl+Q",
     [](Window& window) {
         // Behind the typed keys, as a user's would be.
         ASSERT_TRUE(window.desktop().xdotool({"key", "ctrl+q"}));
         window.expect_eventually("Leaving", [&] { return !window.is_shown(); });
     }},
};

TEST(Editor, KeysTypedAsItQuitsGoIntoTheNoteItself) {
    const std::string typed = " and the last words, 0123456789";
    int runs = 0;
    for (const auto& [way, begin_quitting] : ways_to_quit) {
        // The keys race the quitting, so each way is tried several times.
        for (int attempt = 1; attempt <= 5; ++attempt) {
            SCOPED_TRACE(fmt::format("{}, attempt {}", way, attempt));
            // A vault for each run, "vault 1" to "vault 15" for three ways of five attempts, so
            // that no run sees files left by another.
            const auto vault = use_vault(sandbox_path(fmt::format("vault {}", ++runs)));
            const auto path = put_file(vault + "/plan.md", "old");
            // The tray's Quit needs a desktop that shows tray icons.
            Window window({.tray_host = TrayHost::Present});
            open(window, "plan", "old");
            window.click(editor);
            window.press("Ctrl+End");
            // At the desktop's keyboard, which does not wait for the page as its driver does, so that keys are still
            // on their way when quitting begins.
            ASSERT_TRUE(window.desktop().xdotool({"type", "--delay", "1", typed}));
            begin_quitting(window);
            // For SIGTERM the step above does nothing, so quitting begins only here.
            EXPECT_EQ(window.quit(), 0);

            // Each key has to arrive, in order, and in the note itself. The listing below rules
            // out that some went into a copy.
            EXPECT_EQ(file_content(path), "old" + typed);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(vault))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"plan.md"});
        }
    }
}

TEST(Editor, ShowsImagesAndRunsNothingInThePreview) {
    // The space and the "#" both mean something else in a URL, so images load only if the vault's
    // path is encoded properly.
    const auto vault = use_vault(sandbox_path("my #1 vault"));
    put_file(
        vault + "/red dot.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="20" fill="red"/></svg>)");
    // Two bytes that are not valid UTF-8, so the file cannot be shown as text.
    put_file(vault + "/archive.bin", "\xff\xfe");
    // The script, the image's error handler, the frame and the link each try to set window.ran,
    // which is looked for below. The picture's link is percent-encoded and has to find "red
    // dot.svg".
    put_file(vault + "/trip.md", R"(# A trip

Some **bold**, *slanted* and `fixed` words, and [a link](https://example.com).

## Packing

- A map
- ![A dot](red%20dot.svg)

> Travel light.

<script>window.ran = true</script><img src="missing" alt="Trap" onerror="window.ran = true">
<iframe srcdoc="<script>top.ran = true</script>"></iframe><a href="javascript:window.ran = true">Bait</a>
)");
    Window window({.theme = Theme::Dark});
    // An image has a natural width only once it has loaded. A broken one gives 0, and a missing
    // element gives undefined, which is not above 0 either.
    const auto expect_image = [&](const char* selector) {
        window.expect_eventually(selector, [&] {
            return window.evaluate("document.querySelector(args[0])?.naturalWidth > 0", {selector}) == Json(true);
        });
    };
    open(window, "trip", "Packing");
    window.screenshot("editor-write");
    window.click("Preview");
    expect_image(".editor-preview img[alt='A dot']");
    window.expect_text("Trap", Css{".editor-preview"});
    // Picks the bait by its lack of an https address, which works whether its href was removed or
    // left in.
    window.click(Css{".editor-preview a:not([href^=https])"});
    window.screenshot("editor-preview");
    // Asks whether the name exists at all, whatever its value, and also whether an element that
    // could run something is still in the page.
    EXPECT_EQ(window.evaluate("'ran' in window || !!document.querySelector('main :is(script, iframe, [onerror])')"),
              Json(false));

    window.click("red dot");
    expect_image(".editor-image img");
    window.click("archive");
    window.expect_text("This file is not text");
}

TEST(Editor, APreviewTicksTasksAndFollowsLinksToNotesThatAreThereOrNot) {
    const auto vault = use_vault();
    // Links resolve from the note's own folder, Work. The first leads to a note that exists, the
    // second to one that does not. In the third, one ".." reaches the vault and the next leaves
    // it.
    const auto today = put_file(vault + "/Work/today.md", R"(# Today

- [the plan](../Projects/My%20Plan.md#risks)
- [minutes](Minutes/Monday.md)
- [secrets](../../etc/passwd)
- [ ] bread
)");
    // Long enough on either side of the heading for it to be scrolled to the top.
    std::string steps;
    for (int step = 1; step <= 60; ++step)
        steps += fmt::format("{}. A step\n", step);
    put_file(vault + "/Projects/My Plan.md", "# My plan\n\n" + steps + "\n## Risks\n\nNone yet.\n\n" + steps);
    Window window;
    window.click(row("Work"));
    open(window, "today", "Today");
    window.click("Preview");
    window.click(Css{".editor-preview input[type=checkbox]"});
    expect_saved(window, today, file_content(today).replace(file_content(today).find("[ ]"), 3, "[x]"));

    window.click("secrets");
    window.expect_text("“../../etc/passwd” leads outside the vault, so Kvaro does not open it.");
    window.click("the plan");
    window.expect_text("None yet.", Css{".editor-preview"});
    // Both tops are measured from the window's edge, so their difference is how far the heading
    // stands below the top of the preview.
    window.expect_eventually("Scrolling to the heading", [&] {
        const auto top = [&](const char* selector) {
            return window.evaluate("document.querySelector(args[0]).getBoundingClientRect().top", {selector})
                .as_double()
                .value_or(-1000);
        };
        return std::abs(top(".editor-preview h2") - top(".editor-preview")) < 60;
    });
    // Nobody opened the Projects folder, so its note is in the tree only because following the
    // link unfolded it.
    window.expect_visible(row("My Plan.md"));
    window.screenshot("editor-link-followed");

    window.press("Ctrl+f");
    window.type("A step");
    window.expect_value("Find", "A step");
    window.press("Enter");
    window.expect_visible(Css{".cm-searchMatch-selected"});
    window.expect_no_text("No matches");
    window.screenshot("editor-find");
    // Goes on in the same field, which makes the search "A step to nowhere". Pressing Enter must
    // therefore not have moved the focus.
    window.type(" to nowhere");
    window.expect_text("No matches", Css{".cm-search"});
    window.screenshot("editor-find-none");
    // Selects the search text so that typing replaces it. "none yet" finds "None yet." only if
    // case is ignored.
    window.press("Ctrl+a");
    window.type("none yet");
    window.expect_no_text("No matches");

    window.click(row("today.md"));
    window.click("Preview");
    window.click("minutes");
    window.expect_text("“Work/Minutes/Monday.md” does not exist yet.");
    window.screenshot("editor-link-missing");
    // The folder Minutes is missing as well, so creating the note has to create its folder too.
    window.click("Create it");
    window.expect_visible(row("Monday.md"));
    window.fill(editor, "Agenda");
    expect_saved(window, vault + "/Work/Minutes/Monday.md", "Agenda");
}

/// The line that holds the selection's end, and how many lines below the top of the editor's frame it shows, once the
/// editor has scrolled, which it does in the next frame.
std::pair<int, int> cursor_place(Window& window) {
    const auto place = window.evaluate(R"((async () => {
      for (let frame = 0; frame < 2; ++frame) await new Promise(requestAnimationFrame);
      const focus = getSelection().focusNode;
      const line = (focus.nodeType === Node.ELEMENT_NODE ? focus : focus.parentElement).closest(".cm-line");
      const frame = document.querySelector(".cm-scroller").getBoundingClientRect();
      return [Number(line.textContent.split(" ")[1]), (line.getBoundingClientRect().top - frame.top) / line.offsetHeight];
    })())");
    const auto* parts = place.as_array();
    // No line has the number -1, so a failed reading cannot pass for a real place.
    if (!parts || parts->size() != 2)
        return {-1, -1};
    return {static_cast<int>((*parts)[0].as_double().value_or(-1)),
            static_cast<int>(std::lround((*parts)[1].as_double().value_or(-1)))};
}

TEST(Editor, PagingMovesTheCursorAPageAndKeepsItsPlaceOnTheScreen) {
    std::string text;
    for (int line = 1; line <= 400; ++line)
        text += fmt::format("Line {}\n", line);
    put_file(use_vault() + "/long.md", text);
    Window window;
    open(window, "long", "Line 1");
    window.click(editor);
    window.press("Ctrl+Home");
    for (int line = 1; line < 6; ++line)
        window.press("ArrowDown");
    const auto [first_line, offset] = cursor_place(window);
    ASSERT_EQ(first_line, 6);

    window.press("PageDown");
    const auto [paged_line, paged_offset] = cursor_place(window);
    const int page = paged_line - first_line;
    EXPECT_GE(page, 10) << "The window shows more lines than that";
    EXPECT_EQ(paged_offset, offset);

    window.press("PageDown");
    EXPECT_EQ(cursor_place(window), std::pair(paged_line + page, offset));
    window.press("PageUp");
    EXPECT_EQ(cursor_place(window), std::pair(paged_line, offset));

    // Extending the selection has to move its end just as far as plain paging moves the cursor.
    window.press("Shift+PageDown");
    EXPECT_EQ(cursor_place(window), std::pair(paged_line + page, offset));
    EXPECT_EQ(window.evaluate("getSelection().isCollapsed"), Json(false));
    // The cursor is two pages below where it began, so two presses bring it back, and the
    // selection must not make them count differently.
    window.press("PageUp");
    window.press("PageUp");
    EXPECT_EQ(cursor_place(window).first, first_line);
}

}  // namespace
}  // namespace kvaro::testing
