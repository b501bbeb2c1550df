#include <algorithm>
#include <chrono>

#include "base/bounded_output.h"
#include "base/cancellation.h"
#include "base/text.h"
#include "json/json.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "schedules/schedule_store.h"

namespace kvaro {
namespace {

using platform::join_path;

/// Larger than any record that a run now leaves, even were every byte of its output escaped.
constexpr std::uint64_t largest_plain_record = 16 << 20;

/// The longest line that a stored stream keeps whole, rather than cut with a marker.
constexpr std::size_t longest_whole_line = longest_output_line + marker_room;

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
    static constexpr std::size_t whole_room = longest_whole_line + 1;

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
        if (size <= longest_whole_line) {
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

/// Where the text of a stream goes as it is read; nowhere passes over it.
using StreamSink = std::optional<FunctionRef<void(std::string_view)>>;

/// Keeps the end of a stream, enough to tell what a stored stream would end with.
class LastLine {
public:
    void append(std::string_view piece) {
        if (const std::size_t end = piece.rfind('\n'); end != std::string_view::npos) {
            line_.clear();
            size_ = 0;
            piece.remove_prefix(end + 1);
        }
        line_.append(piece.substr(0, longest_whole_line - std::min(longest_whole_line, line_.size())));
        size_ += piece.size();
    }

    /// As the text that StoredStream keeps of the stream would.
    bool ends_with(std::string_view end) const { return size_ <= longest_whole_line && line_.ends_with(end); }

private:
    std::string line_;
    std::uint64_t size_ = 0;
};

/// Reads a record as json::read reads any, but hands the text of its output to sinks as it comes, so that the
/// output is never held whole.
class OutputKeepingSource final : public json::Source {
public:
    OutputKeepingSource(json::TextSource& text, StreamSink output, StreamSink error)
        : text_(text), output_(output), error_(error) {}

    Result<json::Kind> peek() override { return text_.peek(); }

    Result<json::Scalar> take_scalar() override {
        const StreamSink* sink = sink_ahead();
        if (!sink || TRY(text_.peek()) != json::Kind::String)
            return text_.take_scalar();
        TRY(*sink ? text_.take_string_in_parts(**sink) : text_.pass_over_string());
        return std::string_view();
    }

    Result<void> skip() override { return text_.skip(); }

    Result<void> enter() override {
        TRY(text_.enter());
        ++depth_;
        return {};
    }

    Result<bool> next_element() override { return text_.next_element(); }

    Result<void> leave_array() override {
        --depth_;
        return text_.leave_array();
    }

    Result<std::optional<std::string_view>> next_key() override {
        const auto key = TRY(text_.next_key());
        if (depth_ == 1)
            key_ = key.value_or("");
        return key;
    }

    Result<void> begin_member_value() override { return text_.begin_member_value(); }

    void leave_object() override {
        --depth_;
        text_.leave_object();
    }

    std::unexpected<Error> error(std::string_view message) const override { return text_.error(message); }

private:
    const StreamSink* sink_ahead() const {
        if (depth_ != 1)
            return nullptr;
        if (key_ == "stdout")
            return &output_;
        return key_ == "stderr" ? &error_ : nullptr;
    }

    json::TextSource& text_;
    StreamSink output_;
    StreamSink error_;
    int depth_ = 0;
    /// The record's key whose value is ahead.
    std::string key_;
};

/// A record's fields from its text, its streams going to the sinks and not into the run.
Result<ScheduleRun> read_record(json::TextSource& text, StreamSink output, StreamSink error) {
    OutputKeepingSource source(text, output, error);
    ScheduleRun run;
    TRY(json::read(source, run));
    TRY(text.finish());
    return run;
}

/// A record with its streams as a stored record keeps them, however much they hold.
Result<ScheduleRun> read_kept(json::TextSource& text) {
    StoredStream output;
    StoredStream error;
    ScheduleRun run = TRY(read_record(
        text, [&](std::string_view part) { output.append(part); }, [&](std::string_view part) { error.append(part); }));
    run.standard_output = output.text();
    run.standard_error = error.text();
    return run;
}

/// `read` given the text of a record's file a piece at a time, less what the whole text would have lost from its
/// start. A fault in reading ends the text early, which is not the fault to tell.
Result<ScheduleRun> read_record_file(const std::string& path,
                                     FunctionRef<Result<ScheduleRun>(json::TextSource&)> read) {
    platform::FileReader file = TRY(platform::FileReader::open(path));
    Result<void> fault;
    bool is_at_start = true;
    json::TextSource text([&] {
        while (true) {
            auto piece = file.next_piece();
            if (!piece) {
                fault = std::unexpected(piece.error());
                return std::string_view();
            }
            if (!is_at_start || piece->empty())
                return *piece;
            if (const std::string_view rest = json_part(*piece); !rest.empty()) {
                is_at_start = false;
                return rest;
            }
        }
    });
    auto run = read(text);
    TRY(fault);
    return run;
}

/// A very large record, which only an older Kvaro leaves.
Result<ScheduleRun> read_large_record(const std::string& path) {
    return read_record_file(path, [](json::TextSource& text) { return read_kept(text); });
}

}  // namespace

Result<ScheduleRun> read_schedule_run(const std::string& path) {
    if (TRY(platform::file_info(path)).size > largest_plain_record)
        return read_large_record(path);
    const std::string text = TRY(platform::read_text(path));
    ScheduleRun run = TRY(json::parse<ScheduleRun>(json_part(text)));
    // Older records kept all of it.
    for (std::string* output : {&run.standard_output, &run.standard_error})
        *output = bound_output(*output, longest_output_line, kept_output_half);
    return run;
}

Result<ScheduleRun> read_schedule_run_in_pieces(json::NextPiece next_piece) {
    json::TextSource text(std::move(next_piece));
    return read_kept(text);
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
        // A long history takes seconds to read, which neither Quit nor a caller that has gone should wait for.
        if (stop_requested())
            return cancelled();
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

/// What a listing shows of a record, read by the rules that reading it whole follows but passing over its output, so
/// that a record costs what its row does more than what it holds.
Result<ScheduleRunSummary> read_run_summary(const std::string& path) {
    LastLine error_end;
    ScheduleRun run = TRY(read_record_file(path, [&](json::TextSource& text) {
        return read_record(text, std::nullopt, [&](std::string_view part) { error_end.append(part); });
    }));
    const bool stopped = error_end.ends_with(stopped_by_quit);
    return ScheduleRunSummary{.id = std::move(run.id),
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
        if (stop_requested())
            return cancelled();
        // One that cannot be read may be half written, and is read again next time.
        if (auto run = read_run_summary(path))
            runs.push_back({.file = entry.name, .size = info->size, .modified = modified, .run = std::move(*run)});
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
