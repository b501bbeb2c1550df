#include "shell/backend.h"

#include "base/log.h"
#include "settings/settings.h"

namespace kvaro {
namespace {

#ifdef NDEBUG
constexpr std::string_view build_mode = "release";
#else
constexpr std::string_view build_mode = "debug";
#endif

}  // namespace

Backend::Backend(Deployment deployment, EventSink sink) : app_(std::move(deployment), std::move(sink)) {
    commands_.sync("get_app_version", get_app_version);
    add_settings_commands(commands_);
}

void Backend::app_setup() {
    log_info("[Kvaro] Application starting up...");
    log_info("[Kvaro] Build mode: {}", build_mode);
    migrate_google_token_files(app_);
}

void Backend::handle(Request request, Respond respond) const {
    commands_.dispatch(request.command, std::move(request.arguments), std::move(respond));
}

}  // namespace kvaro
