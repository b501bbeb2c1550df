/*
 * Starts a private X display and, if asked, a session bus and a tray host, and gathers in one
 * environment what programs need to reach them. Each server tells its address or readiness in its
 * first line of output, so they start one after another: the display, the bus, then the tray host
 * that needs both. Window operations go over a direct xcb connection and look up the shown window
 * afresh each time. Keys, pointer and tray picks go through command-line tools run in the same
 * environment.
 */
#include "e2e/rig/desktop.h"

#include <array>
#include <cstdlib>
#include <span>

#include <xcb/xcb.h>

#include "embedded/session_bus_config.h"
#include "support/failure.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

// Replies and errors from xcb are allocated with malloc and belong to the caller. A null reply is
// fine, as unique_ptr then frees nothing.
template <class Reply>
auto owned(Reply* reply) {
    return std::unique_ptr<Reply, void (*)(void*)>(reply, std::free);
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    // The 0 asks the server to create the atom if nobody has named it yet, so XCB_ATOM_NONE comes
    // back only when there is no reply.
    const auto request = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
    const auto reply = owned(xcb_intern_atom_reply(connection, request, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Waits for the server to process a checked request, so that its error is reported here and tied
// to this request. No error object means success.
Result<void> confirm(xcb_connection_t* connection, xcb_void_cookie_t request) {
    if (const auto error = owned(xcb_request_check(connection, request)))
        return fail("The display answered with error {}", error->error_code);
    return {};
}

}  // namespace

// With -displayfd 1, Xvfb picks a free display number and prints it once it accepts connections,
// so a first line of 5 gives the DISPLAY ":5". With -noreset it keeps its state when the last
// client leaves. The environment needs display_ and the connection needs the environment, so the
// order of these members in the class matters.
Desktop::Desktop(SessionBus session_bus, TrayHost tray_host)
    : display_({"Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"}}),
      environment_{{"DISPLAY", ':' + display_.first_line()},
                   {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                   {"NO_AT_BRIDGE", "1"},
                   {"GSETTINGS_BACKEND", "memory"},
                   // Xvfb's only GL is the software rasteriser, which now and then reads a scene's list of resources
                   // while another thread frees it, ending the page's process and the test with it. Rasterised in the
                   // thread that draws, and with the page painted on the processor rather than in GL contexts of its
                   // own, only the compositor's thread uses GL.
                   {"LP_NUM_THREADS", "0"},
                   {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}},
      connection_(xcb_connect(environment_["DISPLAY"]->c_str(), nullptr), xcb_disconnect) {
    // xcb_connect gives a connection object even when it fails, so the failure has to be asked
    // for.
    if (xcb_connection_has_error(connection_.get()))
        abandon_test("Cannot reach the display. Its log:\n" + display_.log());
    // The bus address stays "disabled:", which keeps programs run here from finding another
    // session bus.
    if (session_bus == SessionBus::Absent) {
        if (tray_host == TrayHost::Present)
            abandon_test("A tray host needs a session bus");
        return;
    }
    const auto config = put_file(sandbox_path("session_bus.conf"), embedded::session_bus_config);
    // Given only a directory, the daemon chooses the socket's name itself, so the address is known
    // only from what it prints.
    bus_.emplace(platform::Command{
        "dbus-daemon", {"--config-file=" + config, "--address=unix:dir=" + sandbox_path(), "--print-address"}});
    // Must be replaced before the tray host starts, because the host is given this environment.
    environment_["DBUS_SESSION_BUS_ADDRESS"] = bus_->first_line();
    if (tray_host == TrayHost::Absent)
        return;
    tray_host_.emplace(platform::Command{.program = KVARO_FAKE_TRAY_HOST_PATH, .environment = environment_});
    // The host says this once it owns the watcher's name, so programs started afterwards find a
    // tray.
    if (tray_host_->first_line() != "ready")
        abandon_test("The tray host did not start. Its log:\n" + tray_host_->log());
}

Result<void> Desktop::focus_window() const {
    auto* const x = connection_.get();
    const auto window = TRY(shown_window());
    return confirm(x, xcb_set_input_focus_checked(x, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME));
}

Result<void> Desktop::resize_window(int width, int height) const {
    auto* const x = connection_.get();
    const auto window = TRY(shown_window());
    // The values must follow the order of the mask's bits, with width before height.
    const std::array size{width, height};
    return confirm(
        x, xcb_configure_window_checked(x, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size.data()));
}

Result<std::optional<std::pair<int, int>>> Desktop::least_window_size() const {
    // WM_SIZE_HINTS: flags, four unused fields, then the least width and height, which the flag PMinSize vouches for.
    constexpr uint32_t least_size_given = 1U << 4;
    auto* const x = connection_.get();
    const auto window = TRY(shown_window());
    // The length counts units of 32 bits: seven of them reach from the flags to the least height.
    const auto request = xcb_get_property(x, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 7);
    const auto reply = owned(xcb_get_property_reply(x, request, nullptr));
    // A window without the property answers with format 0 and no data, which counts as asking for
    // no least size.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 7 * 4)
        return std::nullopt;
    const std::span hints(static_cast<const uint32_t*>(xcb_get_property_value(reply.get())), 7);
    if ((hints[0] & least_size_given) == 0)
        return std::nullopt;
    return std::pair{static_cast<int>(hints[5]), static_cast<int>(hints[6])};
}

Result<void> Desktop::ask_window_to_close() const {
    auto* const x = connection_.get();
    const auto window = TRY(shown_window());
    // This is the message a window manager sends when the user clicks the close button. It is a
    // request, so the program itself decides whether to end, hide or stay.
    const xcb_client_message_event_t message{
        .response_type = XCB_CLIENT_MESSAGE,
        .format = 32,
        .window = window,
        .type = atom(x, "WM_PROTOCOLS"),
        .data = {.data32 = {atom(x, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME}},
    };
    // With an empty event mask, the server delivers the event to the client that created the
    // window.
    return confirm(
        x, xcb_send_event_checked(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
}

bool Desktop::xdotool(std::vector<std::string> arguments) const {
    const auto result =
        platform::run({.program = "xdotool", .arguments = std::move(arguments), .environment = environment_});
    // False both when xdotool cannot be run and when it exits with a failure, as its search does
    // when no window matches. Callers can therefore simply poll.
    return result && result->status.success();
}

Result<void> Desktop::pick_in_tray(const std::string& label) const {
    const auto result = TRY(
        platform::run({.program = "gdbus",
                       .arguments = {"call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                                     "/StatusNotifierWatcher", "--method", "org.kvaro.TestTray.Pick", label},
                       .environment = environment_}));
    // When the tray host answers the call with an error, gdbus exits with a failure and prints the
    // error, which is passed on here.
    if (!result.status.success())
        return fail("The tray cannot pick {}: {}", label, result.error);
    return {};
}

Result<uint32_t> Desktop::shown_window() const {
    auto* const x = connection_.get();
    const auto root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const auto tree = owned(xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr));
    if (!tree)
        return fail("The display is gone");
    // The server lists children from the bottom of the stack to the top, so the first match is the
    // oldest window as long as none has been raised or lowered.
    for (const auto window : std::span(xcb_query_tree_children(tree.get()), tree->children_len)) {
        const auto attributes =
            owned(xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr));
        // Windows with override_redirect are left out, since menus and tooltips use it to bypass
        // window managers. A window that vanished since the list was made has no attributes and is
        // skipped.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            return window;
    }
    return fail("No window is shown");
}

}  // namespace kvaro::testing
