/*
 * Turns a page's request to join a meeting into a bot run. Each registered command claims the
 * join, packs its arguments into a MeetJoin and passes that to one of three join functions, which
 * check the link, load the settings and merge both into BotInputs for a browser runner. The Google
 * Meet bot command adds its own link check ahead of the general path, while the user command goes
 * to a different runner and stashes no recap here.
 */
#include "meetings/conference_join.h"

#include "app/dispatcher.h"
#include "base/log.h"
#include "base/text.h"
#include "meetings/meet_recap.h"
#include "meetings/meeting_bots.h"
#include "meetings/meeting_link.h"
#include "settings/settings.h"

namespace kvaro {
namespace {

using OptionalText = std::optional<std::string>;
using OptionalTime = std::optional<std::int64_t>;

// Absent, empty and whitespace-only text all give nullopt, and anything else comes back trimmed,
// so " Ann " gives "Ann". A cleared setting thus falls back to its default just as a missing one
// does.
OptionalText unless_blank(const OptionalText& text) {
    if (!text || is_blank(*text))
        return std::nullopt;
    return std::string(trim(*text));
}

BotInputs bot_inputs(const AppSettings& settings, std::string url, const MeetJoin& join) {
    return {
        .url = std::move(url),
        .display_name = unless_blank(settings.meet_bot_display_name).value_or("Kvaro Notetaker"),
        .browser = unless_blank(settings.meet_bot_browser),
        .event_end_ms = join.end_ms >= 0 ? join.end_ms : std::nullopt,
        .recordings_dir = unless_blank(settings.meeting_storage_path ? settings.meeting_storage_path
                                                                     : settings.meeting_recordings_path),
        .event_summary = unless_blank(join.summary),
        .event_id = unless_blank(join.event_id),
    };
}

Result<void> join_google_meet_bot(App& app, const StartingJoin& starting, const MeetJoin& join) {
    // Only a failure matters here. The link that the check yields is dropped, since
    // join_conference_bot parses join.url again.
    TRY(require_meet_url(app.deployment(), join.url));
    return join_conference_bot(app, starting, join);
}

Result<void> join_google_meet_user(App& app, const StartingJoin& starting, const MeetJoin& join) {
    std::string url = TRY(require_meet_url(app.deployment(), join.url));
    const AppSettings settings = TRY(load_settings(app));
    return run_meet_user_mode(app, starting, bot_inputs(settings, std::move(url), join));
}

/// A join counts from the moment its command is read, so that a link that comes after it finds a meeting in progress.
StartingJoin claim_join(App& app) {
    return StartingJoin(app);
}

/// The page sends a join's fields as arguments of their own.
template <Result<void> (*Join)(App&, const StartingJoin&, const MeetJoin&)>
Result<void> from_arguments(App& app, StartingJoin& starting, std::string url, OptionalText event_id,
                            OptionalText summary, OptionalTime start_ms, OptionalTime end_ms) {
    // Filled by position, so this order, MeetJoin's members and the key list in add_join_command
    // have to change together.
    return Join(app, starting, {std::move(url), std::move(event_id), std::move(summary), start_ms, end_ms});
}

/// The joins differ in the key of their link alone.
template <Result<void> (*Join)(App&, const StartingJoin&, const MeetJoin&)>
void add_join_command(Dispatcher& commands, std::string name, std::string_view url_key) {
    commands.async_claiming(std::move(name), claim_join, from_arguments<Join>,
                            {url_key, "calendarEventId", "calendarEventSummary", "eventStartMs", "eventEndMs"});
}

}  // namespace

Result<std::string> check_conference_url(const Deployment& deployment, std::string_view url) {
    // Trimmed before the test, so that a link of spaces alone is reported as missing and not as
    // unsupported.
    url = trim(url);
    if (url.empty()) {
        log_error("[Kvaro] ❌ Join URL is empty after trim");
        return fail("Join URL is required");
    }
    auto link = parse_meeting_link(deployment, url);
    if (!link) {
        log_error("[Kvaro] ❌ Unsupported conference URL: {}", url);
        return fail("Unsupported conference URL. Use a Google Meet or Microsoft Teams (web) link.");
    }
    return std::move(link->url);
}

Result<void> join_conference_bot(App& app, const StartingJoin& starting, const MeetJoin& join) {
    log_error("[Kvaro] join_conference_bot called with:");
    log_error("  - join_url: {}", join.url);
    log_error("  - calendar_event_id: {}", describe_optional(join.event_id));
    log_error("  - calendar_event_summary: {}", describe_optional(join.summary));
    log_error("  - event_start_ms: {}", describe_optional(join.start_ms));
    log_error("  - event_end_ms: {}", describe_optional(join.end_ms));

    const std::string_view url = trim(join.url);
    TRY(check_conference_url(app.deployment(), url));
    // Lowered for the log alone: the parse below takes the link as it was written.
    log_error("[Kvaro] URL (lowercase): {}", to_lower(url));
    const AppSettings settings = TRY(load_settings(app));
    // The same parse has just succeeded inside check_conference_url, which is why the result is
    // dereferenced without a test. Without that check an unsupported link would dereference an
    // empty result.
    const auto link = parse_meeting_link(app.deployment(), url);
    const bool is_meet = link->service == MeetingService::GoogleMeet;
    // Whatever is not Google Meet is handled as Teams from here on, so a further service would
    // need a branch of its own here and at the runner.
    const std::string_view service = is_meet ? "Google Meet" : "Microsoft Teams";
    const BotInputs inputs = bot_inputs(settings, link->url, join);
    log_error("[Kvaro] Detected {} URL, launching Chrome automation...", service);
    log_error("  - display_name: {}", inputs.display_name);
    log_error("  - recordings_dir: {}", describe_optional(inputs.recordings_dir));
    log_error("  - browser: {}", describe_optional(inputs.browser));

    // A failed run returns here, so a recap is stashed only for a join that succeeded.
    TRY(is_meet ? run_meet_bot(app, starting, inputs) : run_teams_bot(app, starting, inputs));
    log_error("[Kvaro] {} Chrome automation completed", service);

    log_error("[Kvaro] Emitting meet recap stash pending event");
    stash_pending_meet_recap(app, url, join.summary, join.start_ms, join.end_ms);
    log_error("[Kvaro] ✓ join_conference_bot completed successfully");
    return {};
}

void add_join_commands(Dispatcher& commands) {
    add_join_command<join_conference_bot>(commands, "join_conference_bot", "joinUrl");
    add_join_command<join_google_meet_bot>(commands, "join_google_meet_bot", "meetUrl");
    add_join_command<join_google_meet_user>(commands, "join_google_meet_user", "meetUrl");
}

}  // namespace kvaro
