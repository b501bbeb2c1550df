#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/rig/child.h"
#include "platform/process.h"

struct xcb_connection_t;

namespace kvaro::testing {

enum class SessionBus { Present, Absent };
/// Whether the desktop shows tray icons, as a panel with a StatusNotifierWatcher does. Needs a session bus.
enum class TrayHost { Present, Absent };

/// A private display and session bus. It does the little that tests need of a window manager.
class Desktop {
public:
    Desktop(SessionBus session_bus, TrayHost tray_host);

    /// What a program needs to run here.
    const platform::Environment& environment() const { return environment_; }

    bool shows_window() const { return shown_window().has_value(); }

    /// These act on the oldest window shown, and fail if there is none.
    Result<void> focus_window() const;
    Result<void> resize_window(int width, int height) const;
    Result<void> ask_window_to_close() const;
    /// The least width and height that the window asks a window manager for, if it asks for any.
    Result<std::optional<std::pair<int, int>>> least_window_size() const;

    /// For the system's own dialogs and the pointer, which the page's driver cannot reach. Says whether it succeeded.
    bool xdotool(std::vector<std::string> arguments) const;

    /// Picks the entry with this label in the menu of the tray's first icon that has one, as a click would.
    Result<void> pick_in_tray(const std::string& label) const;
    /// What the tray host has said: "item SERVICE" for each icon that registered with it.
    std::string tray_log() const { return tray_host_ ? tray_host_->log() : ""; }

private:
    Result<uint32_t> shown_window() const;

    Child display_;
    std::optional<Child> bus_;
    std::optional<Child> tray_host_;
    platform::Environment environment_;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
};

}  // namespace kvaro::testing
