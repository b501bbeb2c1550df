#include "shell/deep_links.h"

#include "base/log.h"
#include "base/text.h"
#include "base/utils.h"
#include "shell/meet_join.h"
#include "shell/plugins/deep_link.h"
#include "shell/plugins/events.h"

namespace kvaro {
namespace {

std::optional<int64_t> integer_param(std::string_view url, std::string_view name) {
    return parse_integer<int64_t>(url_query_param(url, name).value_or(""));
}

void handle_meet_join_link(App& app, std::string_view link, OutsideJoins decider) {
    const auto url = url_query_param(link, "url");
    const MeetJoin join{
        .url = url.value_or(""),
        .event_id = url_query_param(link, "event-id"),
        .summary = url_query_param(link, "summary"),
        .start_ms = integer_param(link, "start-ms"),
        .end_ms = integer_param(link, "end-ms"),
    };
    log_error("[Kvaro] Parsed parameters:");
    log_error("  - url: {}", describe_optional(url));
    log_error("  - event-id: {}", describe_optional(join.event_id));
    log_error("  - summary: {}", describe_optional(join.summary));
    log_error("  - start-ms: {}", describe_optional(join.start_ms));
    log_error("  - end-ms: {}", describe_optional(join.end_ms));
    if (!url)
        return log_error("[Kvaro] ❌ Deep link meet-join missing required 'url' parameter");
    log_error("[Kvaro] Spawning meet join task for: {}", join.url);
    start_meet_join(app, join, JoinSource::DeepLink, decider);
}

}  // namespace

void handle_deep_link(App& app, const std::string& url, Delivery delivery, OutsideJoins decider) {
    app.state<CurrentDeepLink>().set(url);
    const auto forward_as = [&](const std::string& event) {
        if (delivery == Delivery::AtOnce)
            app.emit(event, url);
        else
            app.state<PageEvents>().emit_when_heard(event, url);
    };

    // Sign-in links carry secrets, and so may a mistyped one, so only a meeting's link is ever logged.
    if (url.starts_with("kvaro://auth")) {
        log_error("[Kvaro] Handling auth callback");
        forward_as("auth:callback");
    } else if (url.starts_with("kvaro://dropbox-oauth-callback")) {
        log_error("[Kvaro] Handling Dropbox OAuth callback");
        forward_as("dropbox:oauth-callback-url");
    } else if (url.starts_with("kvaro://meet-join")) {
        log_error("[Kvaro] Handling meet-join deep link");
        handle_meet_join_link(app, std::string_view(url).substr(0, url.find('#')), decider);
    } else {
        log_error("[Kvaro] Ignoring an unknown deep link");
    }
}

}  // namespace kvaro
