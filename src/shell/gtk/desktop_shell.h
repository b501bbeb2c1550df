#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"
#include "shell/cli_meet.h"
#include "shell/gtk/app_tray.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/key_count.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/outbox.h"

namespace kvaro {

/// The back end with its window and tray. It lives on the main thread, after GTK has been initialised.
class DesktopShell {
public:
    DesktopShell(Deployment deployment, std::string data_dir);

    /// Shows the page and serves it until Quit.
    void run(const CommandLine& command_line);

    /// Acts on the arguments of a later start of the program. For any thread.
    void on_second_start(const std::vector<std::string>& arguments);

private:
    void watch_window();
    /// With a tray to bring the window back, closing hides it. Without one, a hidden Kvaro could be ended only by a
    /// signal, so closing is the user's Quit.
    void close_window();
    /// The user's Quit, which may first have the page ask a question.
    void ask_to_quit();
    void watch_signals();
    void add_tray();
    /// Ends the program, without a question.
    void quit();

    std::string data_dir_;
    Outbox outbox_;  // Before the back end, whose tasks fill it until they have ended.
    Backend backend_;
    MainWindow& window_;
    Bridge bridge_;
    std::optional<AppTray> tray_;
    bool is_quitting_ = false;
    /// The page counts them too, so that at Quit it can wait for those still on their way.
    KeyCount keys_sent_;
};

}  // namespace kvaro
