#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/rig/child.h"
#include "platform/process.h"

struct xcb_connection_t;

namespace kvaro::testing {

enum class SessionBus { Present, Absent };

/// A private display and session bus. It does the little that tests need of a window manager.
class Desktop {
public:
    explicit Desktop(SessionBus session_bus);

    /// What a program needs to run here.
    const platform::Environment& environment() const { return environment_; }

    bool shows_window() const { return shown_window().has_value(); }

    /// These act on the oldest window shown, and fail if there is none.
    Result<void> focus_window() const;
    Result<void> resize_window(int width, int height) const;
    Result<void> ask_window_to_close() const;

    /// For the system's own dialogs and the pointer, which the page's driver cannot reach. Says whether it succeeded.
    bool xdotool(std::vector<std::string> arguments) const;

    /// Chooses an item of a tray icon's menu by its label, as the desktop's panel would.
    Result<void> choose_in_tray(std::string_view item) const;

private:
    Result<uint32_t> shown_window() const;
    /// What `gdbus` prints for a call on the session bus.
    Result<std::string> call(const std::string& destination, const std::string& path, std::string_view method,
                             std::vector<std::string> arguments = {}) const;

    Child display_;
    std::optional<Child> bus_;
    platform::Environment environment_;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
};

}  // namespace kvaro::testing
