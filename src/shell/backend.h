#pragma once

#include <string>

#include "app/app.h"
#include "app/dispatcher.h"
#include "context/app_context.h"
#include "shell/cli_meet.h"
#include "shell/meet_join.h"
#include "shell/quit.h"

namespace kvaro {

/// A command as the page sends it.
struct Request {
    std::string command;
    Json arguments;
    /// The label of the window and the address of the page that it comes from.
    std::string window{main_window_label};
    std::string url{page_url};
    /// Names it for `Dispatcher::drop`, if the sender may give up on it.
    std::string call;
};

/// All of Kvaro but its window: what the desktop program and the driver have in common. Destroying it is Quit.
class Backend {
public:
    /// Registers every feature's states and commands. `quit` is how the shell ends, when the user or the page asks.
    /// `outside_joins` says who decides on a meeting that a link or another start asks to join.
    Backend(Deployment deployment, EventSink sink, QuitAction quit,
            OutsideJoins outside_joins = OutsideJoins::AskThePage);

    /// The one-time step before the first command is served.
    void app_setup(const CommandLine& command_line);

    /// Carries out what a later start was asked to do. Showing the window is left to the caller.
    void on_second_instance(const CommandLine& command_line);

    void handle_deep_link(const std::string& url);
    /// The page has gone: it is being loaded again, or its process has ended. Its listeners go with it, and what waits
    /// until the page listens waits for the next one. For the thread that hands the page's commands to `handle`.
    void on_page_gone();

    /// The user has closed the window, which hides it and ends the meeting bot. Called on the window's thread, so it
    /// must not block.
    void on_window_closed();

    /// The user's Quit, as from the tray, which may first have the page ask the user. For any thread; it does not
    /// block.
    QuitRequest request_quit() { return kvaro::request_quit(app_, RunningScriptsAre::Asked); }

    App& app() { return app_; }
    Dispatcher& commands() { return commands_; }
    const AppContext& context() const { return context_; }

    /// Checks that the sender may use the command, then starts it.
    void handle(Request request, Respond respond) const;

private:
    const AppContext context_ = generate_app_context();
    App app_;
    OutsideJoins outside_joins_;
    Dispatcher commands_{app_};
};

}  // namespace kvaro
