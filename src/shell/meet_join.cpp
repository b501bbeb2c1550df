#include "shell/meet_join.h"

#include "app/background.h"
#include "base/log.h"
#include "meetings/bot_slot.h"
#include "shell/plugins/events.h"

namespace kvaro {
namespace {

void log_outcome(JoinSource source, const Result<void>& outcome) {
    switch (source) {
    case JoinSource::Startup:
        if (!outcome)
            log_error("[Kvaro] conference join failed: {}", outcome.error());
        return;
    case JoinSource::SecondInstance:
        return outcome ? log_error("[Kvaro] ✓ Conference join completed")
                       : log_error("[Kvaro] ❌ Conference join failed: {}", outcome.error());
    case JoinSource::DeepLink:
        return outcome ? log_error("[Kvaro] ✓ Conference join task completed successfully")
                       : log_error("[Kvaro] ❌ Conference join FAILED: {}", outcome.error());
    }
}

Json optional_json(const auto& value) {
    return value ? Json(*value) : Json(nullptr);
}

/// The link may be what started the program, whose page is then still loading.
void emit_join_failed(App& app, const MeetJoin& join, const Error& error) {
    app.state<PageEvents>().emit_when_heard("meet-bot:join-failed",
                                            Json::Object{{"url", join.url}, {"error", error.text}});
}

}  // namespace

void start_meet_join(App& app, const MeetJoin& join, JoinSource source, OutsideJoins decider) {
    if (decider == OutsideJoins::AskThePage) {
        // A link that no bot could join is refused here, so that the user is never asked about it.
        auto url = check_conference_url(app.deployment(), join.url);
        if (!url) {
            log_outcome(source, fail(url.error()));
            return emit_join_failed(app, join, url.error());
        }
        log_error("[Kvaro] Asking the page before joining: {}", *url);
        // The page may not know of the meeting that joining would end, if it has been loaded again since.
        return app.state<PageEvents>().emit_when_heard("meet-bot:join-requested",
                                                       Json::Object{
                                                           {"url", std::move(*url)},
                                                           {"eventId", optional_json(join.event_id)},
                                                           {"summary", optional_json(join.summary)},
                                                           {"startMs", optional_json(join.start_ms)},
                                                           {"endMs", optional_json(join.end_ms)},
                                                           {"meetingInProgress", meeting_in_progress(app)},
                                                       });
    }

    const auto end_with = [&app, join, source](const Result<void>& outcome) {
        log_outcome(source, outcome);
        if (!outcome)
            emit_join_failed(app, join, outcome.error());
    };
    // Here, as the link is read, so that a join asked for before it counts, however far it has come.
    auto claimed = StartingJoin::unless_in_progress(app);
    if (!claimed)
        return end_with(fail("A meeting is in progress, and without a window nobody can be asked whether to leave it"));
    spawn_reporting_failure(
        app.tasks(),
        [&app, join, source, end_with, starting = std::make_shared<StartingJoin>(std::move(*claimed))] {
            if (source == JoinSource::Startup)
                log_error("[Kvaro] meet join (CLI): {}", join.url);
            if (source == JoinSource::SecondInstance)
                log_error("[Kvaro] ▶ Thread started for: {}", join.url);
            end_with(join_conference_bot(app, *starting, join));
        },
        [end_with](std::string_view why) { end_with(fail("The join failed: {}", why)); });
}

}  // namespace kvaro
