/*
 * Keeps the list of schedules in one JSON index, and each schedule's scripts and run records in
 * files whose paths come from its id. Reads and changes of the index pass through with_schedules
 * or change_schedules, which hold one mutex across the read, the caller's work and the write, so a
 * callback must not enter them again. A read may itself write, when it rebuilds the index from the
 * scheduler. Run records are separate files, created once per run and read back by walking the
 * schedule's runs folder. Records of ordinary size are parsed whole, while larger ones go through
 * a byte-by-byte reader that bounds the output it holds.
 */
#include "schedules/schedule_store.h"

#include <algorithm>
#include <map>

#include "base/bounded_output.h"
#include "base/cancellation.h"
#include "base/log.h"
#include "base/text.h"
#include "base/time.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace kvaro {
namespace {

using platform::join_path;
using platform::parent_path;

constexpr std::string_view runner_suffix = "_runner.ps1";

// The id becomes part of script names and the name of a runs folder, so it must be one path
// component on every platform. Control characters are refused in both ranges, below 0x20 and from
// 0x7F to 0x9F, and so are the backslash and the colon, which have a meaning in Windows paths.
bool is_valid_id(std::string_view id) {
    for (const CodePoint character : CodePoints(id)) {
        const char32_t value = character.value;
        if (value < 0x20 || (value >= 0x7F && value <= 0x9F) || value == '\\' || value == ':')
            return false;
    }
    return platform::is_single_component(id);
}

/// PowerShell may have begun the file with a byte-order mark.
std::string_view json_part(std::string_view text) {
    return strip_bom(trim_start(text));
}

Result<void> write_schedules_index(const std::string& path, const Schedules& schedules) {
    TRY(platform::save_file(path, json::to_pretty_text(schedules), platform::Access::Private),
        "Failed to write schedules index: {}");
    return {};
}

/// Under the index's lock.
Result<ScheduleIndex> read_schedules_index(const App& app, const SchedulesFolder& folder) {
    const std::string path = folder.index();
    const auto text = platform::read_text(path);
    const bool is_missing = !text && text.error().code == std::errc::no_such_file_or_directory;
    if (!text && !is_missing)
        return fail("Failed to read schedules index: {}", text.error());
    // A missing index stands in as an empty list, so `*text` is touched only when the read
    // succeeded. Past the next return, an index that is not missing therefore has an error in
    // `parsed`, which the message below relies on.
    auto parsed = is_missing ? Result<Schedules>(Schedules{}) : json::parse<Schedules>(json_part(*text));
    if (!is_missing && parsed)
        return ScheduleIndex{std::move(*parsed), true};
    // Where nothing was ever made there is nothing to ask the scheduler about.
    if (is_missing && !platform::exists(folder.path()))
        return ScheduleIndex{};

    // To go on without the schedules that the scheduler still runs would delete them at the next start.
    auto recovered = recover_schedules(app);
    if (!recovered && !is_missing)
        return fail("Failed to parse schedules index: {}, and it cannot be rebuilt: {}", parsed.error(),
                    recovered.error());
    if (!recovered || (is_missing && recovered->empty()))
        return ScheduleIndex{};
    if (!is_missing) {
        // The user may still want what it held.
        TRY(platform::save_file(path + ".unreadable", *text, platform::Access::Private),
            "Failed to keep the unreadable schedules index: {}");
    }
    TRY(write_schedules_index(path, *recovered));
    log_info("[Kvaro] The schedules index was {}: rebuilt it from the scheduler's {} task(s) of ours",
             is_missing ? "missing" : "unreadable", recovered->size());
    // `true` says that the file is on disk by now, so change_schedules need not write the old list
    // before it changes the tasks.
    return ScheduleIndex{std::move(*recovered), true};
}

/// Larger than any record that a run now leaves, even were every byte of its output escaped.
constexpr std::uint64_t largest_plain_record = 16 << 20;

/// Keeps a stream of a record as bound_output does, from pieces of it: an older record may hold any amount.
class StoredStream {
public:
    // A piece may end anywhere, so only an LF ends a line here and the rest waits in line_. With
    // "ab\ncd" and then "ef\n", the first call ends "ab" and holds "cd", and the second completes
    // "cdef".
    void append(std::string_view piece) {
        for (std::size_t start = 0; start < piece.size();) {
            const std::size_t end = std::min(piece.find('\n', start), piece.size());
            add_to_line(piece.substr(start, end - start));
            if (end < piece.size())
                end_line(true);
            start = end + 1;
        }
    }

    // Ends the last line, which has no LF of its own. After "a\n" that line is empty, and ending
    // it is what puts the final LF back. Call this once: a second call would add another LF.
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
        // Only the first whole_room bytes of a line are stored, however long it is. Its true
        // length and last byte are tracked apart, since end_line needs both after the rest has
        // been dropped.
        line_.append(part.substr(0, whole_room - std::min(whole_room, line_.size())));
        line_size_ += part.size();
        last_byte_ = part.back();
    }

    // Completes the line in line_. The LF goes in front of each line but the first, so that the
    // text gets no LF that the record did not have.
    void end_line(bool has_lf) {
        if (!std::exchange(is_first_, false))
            kept_.append("\n");
        // A CR just before the LF belongs to the line end: it does not count towards the length,
        // and is put back after the marker if the line is cut. last_byte_ outlives its line, so
        // the test of line_size_ keeps an empty line from taking over the CR of the line before.
        const bool has_cr = has_lf && line_size_ > 0 && last_byte_ == '\r';
        const std::uint64_t size = line_size_ - (has_cr ? 1 : 0);
        if (size <= longest_output_line + marker_room) {
            kept_.append(std::string_view(line_).substr(0, size));
        } else {
            const std::string_view kept_part = cut_to_bytes(line_, longest_output_line);
            kept_.append(kept_part);
            // Counted from the part really kept, and from the full length rather than from line_,
            // which holds only the beginning of a long line.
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
    // Pieces may split a key, an escape or a character, because all progress is held in members.
    // After a failure the remaining bytes are ignored, and finish reports it.
    void add(std::string_view piece) {
        for (const char byte : piece) {
            if (failed_)
                return;
            take(byte);
        }
    }

    // Call once, after the last piece, since it moves the texts out. A record that breaks off
    // before its closing brace has not reached Done and fails here.
    Result<ScheduleRun> finish() {
        if (failed_ || state_ != State::Done)
            return fail("The record is not a whole JSON object");
        ScheduleRun run;
        // A key that the record lacked gives an empty text, not a failure.
        run.id = std::move(texts_["id"]);
        run.schedule_id = std::move(texts_["scheduleId"]);
        run.started_at = std::move(texts_["startedAt"]);
        run.ended_at = std::move(texts_["endedAt"]);
        run.status = std::move(texts_["status"]);
        // Numbers were gathered as text like the other values. One that is absent, or does not fit
        // 32 bits, reads as -1.
        run.exit_code = parse_integer<std::int32_t>(texts_["exitCode"]).value_or(-1);
        // Nothing checked the bytes of the rest on the way.
        run.standard_output = to_valid_utf8(output_.text());
        run.standard_error = to_valid_utf8(error_.text());
        return run;
    }

private:
    // The usual round is BeforeKey, Key, AfterKey, BeforeValue, then Text for a quoted value or
    // Bare for any other, AfterValue, and back to BeforeKey until a brace leads to Done. There is
    // no state for nested objects or arrays, as a record is flat.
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
        // Keys are taken as they stand, without decoding escapes, which is enough for the plain
        // names looked up in finish. Bytes past longest_text are dropped, so that a damaged record
        // cannot grow the key without end.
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
            // The quote was dealt with above, so this call only lets white space through and fails
            // on anything else.
            step(byte, '"', State::Key);
        }
    }

    void take_before_value(char byte) {
        if (is_space(byte))
            return;
        // If a short text's key comes twice, its last value counts instead of both being joined.
        texts_[key_].clear();
        if (byte == '"') {
            state_ = State::Text;
            return;
        }
        state_ = State::Bare;
        // The byte that showed the value to be bare is already its first character, such as the 1
        // of 17.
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
            // The order matters: an unpaired high surrogate at the end of the text first adds its
            // replacement to pending_, and then pending_ is handed on. Both must happen while key_
            // still names this text, because flush_output picks the stream by it.
            flush_pending();
            if (!pending_.empty())
                flush_output();
            state_ = State::AfterValue;
        }
    }

    // `from` and `to` run in parallel, so a letter's place in one finds its byte in the other: `n`
    // is at 5 in `from`, and LF is at 5 in `to`. A `u` starts four hex digits instead, and any
    // other letter fails the record.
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

    // JSON writes a character above U+FFFF as two escapes, so a high surrogate is held until the
    // next one arrives. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600. A
    // low surrogate with no high one before it becomes U+FFFD.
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
        // Cleared before the bytes go out, or take_text would take the pair's first half for an
        // unpaired one and put a replacement in front of the character.
        high_surrogate_ = 0;
        for (const char piece : encoded)
            take_text(piece);
    }

    // Puts U+FFFD in place of a high surrogate whose other half did not come, as it has no valid
    // form in UTF-8. It writes through sink because the check in take_text has already been made
    // or is not wanted here.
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

    // Output is collected in pending_ and handed on in batches, since it may be of any size. Other
    // texts stop growing at longest_text and lose the rest without failing the record.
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

// The size decides the way of reading before anything is loaded, so a huge old record is not held
// in memory whole. Both ways return output cut to the same limits of line length and total.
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

Result<ScheduleFiles> ScheduleFiles::of(const App& app, std::string_view id) {
    if (!is_valid_id(id))
        return fail("Invalid schedule id: {}", id);
    std::string folder = TRY(get_app_data_dir(app));
    return ScheduleFiles{std::move(folder), std::string(id)};
}

// Works back from the runner's path: `/d/schedules/scripts/a_runner.ps1` gives data_dir `/d`,
// three levels up, and id `a`. The path is then built again from those two and must lead to the
// same file, which refuses a runner of a fitting name that lies in some other folder.
Result<ScheduleFiles> ScheduleFiles::of_runner(std::string_view runner_path) {
    const std::string name = platform::file_name(runner_path);
    ScheduleFiles files{.data_dir = parent_path(parent_path(parent_path(runner_path))),
                        .id = std::string(strip_suffix(name, runner_suffix).value_or(""))};
    if (!is_valid_id(files.id) || !platform::is_same_file(files.runner_script(), std::string(runner_path)))
        return fail("There is no schedule with the runner {}", runner_path);
    return files;
}

Result<SchedulesFolder> SchedulesFolder::of(const App& app) {
    return SchedulesFolder{TRY(get_app_data_dir(app))};
}

std::string SchedulesFolder::path() const {
    return join_path(data_dir, "schedules");
}

std::string SchedulesFolder::index() const {
    return join_path(path(), "index.json");
}

std::string SchedulesFolder::scripts_dir() const {
    return join_path(path(), "scripts");
}

std::string SchedulesFolder::runs_dir() const {
    return join_path(path(), "runs");
}

std::string ScheduleFiles::task_script() const {
    return join_path(scripts_dir(), id + "_task.ps1");
}

std::string ScheduleFiles::runner_script() const {
    return join_path(scripts_dir(), id + std::string(runner_suffix));
}

std::string ScheduleFiles::runs_dir() const {
    return join_path(folder().runs_dir(), id);
}

// Each folder comes after the one that holds it. A run needs this beforehand, because
// save_schedule_run does not create the runs folder.
Result<void> ScheduleFiles::create_folders() const {
    const SchedulesFolder all = folder();
    for (const std::string& folder : {all.path(), all.scripts_dir(), all.runs_dir(), runs_dir()})
        TRY(platform::create_private_folder(folder), "Failed to create schedules dir: {}");
    return {};
}

bool ScheduleIndex::lists(std::string_view id) const {
    return std::ranges::find(schedules, id, &Schedule::id) != schedules.end();
}

// The lock is held until `work` returns, and its mutex cannot be taken twice by one thread. `work`
// must therefore not call find_schedule, update_schedule or anything else here that reads the
// index.
Result<void> with_schedules(const App& app, FunctionRef<Result<void>(const ScheduleIndex&)> work) {
    const SchedulesFolder folder = TRY(SchedulesFolder::of(app));
    const std::scoped_lock lock(app.state<ScheduleIndexState>().mutex);
    return work(TRY(read_schedules_index(app, folder)));
}

// An id that is not listed gives an empty optional, and an error means that the index could not be
// read. The entry is copied out because the index lasts only as long as the callback.
Result<std::optional<Schedule>> find_schedule(const App& app, std::string_view id) {
    std::optional<Schedule> found;
    TRY(with_schedules(app, [&](const ScheduleIndex& index) -> Result<void> {
        if (const auto entry = std::ranges::find(index.schedules, id, &Schedule::id); entry != index.schedules.end())
            found = *entry;
        return {};
    }));
    return found;
}

// `change` edits a copy, so its failure leaves both the index and the tasks as they were. `stored`
// then sets which of the two changes first, and so what a failure of `tasks` has to undo. Returns
// the list as it now stands.
Result<Schedules> change_schedules(const App& app, FunctionRef<Result<void>(Schedules&)> change, Stored stored,
                                   FunctionRef<Result<void>(const Schedules&)> tasks) {
    const SchedulesFolder all = TRY(SchedulesFolder::of(app));
    const std::string folder = all.path();
    const std::string path = all.index();
    const std::scoped_lock lock(app.state<ScheduleIndexState>().mutex);
    const ScheduleIndex index = TRY(read_schedules_index(app, all));
    const Schedules& before = index.schedules;
    Schedules after = before;
    TRY(change(after));
    if (after == before) {
        // The tasks are still brought in line when the list is the same, but nothing is written.
        TRY(tasks(after));
        return after;
    }

    TRY(platform::create_private_folder(folder), "Failed to create schedules dir: {}");
    // Writing the scratch file now is what finds a full disk before the tasks change.
    auto saver =
        TRY(platform::FileSaver::create(path, platform::Access::Private), "Failed to write schedules index: {}");
    TRY(saver.append(json::to_pretty_text(after)), "Failed to write schedules index: {}");
    if (stored == Stored::AfterTasks) {
        // Without this, a stop between the tasks and the commit would leave the folder with no
        // index, and the next read would rebuild one from tasks already changed.
        if (!index.exists)
            TRY(write_schedules_index(path, before));
        // If this fails, the scratch file is not committed, and the index still holds the old
        // list.
        TRY(tasks(after));
        TRY(saver.commit(), "Failed to write schedules index: {}");
        return after;
    }
    TRY(saver.commit(), "Failed to write schedules index: {}");
    if (auto done = tasks(after); !done) {
        // Goes back to the old list: if adding B to a list of A fails here, the index holds only A
        // again. The result is ignored so that the caller gets the error of the tasks, which is
        // the cause.
        std::ignore = write_schedules_index(path, before);
        return fail(std::move(done.error()));
    }
    return after;
}

Result<Schedules> update_schedules_index(const App& app, FunctionRef<void(Schedules&)> change) {
    return change_schedules(
        app,
        [&](Schedules& schedules) -> Result<void> {
            change(schedules);
            return {};
        },
        Stored::AfterTasks, [](const Schedules&) -> Result<void> { return {}; });
}

// An id that is not listed changes nothing, so the index is not written and the call succeeds.
// Noting the time of a run whose schedule has just been deleted thus raises no error.
Result<void> update_schedule(const App& app, std::string_view id, FunctionRef<void(Schedule&)> change) {
    TRY(update_schedules_index(app, [&](Schedules& schedules) {
        if (const auto found = std::ranges::find(schedules, id, &Schedule::id); found != schedules.end())
            change(*found);
    }));
    return {};
}

Result<void> save_schedule_run(const ScheduleFiles& files, const ScheduleRun& run) {
    // By way of a Json, which puts the keys in byte order.
    const std::string content = json::to_pretty_text(TRY(json::parse(json::to_text(run))));
    // The name is the run's end without dashes and colons, so `T10:20:30Z` becomes `T102030Z`.
    // Windows allows no colon in a file name. `ended_at` must be set by now.
    const std::string stem = join_path(files.runs_dir(), replace_all(replace_all(run.ended_at, "-", ""), ":", ""));
    // The folder goes when the schedule is deleted, so its absence is reported, not mended:
    // creating it here would leave records of a schedule that no longer exists.
    if (!platform::is_directory(files.runs_dir()))
        return fail("{}", deleted_while_running);
    constexpr auto access = platform::Access::Private;
    auto created = platform::create_new_file(stem + ".json", content, access);
    // Times are in whole seconds, so two runs may end with the same name. The second then becomes
    // `-1`, the third `-2`, and no record is overwritten. Any error other than an existing file
    // ends the loop and is returned.
    for (int number = 1; !created && created.error().code == std::errc::file_exists; ++number)
        created = platform::create_new_file(fmt::format("{}-{}.json", stem, number), content, access);
    return created;
}

namespace {

/// Hands each record of the schedule's runs that can be read to `each`, one at a time, so that no more than one
/// record's output is held at once.
Result<void> for_each_run(const App& app, std::string_view schedule_id, FunctionRef<void(ScheduleRun&&)> each) {
    const std::string folder = TRY(ScheduleFiles::of(app, schedule_id)).runs_dir();
    // A schedule without a runs folder has no runs yet, which is not an error.
    if (!platform::exists(folder))
        return {};
    for (const auto& entry : TRY(platform::list_directory(folder), "Failed to read runs dir: {}")) {
        // A long history takes seconds to read, which neither Quit nor a caller that has gone should wait for.
        if (stop_requested())
            return cancelled();
        if (platform::extension(entry.name) != "json")
            continue;
        // A record that cannot be read is passed over, so that one damaged file does not hide the
        // rest of the history.
        if (auto run = read_schedule_run(join_path(folder, entry.name)))
            each(std::move(*run));
    }
    return {};
}

template <typename Run>
void keep_newest(std::vector<Run>& runs, std::uint64_t limit) {
    // Compares the times as text, which matches their order in time because now_rfc3339 writes
    // them in UTC at a fixed width. Runs that began in the same second stay in the order in which
    // they were read.
    std::ranges::stable_sort(runs, std::greater{}, &Run::started_at);
    // The smaller of the two counts, because resize would otherwise grow the list: a limit of 10
    // with 3 runs would add 7 empty ones.
    runs.resize(std::min<std::uint64_t>(runs.size(), limit));
}

}  // namespace

// The limit shortens the answer, not the reading: file names carry the time a run ended, while the
// newest are chosen by when they began, which stands inside the record.
Result<std::vector<ScheduleRun>> get_schedule_runs(const App& app, std::string_view schedule_id, std::uint64_t limit) {
    std::vector<ScheduleRun> runs;
    TRY(for_each_run(app, schedule_id, [&](ScheduleRun&& run) { runs.push_back(std::move(run)); }));
    keep_newest(runs, limit);
    return runs;
}

Result<std::vector<ScheduleRunSummary>> list_schedule_runs(const App& app, std::string_view schedule_id,
                                                           std::uint64_t limit) {
    std::vector<ScheduleRunSummary> runs;
    TRY(for_each_run(app, schedule_id, [&](ScheduleRun&& run) {
        // The record has no field for this. A run cut short by Quit is known by the line that was
        // added last to its error output, so this must be read before the output is dropped with
        // the run.
        const bool stopped = run.standard_error.ends_with(stopped_by_quit);
        runs.push_back({.id = std::move(run.id),
                        .schedule_id = std::move(run.schedule_id),
                        .started_at = std::move(run.started_at),
                        .ended_at = std::move(run.ended_at),
                        .exit_code = run.exit_code,
                        .status = std::move(run.status),
                        .stopped_by_quit = stopped});
    }));
    keep_newest(runs, limit);
    return runs;
}

// A run's id stands only inside its record, so the records are read one after another. The walk
// goes on after a match, and the first match is kept.
Result<ScheduleRun> get_schedule_run(const App& app, std::string_view schedule_id, std::string_view run_id) {
    std::optional<ScheduleRun> found;
    TRY(for_each_run(app, schedule_id, [&](ScheduleRun&& run) {
        if (run.id == run_id && !found)
            found = std::move(run);
    }));
    if (!found)
        return fail("Run not found: {}", run_id);
    return std::move(*found);
}

Result<std::string> get_schedule_script(const App& app, std::string_view id) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    return TRY(platform::read_text(files.task_script()), "Failed to read script: {}");
}

Result<void> update_schedule_script(const App& app, std::string_view id, std::string_view script_content) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    // Under the index's lock, so that the check at start-up never takes the script for one left behind.
    return with_schedules(app, [&](const ScheduleIndex& index) -> Result<void> {
        // Keeps a script from being written for a schedule that was deleted while its text was
        // being edited.
        if (!index.lists(id))
            return fail("Schedule not found: {}", id);
        TRY(files.create_folders());
        TRY(platform::save_file(files.task_script(), script_content, platform::Access::Private),
            "Failed to write script: {}");
        return {};
    });
}

// Other code here leans on this exact form: save_schedule_run makes file names from it, and
// keep_newest sorts by it as text. A change of width or time zone would break that order against
// the records already stored.
std::string now_rfc3339() {
    return format_utc(unix_seconds(), "%Y-%m-%dT%H:%M:%SZ");
}

}  // namespace kvaro
