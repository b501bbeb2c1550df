#include "shell/meet_join.h"

#include "base/log.h"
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

}  // namespace

void start_meet_join(App& app, const MeetJoin& join, JoinSource source) {
    app.tasks().spawn([&app, join, source] {
        if (source == JoinSource::Startup)
            log_error("[Kvaro] meet join (CLI): {}", join.url);
        if (source == JoinSource::SecondInstance)
            log_error("[Kvaro] ▶ Thread started for: {}", join.url);

        const auto outcome = join_conference_bot(app, join);
        log_outcome(source, outcome);
        if (!outcome) {
            // The link may be what started the program, whose page is then still loading.
            app.state<PageEvents>().emit_when_heard("meet-bot:join-failed",
                                                    Json::Object{{"url", join.url}, {"error", outcome.error().text}});
        }
    });
}

}  // namespace kvaro
