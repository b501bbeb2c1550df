#pragma once

#include <filesystem>

#include "e2e/rig/window.h"
#include "support/fake_server.h"
#include "support/sandbox.h"

namespace kvaro::testing {

/// Stands in for the user's browser, and only notes the address that it is given.
inline void install_browser() {
    install_program("xdg-open", R"(printf %s "$1" > "$HOME/part" && mv "$HOME/part" "$HOME/opened")");
}

/// Clicks a button that opens the browser, and gives what the browser was sent to ask for.
inline FakeServer::Request open_browser(Window& window, const Target& button) {
    const auto opened = home_path("opened");
    std::filesystem::remove(opened);
    window.click(button);
    window.expect_eventually("Opening the browser", [&] { return std::filesystem::exists(opened); });
    return {.target = file_content(opened)};
}

}  // namespace kvaro::testing
