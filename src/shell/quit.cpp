#include "shell/quit.h"

#include "base/log.h"
#include "schedules/schedule_runs.h"
#include "shell/plugins/events.h"

namespace kvaro {
namespace {

constexpr auto question_event = "shell:confirm-quit";

struct Quit {
    QuitAction action;
};

struct QuitQuestion {
    std::vector<RunningScript> scripts;

    static constexpr auto fields() { return std::tuple{Field{"scripts", &QuitQuestion::scripts}}; }
};

/// Tells whether Kvaro quits; if not, the page asks the user and calls this again with the answer.
bool quit_app(App& app, std::optional<bool> stop_scripts) {
    const auto scripts = stop_scripts.value_or(false) ? RunningScriptsAre::Stopped : RunningScriptsAre::Asked;
    return request_quit(app, scripts) == QuitRequest::Quitting;
}

}  // namespace

QuitRequest request_quit(App& app, RunningScriptsAre scripts) {
    if (scripts == RunningScriptsAre::Asked && app.state<PageEvents>().is_heard(question_event)) {
        if (auto running = app.state<RunningScripts>().list(); !running.empty()) {
            app.emit(question_event, QuitQuestion{std::move(running)});
            return QuitRequest::Asking;
        }
    }
    log_info("[Kvaro] Quitting");
    app.state<Quit>().action();
    return QuitRequest::Quitting;
}

void add_quit_command(Dispatcher& commands, QuitAction quit) {
    commands.app().manage<Quit>(std::move(quit));
    // Behind no queue, since any command before it may wait for long. Synchronous ones queued still run at Quit.
    commands.unqueued("quit_app", quit_app, {"stopScripts"});
}

}  // namespace kvaro
