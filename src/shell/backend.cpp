#include "shell/backend.h"

#include "base/log.h"
#include "chat/commands.h"
#include "chat/conversations.h"
#include "chat/shipped_defaults.h"
#include "dropbox/commands.h"
#include "google/commands.h"
#include "meetings/bot_slot.h"
#include "meetings/commands.h"
#include "platform/folders.h"
#include "schedules/commands.h"
#include "schedules/schedule_tasks.h"
#include "settings/settings.h"
#include "shell/deep_links.h"
#include "shell/meet_join.h"
#include "shell/plugins/events.h"
#include "shell/plugins/plugins.h"
#include "vault/commands.h"

namespace kvaro {
namespace {

#ifdef NDEBUG
constexpr std::string_view build_mode = "release";
#else
constexpr std::string_view build_mode = "debug";
#endif

void open_links(App& app, const CommandLine& command_line, OutsideJoins decider) {
    for (const std::string& link : command_line.links)
        handle_deep_link(app, link, Delivery::WhenHeard, decider);
}

}  // namespace

Backend::Backend(Deployment deployment, EventSink sink, QuitAction quit, OutsideJoins outside_joins)
    : app_(std::move(deployment), std::move(sink)), outside_joins_(outside_joins) {
    add_resources_plugin(commands_);
    add_event_plugin(commands_);
    add_app_plugin(commands_, context_);
    add_path_plugin(commands_);
    add_fs_plugin(commands_, context_);
    add_deep_link_plugin(commands_);
    add_opener_plugin(commands_, context_);

    app_.manage<MeetJoinOnStartup>();
    commands_.sync("get_app_version", get_app_version);
    add_settings_commands(commands_);
    add_vault_commands(commands_);
    add_chat_commands(commands_);
    add_google_commands(commands_);
    add_dropbox_commands(commands_);
    add_meeting_commands(commands_);
    add_schedule_commands(commands_);
    add_quit_command(commands_, std::move(quit));
}

void Backend::app_setup(const CommandLine& command_line) {
    auto& startup = app_.state<MeetJoinOnStartup>();
    startup.join = command_line.join;
    if (startup.join)
        start_meet_join(app_, *startup.join, JoinSource::Startup, outside_joins_);

    log_info("[Kvaro] Application starting up...");
    log_info("[Kvaro] Build mode: {}", build_mode);
    install_claude_defaults(app_);
    install_shipped_agents(app_);
    migrate_google_token_files(app_);
    // An older Kvaro made it as the umask said, which may have let others put files of theirs in it.
    if (auto closed = platform::kvaro_home_folder(); !closed)
        log_error("[Kvaro] ❌ Failed to close ~/.kvaro to other users: {}", closed.error());
    if (auto closed = close_conversations(app_); !closed)
        log_error("[Kvaro] ❌ Failed to close the conversations to other users: {}", closed.error());
    app_.tasks().spawn([&app = app_] {
        if (auto checked = reconcile_schedules(app); !checked)
            log_info("[Kvaro] Schedules were not checked against the scheduler: {}", checked.error());
    });
    open_links(app_, command_line, outside_joins_);
}

void Backend::on_second_instance(const CommandLine& command_line) {
    if (command_line.join)
        start_meet_join(app_, *command_line.join, JoinSource::SecondInstance, outside_joins_);
    open_links(app_, command_line, outside_joins_);
}

void Backend::handle_deep_link(const std::string& url) {
    kvaro::handle_deep_link(app_, url, Delivery::AtOnce, outside_joins_);
}

void Backend::on_page_gone() {
    auto& events = app_.state<PageEvents>();
    events.forget_page();
    // Listening is a synchronous command, and these run in turn: this comes after the gone page's last one.
    app_.tasks().enqueue([&events] { events.hear_next_page(); });
}

void Backend::on_window_closed() {
    log_info("[Kvaro] Window closed; still running in the tray");
    app_.tasks().spawn([&app = app_] { kill_meet_chrome_child(app); });
}

void Backend::handle(Request request, Respond respond) const {
    if (auto access = check_command_access(context_.access, request.command, request.window, request.url); !access)
        return respond(fail(std::move(access.error())));
    commands_.dispatch(request.command, std::move(request.arguments), std::move(respond), std::move(request.call));
}

}  // namespace kvaro
