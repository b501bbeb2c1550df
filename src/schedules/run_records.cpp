#include <algorithm>
#include <chrono>
#include <map>

#include "base/bounded_output.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "schedules/schedule_store.h"

namespace kvaro {
namespace {

using platform::join_path;

/// Larger than any record that a run now leaves, even were every byte of its output escaped.
constexpr std::uint64_t largest_plain_record = 16 << 20;

/// Keeps a stream of a record as bound_output does, from pieces of it: an older record may hold any amount.
class StoredStream {
public:
    void append(std::string_view piece) {
        for (std::size_t start = 0; start < piece.size();) {
            const std::size_t end = std::min(piece.find('\n', start), piece.size());
            add_to_line(piece.substr(start, end - start));
            if (end < piece.size())
                end_line(true);
            start = end + 1;
        }
    }

    std::string text() {
        end_line(false);
        return kept_.text();
    }

private:
    /// Enough to tell a line that was cut already, and its marker, from one that must be cut.
    static constexpr std::size_t whole_room = longest_output_line + marker_room + 1;

    void add_to_line(std::string_view part) {
        if (part.empty())
            return;
        line_.append(part.substr(0, whole_room - std::min(whole_room, line_.size())));
        line_size_ += part.size();
        last_byte_ = part.back();
    }

    void end_line(bool has_lf) {
        if (!std::exchange(is_first_, false))
            kept_.append("\n");
        const bool has_cr = has_lf && line_size_ > 0 && last_byte_ == '\r';
        const std::uint64_t size = line_size_ - (has_cr ? 1 : 0);
        if (size <= longest_output_line + marker_room) {
            kept_.append(std::string_view(line_).substr(0, size));
        } else {
            const std::string_view kept_part = cut_to_bytes(line_, longest_output_line);
            kept_.append(kept_part);
            kept_.append(left_out_marker(size - kept_part.size()));
        }
        if (has_cr)
            kept_.append("\r");
        line_.clear();
        line_size_ = 0;
    }

    HeadAndTail kept_{kept_output_half};
    std::string line_;
    std::uint64_t line_size_ = 0;
    char last_byte_ = 0;
    bool is_first_ = true;
};

/// Reads a record as JSON text comes, piece by piece: an object of strings and numbers, whose output is kept as
/// StoredStream keeps it and whose other texts are short.
class StoredRunReader {
public:
    void add(std::string_view piece) {
        for (const char byte : piece) {
            if (failed_)
                return;
            take(byte);
        }
    }

    Result<ScheduleRun> finish() {
        if (failed_ || state_ != State::Done)
            return fail("The record is not a whole JSON object");
        ScheduleRun run;
        run.id = std::move(texts_["id"]);
        run.schedule_id = std::move(texts_["scheduleId"]);
        run.started_at = std::move(texts_["startedAt"]);
        run.ended_at = std::move(texts_["endedAt"]);
        run.status = std::move(texts_["status"]);
        run.exit_code = parse_integer<std::int32_t>(texts_["exitCode"]).value_or(-1);
        // Nothing checked the bytes of the rest on the way.
        run.standard_output = to_valid_utf8(output_.text());
        run.standard_error = to_valid_utf8(error_.text());
        return run;
    }

private:
    enum class State { Start, BeforeKey, Key, AfterKey, BeforeValue, Text, Bare, AfterValue, Done };
    static constexpr std::size_t longest_text = 4096;
    /// Output is handed on in pieces of this size.
    static constexpr std::size_t pending_room = 64 << 10;

    static bool is_space(char byte) { return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t'; }

    void take(char byte) {
        switch (state_) {
        case State::Start:
            // PowerShell may have begun the file with a byte-order mark.
            if (static_cast<unsigned char>(byte) >= 0x80)
                return;
            return step(byte, '{', State::BeforeKey);
        case State::BeforeKey: return take_before_key(byte);
        case State::Key:
            if (byte == '"')
                state_ = State::AfterKey;
            else if (key_.size() < longest_text)
                key_ += byte;
            return;
        case State::AfterKey: return step(byte, ':', State::BeforeValue);
        case State::BeforeValue: return take_before_value(byte);
        case State::Text: return take_in_text(byte);
        case State::Bare: return take_bare(byte);
        case State::AfterValue:
            if (byte == '}')
                state_ = State::Done;
            else
                step(byte, ',', State::BeforeKey);
            return;
        case State::Done: failed_ = failed_ || !is_space(byte); return;
        }
    }

    /// Past white space, only `wanted` may come, which leads to `next`.
    void step(char byte, char wanted, State next) {
        if (byte == wanted)
            state_ = next;
        else if (!is_space(byte))
            failed_ = true;
    }

    void take_before_key(char byte) {
        if (byte == '"') {
            key_.clear();
            state_ = State::Key;
        } else if (byte == '}') {
            state_ = State::Done;
        } else if (byte != ',') {
            step(byte, '"', State::Key);
        }
    }

    void take_before_value(char byte) {
        if (is_space(byte))
            return;
        texts_[key_].clear();
        if (byte == '"') {
            state_ = State::Text;
            return;
        }
        state_ = State::Bare;
        take_text(byte);
    }

    /// A number, or true, false or null.
    void take_bare(char byte) {
        if (byte == '}')
            state_ = State::Done;
        else if (byte == ',')
            state_ = State::BeforeKey;
        else if (is_space(byte))
            state_ = State::AfterValue;
        else
            take_text(byte);
    }

    void take_in_text(char byte) {
        if (escape_ == 1)
            return take_escape(byte);
        if (escape_ == 2)
            return take_hex_digit(byte);
        if (byte == '\\') {
            escape_ = 1;
        } else if (byte != '"') {
            take_text(byte);
        } else {
            flush_pending();
            if (!pending_.empty())
                flush_output();
            state_ = State::AfterValue;
        }
    }

    void take_escape(char byte) {
        constexpr std::string_view from = "\"\\/bfnrt";
        constexpr std::string_view to = "\"\\/\b\f\n\r\t";
        escape_ = 0;
        if (byte == 'u') {
            escape_ = 2;
            hex_ = 0;
            digits_ = 0;
        } else if (const std::size_t at = from.find(byte); at != std::string_view::npos) {
            take_text(to[at]);
        } else {
            failed_ = true;
        }
    }

    static int hex_value(char byte) {
        if (byte >= '0' && byte <= '9')
            return byte - '0';
        if (byte >= 'a' && byte <= 'f')
            return byte - 'a' + 10;
        if (byte >= 'A' && byte <= 'F')
            return byte - 'A' + 10;
        return -1;
    }

    void take_hex_digit(char byte) {
        const int value = hex_value(byte);
        if (value < 0) {
            failed_ = true;
            return;
        }
        hex_ = hex_ * 16 + static_cast<char32_t>(value);
        if (++digits_ < 4)
            return;
        escape_ = 0;
        take_code_unit(hex_);
    }

    void take_code_unit(char32_t unit) {
        std::string encoded;
        if (unit >= 0xD800 && unit < 0xDC00) {
            flush_pending();
            high_surrogate_ = unit;
            return;
        }
        if (unit >= 0xDC00 && unit < 0xE000 && high_surrogate_ != 0)
            append_utf8(encoded, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
        else
            append_utf8(encoded, unit >= 0xD800 && unit < 0xE000 ? U'\uFFFD' : unit);
        high_surrogate_ = 0;
        for (const char piece : encoded)
            take_text(piece);
    }

    void flush_pending() {
        if (std::exchange(high_surrogate_, 0) != 0) {
            std::string replacement;
            append_utf8(replacement, U'\uFFFD');
            for (const char piece : replacement)
                sink(piece);
        }
    }

    void take_text(char byte) {
        if (high_surrogate_ != 0 && state_ == State::Text)
            flush_pending();
        sink(byte);
    }

    void sink(char byte) {
        if (key_ == "stdout" || key_ == "stderr") {
            pending_ += byte;
            if (pending_.size() >= pending_room)
                flush_output();
        } else if (std::string& text = texts_[key_]; text.size() < longest_text) {
            text += byte;
        }
    }

    void flush_output() {
        (key_ == "stdout" ? output_ : error_).append(pending_);
        pending_.clear();
    }

    State state_ = State::Start;
    bool failed_ = false;
    std::string key_;
    std::map<std::string, std::string, std::less<>> texts_;
    StoredStream output_;
    StoredStream error_;
    std::string pending_;
    int escape_ = 0;
    int digits_ = 0;
    char32_t hex_ = 0;
    char32_t high_surrogate_ = 0;
};

}  // namespace

Result<ScheduleRun> read_schedule_run(const std::string& path) {
    if (TRY(platform::file_info(path)).size > largest_plain_record) {
        StoredRunReader reader;
        TRY(platform::read_file_in_pieces(path, [&](std::string_view piece) { reader.add(piece); }));
        return reader.finish();
    }
    const std::string text = TRY(platform::read_text(path));
    ScheduleRun run = TRY(json::parse<ScheduleRun>(json_part(text)));
    // Older records kept all of it.
    for (std::string* output : {&run.standard_output, &run.standard_error})
        *output = bound_output(*output, longest_output_line, kept_output_half);
    return run;
}
Result<void> save_schedule_run(const ScheduleFiles& files, const ScheduleRun& run) {
    // By way of a Json, which puts the keys in byte order.
    const std::string content = json::to_pretty_text(TRY(json::parse(json::to_text(run))));
    const std::string stem = join_path(files.runs_dir(), replace_all(replace_all(run.ended_at, "-", ""), ":", ""));
    if (!platform::is_directory(files.runs_dir()))
        return fail("{}", deleted_while_running);
    constexpr auto access = platform::Access::Private;
    auto created = platform::create_new_file(stem + ".json", content, access);
    for (int number = 1; !created && created.error().code == std::errc::file_exists; ++number)
        created = platform::create_new_file(fmt::format("{}-{}.json", stem, number), content, access);
    return created;
}

namespace {

/// Hands each record of the schedule's runs that can be read to `each`, one at a time, so that no more than one
/// record's output is held at once.
Result<void> for_each_run(const App& app, std::string_view schedule_id, FunctionRef<void(ScheduleRun&&)> each) {
    const std::string folder = TRY(ScheduleFiles::of(app, schedule_id)).runs_dir();
    if (!platform::exists(folder))
        return {};
    for (const auto& entry : TRY(platform::list_directory(folder), "Failed to read runs dir: {}")) {
        if (platform::extension(entry.name) != "json")
            continue;
        if (auto run = read_schedule_run(join_path(folder, entry.name)))
            each(std::move(*run));
    }
    return {};
}

/// What the index of a schedule's runs keeps of one record, with what tells that the file is still the one it read.
struct IndexedRun {
    std::string file;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    ScheduleRunSummary run;

    static constexpr std::string_view record_name = "IndexedRun";
    static constexpr auto fields() {
        return std::tuple{Field{"file", &IndexedRun::file}, Field{"size", &IndexedRun::size},
                          Field{"modified", &IndexedRun::modified}, Field{"run", &IndexedRun::run}};
    }
};

/// Beside the records, and no record itself.
constexpr std::string_view runs_index_name = "runs.index";

ScheduleRunSummary summary_of(ScheduleRun&& run) {
    const bool stopped = run.standard_error.ends_with(stopped_by_quit);
    return {.id = std::move(run.id),
            .schedule_id = std::move(run.schedule_id),
            .started_at = std::move(run.started_at),
            .ended_at = std::move(run.ended_at),
            .exit_code = run.exit_code,
            .status = std::move(run.status),
            .stopped_by_quit = stopped};
}

/// Each record that can be read, summed up. The index beside them keeps what was read before, so that a history
/// asked for again reads only the records that are new or changed since, whatever they hold.
Result<std::vector<IndexedRun>> index_runs(const std::string& folder) {
    if (!platform::exists(folder))
        return std::vector<IndexedRun>{};
    const std::string index_path = join_path(folder, runs_index_name);
    // One that cannot be read is only made again.
    std::vector<IndexedRun> known;
    if (const auto text = platform::read_text(index_path))
        known = json::parse<std::vector<IndexedRun>>(*text).value_or(std::vector<IndexedRun>{});

    std::vector<IndexedRun> runs;
    bool is_changed = false;
    for (const auto& entry : TRY(platform::list_directory(folder), "Failed to read runs dir: {}")) {
        if (platform::extension(entry.name) != "json")
            continue;
        const std::string path = join_path(folder, entry.name);
        const auto info = platform::file_info(path);
        if (!info)
            continue;
        const std::int64_t modified =
            std::chrono::duration_cast<std::chrono::nanoseconds>(info->modified.time_since_epoch()).count();
        const auto same = [&](const IndexedRun& run) {
            return run.file == entry.name && run.size == info->size && run.modified == modified;
        };
        if (const auto found = std::ranges::find_if(known, same); found != known.end()) {
            runs.push_back(std::move(*found));
            continue;
        }
        is_changed = true;
        // One that cannot be read may be half written, and is read again next time.
        if (auto run = read_schedule_run(path))
            runs.push_back(
                {.file = entry.name, .size = info->size, .modified = modified, .run = summary_of(std::move(*run))});
    }
    // A folder that its schedule's deletion takes away meanwhile keeps no index.
    if (is_changed || runs.size() != known.size())
        std::ignore = platform::save_file(index_path, json::to_text(runs), platform::Access::Private);
    return runs;
}

template <typename Run>
void keep_newest(std::vector<Run>& runs, std::uint64_t limit) {
    std::ranges::stable_sort(runs, std::greater{}, &Run::started_at);
    runs.resize(std::min<std::uint64_t>(runs.size(), limit));
}

}  // namespace

Result<std::vector<ScheduleRun>> get_schedule_runs(const App& app, std::string_view schedule_id, std::uint64_t limit) {
    std::vector<ScheduleRun> runs;
    TRY(for_each_run(app, schedule_id, [&](ScheduleRun&& run) { runs.push_back(std::move(run)); }));
    keep_newest(runs, limit);
    return runs;
}

Result<std::vector<ScheduleRunSummary>> list_schedule_runs(const App& app, std::string_view schedule_id,
                                                           std::uint64_t limit) {
    std::vector<ScheduleRunSummary> runs;
    for (IndexedRun& indexed : TRY(index_runs(TRY(ScheduleFiles::of(app, schedule_id)).runs_dir())))
        runs.push_back(std::move(indexed.run));
    keep_newest(runs, limit);
    return runs;
}

Result<ScheduleRun> get_schedule_run(const App& app, std::string_view schedule_id, std::string_view run_id) {
    const std::string folder = TRY(ScheduleFiles::of(app, schedule_id)).runs_dir();
    const auto runs = TRY(index_runs(folder));
    // Only the record of that run is read whole.
    const auto found = std::ranges::find(runs, run_id, [](const IndexedRun& indexed) { return indexed.run.id; });
    if (found == runs.end())
        return fail("Run not found: {}", run_id);
    ScheduleRun run = TRY(read_schedule_run(join_path(folder, found->file)));
    if (run.id != run_id)
        return fail("Run not found: {}", run_id);
    return run;
}
}  // namespace kvaro
