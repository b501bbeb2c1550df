#include "meetings/meet_recap.h"

#include "app/dispatcher.h"
#include "base/log.h"
#include "base/text.h"
#include "base/time.h"
#include "platform/paths.h"
#include "vault/file_ops.h"

namespace kvaro {
namespace {

/// Nothing for a time outside the years 1970 to 9999.
std::optional<std::uint64_t> to_seconds(std::optional<std::int64_t> millis) {
    constexpr std::int64_t year_10000 = 253'402'300'800'000;
    if (!millis || *millis < 0 || *millis >= year_10000)
        return std::nullopt;
    return *millis / 1000;
}

std::string date_label(std::optional<std::uint64_t> start, std::optional<std::uint64_t> end) {
    constexpr const char* date_and_time = "%m/%d/%Y, %H:%M";
    if (!start || !end)
        return format_local(start.value_or(end.value_or(unix_seconds())), date_and_time);
    const bool is_one_day = format_local(*start, "%F") == format_local(*end, "%F");
    return format_local(*start, date_and_time) + " - " + format_local(*end, is_one_day ? "%H:%M" : date_and_time);
}

void log_meet_recap(std::string_view message) {
    log_error("[Kvaro Meet Recap] {}", message);
}

void log_meet_summary(std::string_view message) {
    log_error("[Kvaro Meet Summary] {}", message);
}

Result<void> write_meet_summary_file(const std::string& path, const std::string& content) {
    constexpr std::string_view separator = "========================================";
    const bool has_parent = path.find_first_not_of('/') != std::string::npos;
    log_meet_summary(separator);
    log_meet_summary(fmt::format("Saving recap text ({} chars)", count_characters(content)));
    log_meet_summary("Summaries folder: " + (has_parent ? platform::parent_path(path) : "(none)"));
    log_meet_summary("File: " + path);
    auto written = write_file(path, content);
    log_meet_summary(written ? "✅ Summary saved: " + path : "❌ " + written.error().text);
    log_meet_summary(separator);
    return written;
}

}  // namespace

void stash_pending_meet_recap(const App& app, std::string_view meet_url, const std::optional<std::string>& summary,
                              std::optional<std::int64_t> start_ms, std::optional<std::int64_t> end_ms) {
    const Json recap = Json::Object{
        {"meetUrl", meet_url},
        {"meetingName", summary && !is_blank(*summary) ? trim(*summary) : "Google Meet"},
        {"dateLabel", date_label(to_seconds(start_ms), to_seconds(end_ms))},
    };
    app.emit("meet-recap:stash-pending", recap);
}

void add_recap_commands(Dispatcher& commands) {
    commands.sync("log_meet_recap", log_meet_recap, {"message"});
    commands.sync("log_meet_summary", log_meet_summary, {"message"});
    commands.sync("write_meet_summary_file", write_meet_summary_file, {"path", "content"});
}

}  // namespace kvaro
