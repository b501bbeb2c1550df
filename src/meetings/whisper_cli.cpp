/*
 * Finds the transcriber, runs it on a WAV file and gives back what it wrote as text. Both public
 * run functions choose their arguments and share one routine that removes old output, starts the
 * process, and turns a bad ending into an error; only then is the output file read and removed.
 * While the process runs, this thread drains its outputs and a second one watches its processor
 * time. The two share the process and an atomic that says who ended it, so the watcher has to be
 * joined before that is read.
 */
#include "meetings/whisper_cli.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/bounded_output.h"
#include "base/cancellation.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace kvaro {
namespace {

using platform::join_path;

constexpr std::string_view plain_prefix = "[Kvaro Whisper]";
constexpr std::string_view tdrz_prefix = "[Kvaro Whisper TDRZ]";

/// What the system's loader exits with when it cannot find a library.
constexpr int missing_library_code = 127;

/// What is kept of each of its outputs, which it writes as it goes: enough for the cause of any failure.
constexpr std::size_t kept_output_half = 8 << 10;
// The start and the end are kept at 8 KiB each, so a line of this length cannot push out a whole
// half.
constexpr std::size_t longest_output_line = 4 << 10;
// Also how finely a stall is timed: it is noticed at the first check after the limit has passed.
constexpr std::chrono::seconds stall_check_interval{1};

// The links in the program's path are followed first, so that the folder is the one where the real
// file and its libraries lie. It goes before the inherited folders, so its libraries are found
// first. A path that cannot be resolved is used as given.
platform::Environment with_own_libraries(const std::string& program) {
    std::string folders = platform::parent_path(platform::canonical_path(program).value_or(program));
    // An empty element would stand for the working folder.
    if (const auto inherited = platform::environment_variable("LD_LIBRARY_PATH"); inherited && !inherited->empty())
        folders += ':' + *inherited;
    return {{"LD_LIBRARY_PATH", folders}};
}

// Whole minutes are told as minutes: 300 gives "5 minutes", 60 gives "1 minute", but 90 gives "90
// seconds".
std::string describe(std::chrono::seconds duration) {
    const auto count = duration.count();
    if (count % 60 == 0)
        return fmt::format("{} minute{}", count / 60, count == 60 ? "" : "s");
    return fmt::format("{} second{}", count, count == 1 ? "" : "s");
}

// `Exited` stands for every end that the watcher did not bring about, failures included.
enum class Ending { Exited, Stalled, Overdue };

// With the default stall limit of 300 seconds, a recording of 2 minutes gets 1200 seconds, while
// one of 10 seconds would get 100 and so gets 300. The product is rounded up to whole seconds.
std::chrono::seconds unwatched_limit(const WhisperRun& run) {
    return std::max(run.stall_limit, std::chrono::ceil<std::chrono::seconds>(run.recording_length * unwatched_bound));
}

/// Ends the transcriber once it has used no processor time for the run's stall limit: it works the processor hard from
/// start to end, however slow the computer and long the recording, so one that stops doing so waits for something that
/// will not come. Where that cannot be seen, it is ended once it has taken far longer than the recording would need.
std::jthread watch_for_stall(platform::Process& process, const WhisperRun& run, std::atomic<Ending>& ending) {
    // Everything is captured by reference, so the process, the run and `ending` must outlive the
    // thread that is returned.
    return start_worker([&process, &run, &ending] {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point started = Clock::now();
        const Clock::time_point overdue = started + unwatched_limit(run);
        bool is_watched = true;
        // No real reading equals -1, so the first one always counts as progress and starts the
        // stall clock.
        std::chrono::milliseconds used{-1};
        Clock::time_point since = started;
        while (sleep_for(stall_check_interval)) {
            const auto now_used = run.processor_time(process);
            // `exchange` runs only when the reading failed, and gives true only the first time, so
            // the log and the callback get the reason once. `is_watched` never turns true again:
            // after one failed reading, only the overdue limit applies.
            if (!now_used && std::exchange(is_watched, false)) {
                log_error("{} ❌ whisper-cli cannot be watched: {}", plain_prefix, now_used.error());
                if (run.on_unwatched)
                    run.on_unwatched(now_used.error().text);
            }
            if (!is_watched) {
                // Measured from the start of the run, not from the moment the readings failed.
                if (Clock::now() < overdue)
                    continue;
                ending = Ending::Overdue;
                return process.kill();
            }
            // Any change restarts the clock. If the reading stays at 4000 ms while 300 seconds
            // pass, the run has stalled; a single further millisecond of work would have begun a
            // new 300 seconds.
            if (*now_used != used) {
                used = *now_used;
                since = Clock::now();
            } else if (Clock::now() - since >= run.stall_limit) {
                ending = Ending::Stalled;
                return process.kill();
            }
        }
    });
}

// Pairs the exit status with who caused it, since a transcriber killed by the watcher would
// otherwise look like one that failed by itself.
struct WatchedRun {
    platform::RunResult run;
    Ending ending = Ending::Exited;
};

/// Runs the transcriber to its end, keeping the start and the end of each output, which it may fill without end.
Result<WatchedRun> run_watched(const platform::Command& command, const WhisperRun& run) {
    using platform::Stream;
    platform::Process process = TRY(platform::Process::start(command, {Stream::Null, Stream::Pipe, Stream::Pipe}));
    std::array kept{HeadAndTail(kept_output_half), HeadAndTail(kept_output_half)};
    std::atomic<Ending> ending = Ending::Exited;
    // Declared after the process and `ending`, so it is destroyed before them. On an early return
    // its destructor requests a stop and joins, and the thread never sees either of them gone.
    std::jthread watch = watch_for_stall(process, run, ending);
    // Both pipes have to be drained while the program runs, because a full pipe would block it,
    // and a blocked program uses no processor time and would pass for a stalled one.
    const auto read = process.read_lines(
        [&](platform::Channel channel, std::string line) {
            line = to_valid_utf8(line);
            // The channel's number picks the element: 0 and 1 are the only ones there are, and
            // `at` throws for another.
            kept.at(std::to_underlying(channel)).append(line);
        },
        {.longest = longest_output_line, .keeps_ends = true});
    if (!read) {
        // A failed read does not mean that the program has ended, so it is shut down before the
        // error is given.
        process.shut_down();
        return fail(read.error());
    }
    const platform::ExitStatus status = TRY(process.wait());
    // The stop must come before the join, which would otherwise wait for a watcher that has no
    // reason to leave its loop. After the join nothing can change `ending` any more.
    watch.request_stop();
    watch.join();
    return WatchedRun{{status, kept[0].text(), kept[1].text()}, ending};
}

// Runs the program once and succeeds only if it exited by itself with success. It does not look
// whether `output_path` was written: the caller finds that out when reading it.
Result<void> execute(std::string_view prefix, const WhisperRun& run_as, std::vector<std::string> arguments,
                     const std::string& output_path) {
    // The program exits with 0 for a recording that it cannot read, and an older output would pass for this one.
    std::ignore = platform::remove_file(output_path);

    const std::string& program = run_as.program;
    const platform::Command command{program, std::move(arguments), std::nullopt, with_own_libraries(program)};
    const auto [run, ending] = TRY(run_watched(command, run_as), "Failed to run whisper-cli ({}): {}", program);
    // The watcher's endings are tested before the exit status, which would only tell of the kill
    // and hide its cause.
    if (ending == Ending::Stalled) {
        return fail("whisper-cli made no progress for {} (it used no processor time), so it was ended",
                    describe(run_as.stall_limit));
    }
    if (ending == Ending::Overdue) {
        return fail("whisper-cli could not be watched, and was ended after {}, {} times the recording's length",
                    describe(unwatched_limit(run_as)), unwatched_bound);
    }
    const std::string error = to_valid_utf8(trim(run.error));
    const std::string output = to_valid_utf8(trim(run.output));
    const std::string code = describe_optional(std::optional<std::int64_t>(run.status.code));

    log_error("{} Exit status: {}", prefix, code);
    if (!error.empty())
        log_error("{} stderr: {}", prefix, error);
    if (!output.empty())
        log_error("{} stdout: {}", prefix, output);

    // This code is a failure like others to `success()`, so it must be tested first for its own
    // advice to be given.
    if (run.status.code == missing_library_code) {
        return fail(
            "whisper-cli failed to start (missing library — often ggml/whisper next to whisper-cli). Run "
            "scripts/build-whisper to build it with its libraries.");
    }
    if (!run.status.success())
        return fail("whisper-cli failed (exit {}): stderr: {} stdout: {}", code, error, output);
    return {};
}

/// The program may cut a character in two, which must not cost the whole transcript.
Result<std::string> take_output(const std::string& path) {
    const std::string bytes = TRY(platform::read_file(path));
    // Reached only after a good read, so an output that could not be read stays on disk. A failed
    // removal is ignored, as the transcript is already in memory.
    std::ignore = platform::remove_file(path);
    return to_valid_utf8(bytes);
}

// Numbers the turns in order rather than telling people apart. "Hi" marked as a turn's end, then
// "Hello" with the same mark, then "Bye" gives speakers 1, 2 and 3, even if the first person spoke
// again.
Result<std::string> format_speaker_turns(std::string_view json_text) {
    const Json document = TRY(json::parse(json_text), "Whisper JSON parse error: {}");
    const Json::Array* segments = document["transcription"].as_array();
    if (!segments)
        return fail("Whisper JSON missing transcription array");

    std::vector<std::string> turns;
    std::size_t speaker = 1;
    for (const Json& segment : *segments) {
        // Segments without text give no line, but the turn mark below still counts for them.
        if (const std::string text = segment["text"].string_or(""); !is_blank(text))
            turns.push_back(fmt::format("[Speaker {}] {}", speaker, trim(text)));
        if (segment["speaker_turn_next"].as_bool() == true)
            ++speaker;
    }
    return turns.empty() ? "(no speech detected in system audio)" : join(turns, "\n");
}

}  // namespace

// Takes the format chunk to come first, which puts the byte rate at offsets 28 to 31. The length
// comes from the size of the whole file, header included, and not from the size that the header
// announces.
Result<std::chrono::milliseconds> wav_length(const std::string& path) {
    const platform::FileInfo info = TRY(platform::file_info(path));
    std::ifstream file(path, std::ios::binary);
    std::array<char, 32> header{};
    if (!file.read(header.data(), header.size()) || std::string_view(header.data(), 4) != "RIFF")
        return fail("{} is not a WAV file", path);
    std::uint32_t bytes_per_second = 0;
    // The rate is little-endian, so it is built from its highest byte down. The bytes 00 7D 00 00
    // give 0x7D00, or 32000 bytes per second, at which a file of 320000 bytes plays for 10000 ms.
    for (int index = 31; index >= 28; --index)
        bytes_per_second = bytes_per_second << 8 | static_cast<unsigned char>(header.at(index));
    if (bytes_per_second == 0)
        return fail("{} gives no rate", path);
    return std::chrono::milliseconds(info.size * 1000 / bytes_per_second);
}

std::string development_whisper_folder(const Deployment& deployment) {
    return join_path(platform::parent_path(deployment.resources_dir), "resources", "whisper");
}

Result<std::string> user_whisper_folder() {
    return join_path(TRY(app_data_dir()), "whisper");
}

// The first candidate that exists wins, so their order is the order of preference. Only existence
// is tested, not whether the file can be run.
std::optional<std::string> find_whisper_cli(const App& app) {
    const std::string& resources = app.deployment().resources_dir;
    std::vector candidates{
        std::string(trim(platform::environment_variable("KVARO_WHISPER_CLI").value_or(""))),
        join_path(resources, "resources/whisper/whisper-cli"),
        join_path(resources, "resources/whisper/main"),
        join_path(resources, "whisper/whisper-cli"),
        join_path(resources, "whisper/main"),
        join_path(development_whisper_folder(app.deployment()), "whisper-cli"),
    };
    // A user's folder that cannot be determined is passed over, and the search goes on to PATH.
    if (const auto folder = user_whisper_folder())
        candidates.insert(candidates.end(), {join_path(*folder, "whisper-cli"), join_path(*folder, "main")});
    for (const std::string& candidate : candidates) {
        if (platform::exists(candidate))
            return candidate;
    }
    return platform::find_program("whisper-cli").or_else([] { return platform::find_program("main"); });
}

// Installing needs both the address and the checksum, so it is offered only when neither setting
// is blank.
WhisperCliStatus check_whisper_cli(const App& app) {
    auto path = find_whisper_cli(app);
    const Deployment& deployment = app.deployment();
    return {.found = path.has_value(),
            .path = std::move(path),
            .installable = !is_blank(deployment.whisper_archive_url) && !is_blank(deployment.whisper_archive_sha256)};
}

Result<std::string> run_whisper_cli(const WhisperRun& run, const std::string& model, const std::string& wav,
                                    const std::string& output_base) {
    const std::string& program = run.program;
    log_error("{} Executing whisper-cli...", plain_prefix);
    log_error("{} CLI: {}", plain_prefix, program);
    log_error("{} Model: {}", plain_prefix, model);
    log_error("{} Input WAV: {}", plain_prefix, wav);
    // The program adds the ending to what `-of` gives it, so this has to match the format asked
    // for: `-otxt` here.
    const std::string path = output_base + ".txt";
    TRY(execute(plain_prefix, run, {"-m", model, "-f", wav, "-l", "en", "-otxt", "-of", output_base}, path));

    log_error("{} Reading transcript from: {}", plain_prefix, path);
    std::string text = TRY(take_output(path), "Read transcript {}: {}", path);
    log_error("{} ✅ Transcript length: {} chars", plain_prefix, text.size());
    return text;
}

Result<std::string> run_whisper_cli_tdrz(const WhisperRun& run, const std::string& model, const std::string& wav,
                                         const std::string& output_base) {
    const std::string& program = run.program;
    log_error("{} Executing whisper-cli with tinydiarize...", tdrz_prefix);
    log_error("{} CLI: {}", tdrz_prefix, program);
    log_error("{} TDRZ Model: {}", tdrz_prefix, model);
    log_error("{} Input WAV: {}", tdrz_prefix, wav);
    // `-oj` makes the program write JSON, which unlike the plain text carries the turn marks that
    // the formatting needs.
    const std::string path = output_base + ".json";
    TRY(execute(tdrz_prefix, run, {"-m", model, "-f", wav, "-l", "auto", "-tdrz", "-oj", "-np", "-of", output_base},
                path));

    log_error("{} Reading JSON from: {}", tdrz_prefix, path);
    const std::string json_text = TRY(take_output(path), "Read whisper JSON {}: {}", path);
    log_error("{} Formatting tinydiarize output...", tdrz_prefix);
    std::string text = TRY(format_speaker_turns(json_text));
    log_error("{} ✅ Formatted transcript length: {} chars", tdrz_prefix, text.size());
    return text;
}

}  // namespace kvaro
