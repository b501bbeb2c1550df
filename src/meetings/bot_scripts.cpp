/*
 * Builds the JavaScript that is evaluated in a meeting's page. Each public function picks an
 * embedded script and, where it needs one, an argument, and call_main joins them with the prelude
 * into a single expression whose value is what main returns.
 */
#include "meetings/bot_scripts.h"

#include "base/text.h"
#include "base/utils.h"
#include "embedded/bot_avatar.h"
#include "embedded/meet_avatar_js.h"
#include "embedded/meet_join_js.h"
#include "embedded/meet_leave_js.h"
#include "embedded/meet_probe_js.h"
#include "embedded/open_shadow_js.h"
#include "embedded/prelude_js.h"
#include "embedded/teams_join_js.h"
#include "embedded/teams_leave_js.h"
#include "embedded/teams_probe_js.h"
#include "json/json.h"

namespace kvaro {
namespace {

/// Calls the script's `main` in a closure that it shares with the prelude, so the page sees none of their names.
std::string call_main(std::string_view script, const Json& argument = {}) {
    // The argument is written as JSON, which JavaScript reads as a literal, so a quote in a bot's
    // name is escaped and does not end the string. Doubled braces are fmt's way to write a single
    // one.
    return fmt::format("(() => {{\n{}\n{}\nreturn main({});\n}})()", embedded::prelude_js, script,
                       json::to_text(argument));
}

Json monitor_configuration(std::optional<std::int64_t> event_end_ms) {
    return Json::Object{{"eventEndMs", event_end_ms}};
}

}  // namespace

std::string bot_media_script() {
    // The picture travels inside the script as a data URL, so the page has nothing to fetch.
    return call_main(embedded::meet_avatar_js, "data:image/png;base64," + base64_encode(embedded::bot_avatar));
}

std::string meet_join_script(std::string_view bot_name) {
    return call_main(embedded::meet_join_js, bot_name);
}

std::string meet_leave_timer_script(std::optional<std::int64_t> event_end_ms) {
    return call_main(embedded::meet_leave_js, monitor_configuration(event_end_ms));
}

std::string build_meet_lifecycle_probe(std::string_view bot_name) {
    // Trimmed and in lower case, unlike the name for joining: " Kvaro Bot " is passed as "kvaro
    // bot".
    return call_main(embedded::meet_probe_js, to_lower(trim(bot_name)));
}

std::string open_shadow_script() {
    return call_main(embedded::open_shadow_js);
}

std::string teams_join_script(std::string_view bot_name) {
    return call_main(embedded::teams_join_js, bot_name);
}

std::string teams_leave_timer_script(std::optional<std::int64_t> event_end_ms) {
    return call_main(embedded::teams_leave_js, monitor_configuration(event_end_ms));
}

std::string teams_lifecycle_probe() {
    return call_main(embedded::teams_probe_js);
}

}  // namespace kvaro
