/*
 * Drives the plugin commands of a running window and compares what they answer with what is
 * expected. Tables of calls run in order against one window, so a row may depend on resources,
 * trays and menus left by the rows before it. Commands whose answer waits for the user are started
 * from the page without waiting, then answered with key presses through the window's desktop.
 * Effects that appear some time after a command are polled for instead of being checked once.
 */
#include <filesystem>

#include "base/utils.h"
#include "e2e/rig/window.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

struct Call {
    // Plugin and command joined by a bar, as in window|title. The prefix "plugin:" is added when
    // the call is made.
    std::string command;
    // The members of a JSON object without its braces, so empty text gives an object with no
    // members.
    std::string arguments;
    /// JSON text, or the text of the error.
    std::string outcome = "null";
};

/// Resource ids count up from 1, so later calls can name what earlier ones made.
void expect_calls(Window& window, const std::vector<Call>& calls) {
    // A mismatch is reported without ending the loop, so the rows after it still run. If the row
    // was to make a resource, the ids that later rows expect may then be off as well.
    for (const auto& [command, arguments, outcome] : calls) {
        const auto reply = window.invoke("plugin:" + command, *MUST(json::parse('{' + arguments + '}')).as_object());
        // The expected text is read as JSON first and taken as a plain string only if that fails:
        // "1" is compared as a number, while Kvaro is compared as a string. An error takes part as
        // a string holding its text.
        EXPECT_EQ(reply ? *reply : Json(reply.error().text), json::parse(outcome).value_or(Json(outcome)))
            << command << ' ' << arguments;
    }
}

Json ask(Window& window, const std::string& command) {
    return MUST(window.invoke("plugin:" + command));
}

void show_dialog(Window& window, const std::string& command, Json::Object arguments) {
    // The search below finds the dialog by this title.
    arguments["title"] = "Question";
    // The promise settles only when the user answers, so void discards it and the script has a
    // value at once. The answer is left in window.answers, whose presence tells that the dialog is
    // over even when the answer is null.
    window.evaluate("void __KVARO__.core.invoke(...args).then((answer) => (window.answers = [answer]))",
                    {"plugin:dialog|" + command, std::move(arguments)});
    window.expect_eventually("The dialog shows", [&] {
        // The anchors keep out windows that merely contain the word. Finding and focusing are one
        // xdotool run, so success means that the keys pressed next go to the dialog.
        return window.desktop().xdotool({"search", "--onlyvisible", "--name", "^Question$", "windowfocus"});
    });
}

/// Misusing GTK ends the program, which fails the test.
const WindowOptions strict{.environment = {{"G_DEBUG", "fatal-criticals"}}};
// Two pixels of four bytes each need eight bytes, which is what twelve base64 characters with one
// sign of padding hold.
const std::string two_pixels = R"("rgba": "AQIDBAUGBwg=", "width": 2, "height": 1)";
const std::string no_meaning = "This command has no meaning on Linux";

TEST(WindowPlugins, DescribeTheWindowAndItsMonitor) {
    WindowOptions with_tray = strict;
    with_tray.tray_host = TrayHost::Present;  // So that closing hides the window.
    Window window(with_tray);
    window.resize(900, 700);
    // Puts the pointer where the cursor_position row below expects it.
    ASSERT_TRUE(window.desktop().xdotool({"mousemove", "31", "47"}));
    const std::string origin = R"({"x": 0, "y": 0})";
    const std::string size = R"({"width": 900, "height": 700})";
    // This answer also serves as the expected value for the other monitor commands, which must all
    // describe the same single monitor.
    const Json monitor = ask(window, "window|primary_monitor");
    EXPECT_EQ(monitor["size"]["width"], 1920);

    for (const std::string state :
         {"closable", "decorated", "enabled", "focused", "maximizable", "minimizable", "resizable", "visible"})
        EXPECT_EQ(ask(window, "window|is_" + state), true) << state;
    for (const std::string state : {"always_on_top", "fullscreen", "maximized", "minimized"})
        EXPECT_EQ(ask(window, "window|is_" + state), false) << state;
    // No frame is drawn around the window on the private display, so its content starts where the
    // window does. The inner and outer sizes below are equal for the same reason.
    EXPECT_EQ(ask(window, "window|inner_position"), ask(window, "window|outer_position"));
    // The monitor is 1920 wide and starts at 0, so x = 1919 is its last column and x = 1920 is
    // already outside, where the answer is null.
    expect_calls(window, {
                             {"window|title", "", "Kvaro"},
                             {"window|theme", "", "light"},
                             {"window|scale_factor", "", "1"},
                             {"window|get_all_windows", "", R"(["main"])"},
                             {"window|inner_size", "", size},
                             {"window|outer_size", "", size},
                             {"window|cursor_position", "", R"({"x": 31, "y": 47})"},
                             {"window|current_monitor", "", json::to_text(monitor)},
                             {"window|available_monitors", "", json::to_text(std::vector{monitor})},
                             {"window|monitor_from_point", R"("x": 1919, "y": 0)", json::to_text(monitor)},
                             {"window|monitor_from_point", R"("x": 1920, "y": 0)"},
                             {"webview|get_all_webviews", "", R"(["main"])"},
                             {"webview|webview_position", "", origin},
                             {"webview|webview_size", "", size},
                         });

    window.close();
    // The program must still be running to answer this, which shows that closing hid the window
    // and did not end it.
    window.expect_eventually("It says it is hidden", [&] { return ask(window, "window|is_visible") == false; });
}

TEST(WindowPlugins, TheInspectorOpensInTheWindowAndCloses) {
    Window window(strict);
    // The size without the inspector, against which both steps below are measured.
    const Json whole = ask(window, "webview|webview_size");
    ask(window, "webview|internal_toggle_devtools");
    // The inspector is docked inside the window and takes its height from the page. The layout
    // changes some time after the command has answered, hence the polling.
    window.expect_eventually("The page makes room", [&] { return window.evaluate("innerHeight") != whole["height"]; });
    ask(window, "webview|internal_toggle_devtools");
    window.expect_eventually("It has it back", [&] { return window.evaluate("innerHeight") == whole["height"]; });
}

TEST(WindowPlugins, KeepImagesAndTrays) {
    Window window(strict);
    const std::string icons = sandbox_path("icons");
    // Starts out empty, so whatever is found in it later was written for the tray.
    std::filesystem::create_directory(icons);
    // Only successful creations take an id: the image gets 1, the refused image none, the menu 2
    // and the default menu 3. Trays are named by their own id and use up no number. Resource 3 is
    // closed while it is the tray's menu, and the rows after that show that the tray still works.
    // The icon is set again after the directory changes, so that its file is written there.
    expect_calls(window,
                 {
                     {"image|new", two_pixels, "1"},
                     {"image|size", R"("rid": 1)", R"({"width": 2, "height": 1})"},
                     {"image|new", R"("rgba": "AQIDBA==", "width": 2, "height": 1)",
                      "4 bytes are not an image of 2 by 1 pixels"},
                     {"menu|new", R"("kind": "menu", "id": "m")", R"({"rid": 2, "id": "m", "kind": "menu"})"},
                     {"tray|new", R"("id": "t", "icon": 2, "menu": 2)", "Resource 2 is of another kind"},
                     {"tray|new", R"("id": "t", "icon": 1, "menu": 2)"},
                     {"tray|new", R"("id": "t", "icon": 1, "menu": 2)", "Tray already exists: t"},
                     {"menu|create_default", "", R"({"rid": 3, "id": "Default", "kind": "menu"})"},
                     {"tray|set_menu", R"("id": "t", "menu": 3)"},
                     {"resources|close", R"("rid": 3)"},
                     {"tray|set_title", R"("id": "t", "title": "Three")"},
                     {"tray|set_tooltip", R"("id": "t", "tooltip": "Unread")"},
                     {"tray|set_visible", R"("id": "t", "visible": false)"},
                     {"tray|get_by_id", R"("id": "t")", R"({"title": "Three", "tooltip": "Unread", "visible": false})"},
                     {"tray|set_icon_as_template", "", no_meaning},
                     {"tray|set_show_menu_on_left_click", "", no_meaning},
                     {"tray|set_temp_dir_path", fmt::format(R"("id": "t", "path": "{}")", icons)},
                     {"tray|set_icon", R"("id": "t", "icon": 1)"},
                 });

    // Must hold before going on, because the next line reads the first entry of the directory.
    ASSERT_FALSE(std::filesystem::is_empty(icons));
    const std::string icon = std::filesystem::directory_iterator(icons)->path();
    // The icon's file must give back the pixels of two_pixels, whether it is read by path or sent
    // as bytes. The first id here is 4 although 3 was closed, as ids are not used again.
    expect_calls(window,
                 {
                     {"image|from_path", fmt::format(R"("path": "{}")", icon), "4"},
                     {"image|rgba", R"("rid": 4)", "AQIDBAUGBwg="},
                     {"image|from_bytes", fmt::format(R"("bytes": "{}")", base64_encode(file_content(icon))), "5"},
                     {"image|rgba", R"("rid": 5)", "AQIDBAUGBwg="},
                     {"tray|remove_by_id", R"("id": "t")", "true"},
                     {"tray|get_by_id", R"("id": "t")"},
                     {"tray|set_visible", R"("id": "t", "visible": true)", "Tray not found: t"},
                 });
    // Removing the tray must also remove the file of its icon.
    EXPECT_TRUE(std::filesystem::is_empty(icons));
    // Only the start is compared, which leaves the wording of the reason after it open.
    EXPECT_THAT(window.invoke("plugin:image|from_bytes", {{"bytes", "AQID"}}),
                FailsWith(::testing::StartsWith("Failed to read image: ")));
}

TEST(WindowPlugins, BuildMenusThatTheUserCanPickFrom) {
    Window window(strict);
    // Listens before anything can be picked, so that no event is missed.
    window.listen("menu:picked");
    const auto entry = [](int rid, std::string_view id, std::string_view kind) {
        return fmt::format(R"({{"rid": {}, "id": "{}", "kind": "{}"}})", rid, id, kind);
    };
    // The five entries take ids 1 to 5, and refused calls take none. File holds save, then wrap
    // and save, then wrap, line and save, so position 1 is line. Commands that hand out an entry
    // give it a new id: 6 for the removed line, 7 and 8 for the list, 9 for save. Ids 3 and 9 name
    // the same entry, so the text set through 9 is read through 3. The image that follows is
    // therefore 10.
    expect_calls(
        window,
        {
            {"menu|new", R"("kind": "menu", "id": "bar")", entry(1, "bar", "menu")},
            {"menu|new", R"("kind": "menu", "id": "file", "text": "File")", entry(2, "file", "menu")},
            {"menu|new", R"("kind": "item", "id": "save")", entry(3, "save", "item")},
            {"menu|new", R"("kind": "check", "id": "wrap", "text": "Wrap")", entry(4, "wrap", "check")},
            {"menu|new", R"("kind": "separator", "id": "line")", entry(5, "line", "separator")},
            {"menu|new", R"("kind": "dial")", "Unknown kind of menu item: dial"},
            {"menu|append", R"("rid": 1, "item": 2)"},
            {"menu|append", R"("rid": 2, "item": 3)"},
            {"menu|prepend", R"("rid": 2, "item": 4)"},
            {"menu|insert", R"("rid": 2, "item": 5, "position": 1)"},
            {"menu|append", R"("rid": 1, "item": 3)", "save is already in a menu"},
            {"menu|append", R"("rid": 2, "item": 1)", "bar cannot contain itself"},
            {"menu|append", R"("rid": 3, "item": 1)", "save is not a menu"},
            {"menu|remove_at", R"("rid": 2, "position": 1)", entry(6, "line", "separator")},
            {"menu|remove", R"("rid": 2, "item": 5)", "line is not in file"},
            {"menu|items", R"("rid": 2)", fmt::format("[{}, {}]", entry(7, "wrap", "check"), entry(8, "save", "item"))},
            {"menu|get", R"("rid": 2, "id": "save")", entry(9, "save", "item")},
            {"menu|get", R"("rid": 2, "id": "line")"},
            {"menu|set_text", R"("rid": 9, "text": "Save")"},
            {"menu|text", R"("rid": 3)", "Save"},
            {"menu|set_enabled", R"("rid": 5, "enabled": false)"},
            {"menu|is_enabled", R"("rid": 5)", "false"},
            {"menu|set_checked", R"("rid": 4, "checked": true)"},
            {"menu|is_checked", R"("rid": 4)", "true"},
            {"menu|is_checked", R"("rid": 3)", "save is not a check item"},
            {"image|new", two_pixels, "10"},
            {"menu|set_icon", R"("rid": 3, "icon": 10)"},
            {"menu|set_accelerator", R"("rid": 3, "accelerator": "Nonsense")", "Invalid accelerator: Nonsense"},
            {"menu|set_accelerator", R"("rid": 3, "accelerator": "<Control>F9")"},
            {"menu|set_as_help_menu_for_nsapp", "", no_meaning},
            {"menu|set_as_windows_menu_for_nsapp", "", no_meaning},
            {"menu|set_as_window_menu", R"("rid": 1)"},
            {"menu|popup", R"("rid": 1, "x": 0, "y": 0)", "bar is in use as the menu bar"},
        });
    // The menu bar takes its room above the page, which moves the page down from y = 0.
    window.expect_eventually("The bar shows", [&] { return ask(window, "webview|webview_position")["y"] != 0; });
    ASSERT_TRUE(window.desktop().xdotool({"key", "ctrl+F9"}));
    // The event carries the id of the entry, not its text, which is "Save" by now.
    EXPECT_EQ(window.next_event("menu:picked"), "save");

    // File leaves the bar and the bar's resource is closed before file is popped up, so the popup
    // must work without the menu that once held it.
    expect_calls(window, {{"menu|set_as_app_menu", ""},
                          {"menu|remove", R"("rid": 1, "item": 2)"},
                          {"resources|close", R"("rid": 1)"},
                          {"menu|popup", R"("rid": 2, "x": 200, "y": 200)"}});
    // Home goes to the first entry, which is wrap because it was prepended, and Return picks it.
    ASSERT_TRUE(window.desktop().xdotool({"key", "Home", "Return"}));
    EXPECT_EQ(window.next_event("menu:picked"), "wrap");
    // Wrap was checked above, so picking it has cleared the mark.
    expect_calls(window, {{"menu|is_checked", R"("rid": 4)", "false"}, {"menu|set_as_app_menu", R"("rid": 2)"}});
}

TEST(WindowPlugins, DialogsGiveTheUsersAnswerAndHoldNothingUp) {
    Window window(strict);
    // Writing the note also makes the vault folder, which the choosers below start in.
    const std::string note = put_file(sandbox_path("vault/note.md"));
    const std::string vault = sandbox_path("vault");
    // If the message were handed on as a printf format, %s would read an argument that is not
    // there.
    const Json::Object question{{"message", "100%s sure?"}};
    // Each row gives the key that ends the dialog and the answer the page must then get. With
    // "multiple" the answer is an array even for one file, and a chooser that is cancelled answers
    // null.
    const struct {
        std::string command;
        Json::Object arguments;
        std::string key;
        Json answer;
    } dialogs[] = {
        {"message", question, "Return", nullptr},
        {"ask", question, "alt+y", true},
        {"confirm", question, "Escape", false},
        {"open", {{"directory", true}, {"defaultPath", vault}}, "alt+s", vault},
        {"open", {{"multiple", true}, {"defaultPath", note}}, "alt+o", Json::Array{note}},
        {"open", {}, "Escape", nullptr},
        {"save", {{"defaultPath", vault + "/new.md"}}, "Return", vault + "/new.md"},
    };
    for (const auto& [command, arguments, key, answer] : dialogs) {
        show_dialog(window, command, arguments);
        // Asked while the dialog is still open: other commands must be answered meanwhile.
        EXPECT_EQ(ask(window, "window|title"), "Kvaro");
        // A chooser takes no answer until it has read its folder.
        window.expect_eventually(command + " is answered", [&, pressed = key] {
            // Each try presses the key again and then looks for the answer, so a press that came
            // too early does no harm.
            return window.desktop().xdotool({"key", pressed}) && window.evaluate("'answers' in window") == true;
        });
        EXPECT_EQ(window.evaluate("answers[0]"), answer) << command;
        // A leftover answer would make the next dialog seem answered at once.
        window.evaluate("delete window.answers");
    }

    // A dialog that is still open must not keep the program from ending normally.
    show_dialog(window, "ask", question);
    EXPECT_EQ(window.quit(), 0);
}

}  // namespace
}  // namespace kvaro::testing
