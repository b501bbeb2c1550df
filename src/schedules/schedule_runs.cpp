#include "schedules/schedule_runs.h"

#include <ranges>

#include "app/live_output.h"
#include "base/bounded_output.h"
#include "base/cancellation.h"
#include "base/ids.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "schedules/powershell.h"

namespace kvaro {
namespace {

using platform::Channel;
using platform::Stream;

/// For a script that could not start, or that a signal ended.
constexpr int no_exit_code = -1;

ScheduleRun begin_run(std::string schedule_id) {
    return {.id = random_uuid(), .schedule_id = std::move(schedule_id), .started_at = now_rfc3339()};
}

void end_run(ScheduleRun& run, int exit_code) {
    run.ended_at = now_rfc3339();
    run.exit_code = exit_code;
    run.status = exit_code == 0 ? "success" : "failed";
}

/// Hands over the script's lines until it has ended and what it left running has let go of its output, or had a
/// moment to. A Quit meanwhile ends the script.
Result<platform::ExitStatus> read_to_end(platform::Process& process, platform::LineShape shape,
                                         FunctionRef<void(Channel, std::string)> on_line) {
    // As under cron, what the script started may outlive the run, such as a program that serves.
    std::ignore = process.read_lines(on_line, shape, platform::Leftovers::LeftAlone);
    auto status = process.wait();
    if (!status)
        process.shut_down();
    return status;
}

/// What a run keeps of its two streams: their lines, each as read_to_end's LineShape gave it, joined by LF where the
/// shape left the ends out.
class RecordedStreams {
public:
    explicit RecordedStreams(platform::LineShape shape) : shape_(shape) {}

    platform::LineShape shape() const { return shape_; }

    void add_line(Channel channel, std::string_view line) {
        Stream& stream = streams_[std::to_underlying(channel)];
        if (!shape_.keeps_ends && !std::exchange(stream.is_empty, false))
            stream.kept.append("\n");
        stream.kept.append(line);
    }

    /// Into the run's record.
    void fill(ScheduleRun& run) const {
        run.standard_output = streams_[std::to_underlying(Channel::Output)].kept.text();
        run.standard_error = streams_[std::to_underlying(Channel::Error)].kept.text();
    }

private:
    struct Stream {
        HeadAndTail kept{kept_output_half};
        bool is_empty = true;
    };

    platform::LineShape shape_;
    std::array<Stream, 2> streams_;
};

/// Runs the task script and completes `run`. Fails only if it cannot start; a run that Quit cuts short has ended too.
Result<void> execute(const platform::Command& script, ScheduleRun& run,
                     FunctionRef<void(Channel, const std::string&)> on_line) {
    auto process = TRY(platform::Process::start(script, {.output = Stream::Pipe, .error = Stream::Pipe}));
    RecordedStreams recorded({.longest = longest_output_line});
    const auto status = read_to_end(process, recorded.shape(), [&](Channel channel, std::string line) {
        line = to_valid_utf8(line);
        on_line(channel, line);
        recorded.add_line(channel, line);
    });

    // Quit interrupts every wait of ours, and is the only thing that does.
    if (!status && stop_requested())
        recorded.add_line(Channel::Error, stopped_by_quit);
    recorded.fill(run);
    end_run(run, status ? status->code.value_or(no_exit_code) : no_exit_code);
    return {};
}

void execute_schedule_run(const App& app, const ScheduleFiles& files, ScheduleRun run, RunningScripts::Entry running) {
    const auto emit = [&](std::string_view event, Json::Object payload) {
        payload.insert({{"scheduleId", run.schedule_id}, {"runId", run.id}});
        app.emit(event, Json(std::move(payload)));
    };

    const platform::Command script = script_command(files.task_script());
    LiveOutput live([&](Json::Array lines, uint64_t left_out) {
        emit("schedule_run_output", {{"lines", std::move(lines)}, {"leftOut", left_out}});
    });
    const auto started =
        execute(script, run, [&](Channel channel, const std::string& line) { live.add(channel, line); });
    live.flush();
    if (!started) {
        running.end();
        return emit("schedule_run_done",
                    {{"exitCode", no_exit_code}, {"status", "failed"}, {"error", started.error().text}});
    }

    Json::Object done{{"exitCode", run.exit_code}, {"status", run.status}};
    // Under the index's lock, so that a delete comes wholly before the record, or takes it away with the rest.
    const auto saved = with_schedules(app, [&](const ScheduleIndex& index) -> Result<void> {
        if (!index.lists(files.id))
            return fail("{}", deleted_while_running);
        return save_schedule_run(files, run);
    });
    if (!saved) {
        log_error("[Kvaro] ❌ Failed to store a run of schedule {}: {}", files.id, saved.error());
        done.insert({"recordError", fmt::format("The run's record was not stored: {}", saved.error())});
    } else if (const auto noted =
                   update_schedule(app, files.id, [&](Schedule& schedule) { schedule.last_run = run.ended_at; });
               !noted) {
        done.insert({"recordError", fmt::format("The time of the run was not noted: {}", noted.error())});
    }
    // So that a Quit which follows the page's news of the end does not ask about this run.
    running.end();
    emit("schedule_run_done", std::move(done));
}

}  // namespace

void RunningScripts::Entry::end() {
    if (RunningScripts* owner = std::exchange(owner_, nullptr)) {
        const std::scoped_lock lock(owner->mutex_);
        owner->by_key_.erase(key_);
    }
}

RunningScripts::Entry RunningScripts::add(RunningScript script) {
    const std::scoped_lock lock(mutex_);
    by_key_.emplace(++last_key_, std::move(script));
    return {*this, last_key_};
}

std::vector<RunningScript> RunningScripts::list() const {
    const std::scoped_lock lock(mutex_);
    const auto scripts = std::views::values(by_key_);
    return {scripts.begin(), scripts.end()};
}

Result<void> run_schedule_now(App& app, std::string_view id) {
    const ScheduleFiles files = TRY(ScheduleFiles::of(app, id));
    if (!platform::exists(files.task_script()))
        return fail("Task script not found for schedule {}", id);
    TRY(files.create_folders());
    const auto schedule = find_schedule(app, files.id);
    std::string name = schedule && *schedule ? (*schedule)->name : "";
    app.tasks().spawn([&app, files, run = begin_run(files.id),
                       running = app.state<RunningScripts>().add({files.id, std::move(name)})]() mutable {
        const std::string run_id = run.id;
        try {
            execute_schedule_run(app, files, std::move(run), std::move(running));
        } catch (const std::exception& error) {
            // Such as running out of memory for the output: the page must not wait for ever.
            app.emit("schedule_run_done",
                     Json(Json::Object{{"scheduleId", files.id},
                                       {"runId", run_id},
                                       {"exitCode", no_exit_code},
                                       {"status", "failed"},
                                       {"error", fmt::format("The run failed: {}", error.what())}}));
        }
    });
    return {};
}

Result<ScheduleRun> test_schedule_script(RunningScripts& running, std::string_view script_content) {
    const std::string folder = TRY(platform::temp_dir(), "Failed to write test script: {}");
    const std::string path = platform::join_path(folder, fmt::format("kvaro_test_{}.ps1", random_uuid()));
    TRY(platform::create_new_file(path, script_content, platform::Access::Private), "Failed to write test script: {}");
    // A test shows its output as the script wrote it, line ends and all.
    RecordedStreams recorded({.longest = longest_output_line, .keeps_ends = true});
    auto status = [&]() -> Result<platform::ExitStatus> {
        const auto counted = running.add({.schedule_id = "test"});
        auto process = TRY(platform::Process::start(script_command(path), {Stream::Null, Stream::Pipe, Stream::Pipe}));
        return read_to_end(process, recorded.shape(), [&](Channel channel, std::string line) {
            line = to_valid_utf8(line);
            recorded.add_line(channel, line);
        });
    }();
    std::ignore = platform::remove_file(path);
    const platform::ExitStatus ended = TRY(std::move(status), "Failed to execute test script: {}");

    ScheduleRun run = begin_run("test");
    recorded.fill(run);
    end_run(run, ended.code.value_or(no_exit_code));
    run.started_at = run.ended_at;
    return run;
}

Result<void> run_scheduled_task(const ScheduleFiles& files) {
    TRY(files.create_folders());
    TRY(write_missing_runner(files));
    const auto lock = TRY(platform::FileLock::try_acquire(files.runner_script()));
    if (!lock)
        return {};
    // Read once, so that an edit in between cannot change its kind.
    const platform::Command script = script_command(files.task_script());
    if (runs_in_powershell(script)) {
        TRY(platform::run(runner_command(files)));
        return {};
    }

    TRY(files.create_folders());
    ScheduleRun run = begin_run(files.id);
    if (!platform::exists(files.task_script())) {
        run.standard_error = "Task script not found: " + files.task_script();
        end_run(run, 1);
    } else if (const auto started = execute(script, run, [](Channel, const std::string&) {}); !started) {
        run.standard_error = fmt::format("Failed to start {}: {}", script.program, started.error());
        end_run(run, no_exit_code);
    }
    // Cron passes this on to the user, who has no other way to learn that the run went unrecorded.
    TRY(save_schedule_run(files, run), "The run's record was not stored: {}");
    return {};
}

}  // namespace kvaro
