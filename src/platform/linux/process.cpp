#include "platform/process.h"

#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/cancellation.h"
#include "base/text.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/line_reader.h"
#include "platform/linux/os_error.h"
#include "platform/linux/spawn.h"

namespace kvaro::platform {
namespace {

/// Long enough for git to remove its lock files, short enough not to hold up Quit.
constexpr std::chrono::milliseconds shut_down_grace{500};

constexpr std::array channels{Channel::Output, Channel::Error};

struct StreamEnds {
    Descriptor ours;
    Descriptor theirs;
};

/// Makes what the child is to have as its standard descriptor `number`.
Result<StreamEnds> open_stream(Stream stream, int number) {
    StreamEnds ends;
    switch (stream) {
    case Stream::Null: ends.theirs = TRY(Descriptor::open("/dev/null", O_RDWR)); break;
    case Stream::Inherit: ends.theirs = TRY(Descriptor::adopt(::fcntl(number, F_DUPFD_CLOEXEC, 0))); break;
    case Stream::Pipe:
        std::array<int, 2> pipe{};
        TRY(check(::pipe2(pipe.data(), O_CLOEXEC)));
        ends = {Descriptor(pipe[0]), Descriptor(pipe[1])};
        if (number == STDIN_FILENO)
            std::swap(ends.ours, ends.theirs);
        TRY(check(::fcntl(ends.ours.get(), F_SETFL, O_NONBLOCK)));
        break;
    }
    return ends;
}

/// Reads and drops what comes on an output that a child left to what it started, until every writer has closed it, as
/// cron would: in a program of its own, so that neither our end nor our own closing it on exit kills the writer.
void drain_in_background(Descriptor source) {
    // The flag belongs to the pipe's end, which is the program's alone from now on.
    const int flags = ::fcntl(source.get(), F_GETFL);
    if (flags == -1 || ::fcntl(source.get(), F_SETFL, flags & ~O_NONBLOCK) == -1 ||
        !start_detached_reading({"cat", {}}, source.get()))
        source.close();  // Without one the next write fails, as it did before.
}

/// What of a detached program's output is kept: its last words, which say why it ended.
constexpr std::size_t kept_output = 4096;

/// Cuts what was kept to its last lines that fit, whole, once it is `slack` times too long.
void keep_end(std::string& kept, std::size_t slack = 1) {
    if (kept.size() <= slack * kept_output)
        return;
    const auto cut = kept.find('\n', kept.size() - kept_output);
    kept.erase(0, cut == std::string::npos ? kept.size() : cut + 1);
}

/// Keeps the end of what comes on `output` in `kept` until `until` is ready, or without one until the output ends, or
/// until the time is up.
Result<void> keep_reading(Descriptor& output, std::string& kept, const Descriptor& until,
                          std::optional<std::chrono::milliseconds> timeout = {}) {
    const auto end = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    while (output.is_open() || until.is_open()) {
        std::optional<std::chrono::milliseconds> left;
        if (timeout)
            left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left && left->count() <= 0)
            break;
        std::array watched{pollfd{output.get(), POLLIN}, pollfd{until.get(), POLLIN}};
        if (!TRY(wait_until_ready(watched, left)))
            break;
        if (watched[0].revents != 0 && TRY(output.read_some(kept)) == 0)
            output.close();
        keep_end(kept, 2);
        if (watched[1].revents != 0)
            break;
    }
    return {};
}

}  // namespace

// The child is reaped only on destruction. Until then its id cannot be given to another process, so any thread may
// signal the group or ask for the status without a lock, even after the child has ended.
struct Process::State {
    pid_t id = 0;
    /// Becomes readable when the child ends.
    Descriptor exit_notice;
    std::mutex input_mutex;
    Descriptor input;
    std::array<LineReader, channels.size()> readers;

    explicit State(pid_t child) : id(child) {}

    ~State() {
        if (!status())
            signal_group(SIGKILL);
        reap(id);
    }

    void signal_group(int signal) const { ::killpg(id, signal); }

    /// Cannot be interrupted.
    void await_exit(std::chrono::milliseconds grace) const {
        pollfd exited{exit_notice.get(), POLLIN};
        ::poll(&exited, 1, static_cast<int>(grace.count()));
    }

    std::optional<ExitStatus> status() const {
        siginfo_t info{};
        if (::waitid(P_PID, id, &info, WEXITED | WNOHANG | WNOWAIT) == -1)
            return ExitStatus{};
        if (info.si_pid == 0)
            return std::nullopt;
        return info.si_code == CLD_EXITED ? ExitStatus{.code = info.si_status} : ExitStatus{.signal = info.si_status};
    }

    LineReader& reader(Channel channel) { return readers[std::to_underlying(channel)]; }

    bool has_open_channel() const { return readers[0].source().is_open() || readers[1].source().is_open(); }

    /// Waits until a channel has something, which it receives, or until `writable` has room.
    Result<void> receive(const Descriptor& writable = {}) {
        std::array watched{pollfd{readers[0].source().get(), POLLIN}, pollfd{readers[1].source().get(), POLLIN},
                           pollfd{writable.get(), POLLOUT}};
        TRY(wait_until_ready(watched));
        for (std::size_t index = 0; index < readers.size(); ++index) {
            if (watched[index].revents != 0)
                TRY(readers[index].receive());
        }
        return {};
    }

    /// As receive, and once the child has exited, for `leftover_grace` at most: then `given_up_at` is set.
    Result<void> receive_until(std::optional<std::chrono::steady_clock::time_point>& given_up_at) {
        using std::chrono::steady_clock;
        std::array watched{pollfd{readers[0].source().get(), POLLIN}, pollfd{readers[1].source().get(), POLLIN},
                           pollfd{given_up_at ? -1 : exit_notice.get(), POLLIN}};
        std::optional<std::chrono::milliseconds> timeout;
        if (given_up_at)
            timeout = std::chrono::ceil<std::chrono::milliseconds>(*given_up_at - steady_clock::now());
        TRY(wait_until_ready(watched, timeout));
        for (std::size_t index = 0; index < readers.size(); ++index) {
            if (watched[index].revents != 0)
                TRY(readers[index].receive());
        }
        if (watched[2].revents != 0)
            given_up_at = steady_clock::now() + leftover_grace;
        return {};
    }

    /// Keeps receiving meanwhile, since a child whose output is full stops reading.
    Result<void> feed(std::string_view bytes) {
        const std::scoped_lock lock(input_mutex);
        const Descriptor pipe = std::move(input);
        while (!bytes.empty()) {
            const auto written = pipe.write_some(bytes);
            if (!written && written.error().code == std::errc::broken_pipe)
                break;
            bytes.remove_prefix(TRY(written));
            if (!bytes.empty())
                TRY(receive(pipe));
        }
        return {};
    }
};

Result<Process> Process::start(const Command& command, Streams streams) {
    return start_with_descriptors(command, streams, {});
}

Result<Process> Process::start_holding(const Command& command, Streams streams, const FileLock& lock) {
    const std::array held{lock.file_->get()};
    return start_with_descriptors(command, streams, held);
}

Result<std::pair<Process, MessagePipe>> Process::start_with_message_pipe(const Command& command, Streams streams) {
    auto to_child = TRY(open_stream(Stream::Pipe, STDIN_FILENO));
    auto from_child = TRY(open_stream(Stream::Pipe, STDOUT_FILENO));
    const std::array theirs{to_child.theirs.get(), from_child.theirs.get()};
    Process process = TRY(start_with_descriptors(command, streams, theirs));
    MessagePipe pipe = MessagePipe::adopt(to_child.ours.release(), from_child.ours.release());
    return std::pair{std::move(process), std::move(pipe)};
}

Result<Process> Process::start_with_descriptors(const Command& command, Streams streams, std::span<const int> extra) {
    auto input = TRY(open_stream(streams.input, STDIN_FILENO));
    auto output = TRY(open_stream(streams.output, STDOUT_FILENO));
    auto error = TRY(open_stream(streams.error, STDERR_FILENO));

    const pid_t child = TRY(spawn(command, {input.theirs.get(), output.theirs.get(), error.theirs.get()}, extra));
    auto state = std::make_unique<State>(child);
    state->exit_notice = TRY(Descriptor::adopt(static_cast<int>(::syscall(SYS_pidfd_open, child, 0))));
    state->input = std::move(input.ours);
    state->readers = {LineReader(std::move(output.ours)), LineReader(std::move(error.ours))};
    return Process(std::move(state));
}

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

int Process::id() const {
    return state_->id;
}

Result<void> Process::write_input(std::string_view bytes) {
    const std::scoped_lock lock(state_->input_mutex);
    if (!state_->input.is_open())
        return os_error(EPIPE);
    return state_->input.write_all(bytes);
}

void Process::close_input() {
    const std::scoped_lock lock(state_->input_mutex);
    state_->input.close();
}

Result<std::optional<std::string>> Process::read_line(Channel channel, std::size_t longest) {
    return state_->reader(channel).read_line(longest);
}

Result<std::optional<std::string>> Process::read_cut_line(Channel channel, std::size_t longest) {
    return state_->reader(channel).read_cut_line(longest);
}

Result<void> Process::read_lines(FunctionRef<void(Channel, std::string)> on_line, LineShape shape,
                                 Leftovers leftovers) {
    std::optional<std::chrono::steady_clock::time_point> given_up_at;
    while (true) {
        for (const Channel channel : channels) {
            while (auto line = state_->reader(channel).take_cut_line(shape.longest, shape.keeps_ends))
                on_line(channel, std::move(*line));
        }
        if (!state_->has_open_channel())
            return {};
        if (given_up_at && std::chrono::steady_clock::now() >= *given_up_at) {
            // Whatever still holds them may write on, as it would if we were not there to read.
            for (LineReader& reader : state_->readers) {
                if (reader.source().is_open())
                    drain_in_background(reader.release_source());
            }
            continue;
        }
        if (leftovers == Leftovers::Awaited)
            TRY(state_->receive());
        else
            TRY(state_->receive_until(given_up_at));
    }
}

Result<RunResult> Process::communicate(std::string_view input) {
    TRY(state_->feed(input));
    while (state_->has_open_channel())
        TRY(state_->receive());
    const ExitStatus status = TRY(wait());
    return RunResult{status, state_->reader(Channel::Output).take_rest(), state_->reader(Channel::Error).take_rest()};
}

Result<std::chrono::milliseconds> Process::cpu_time() const {
    // Its group is the child and what it started: a script may leave the work to another program.
    std::uint64_t ticks = 0;
    for (const DirectoryEntry& entry : TRY(list_directory("/proc"))) {
        if (!parse_integer<pid_t>(entry.name))
            continue;
        // Gone meanwhile.
        const auto stat = read_file(fmt::format("/proc/{}/stat", entry.name));
        if (!stat)
            continue;
        // The name before the fields is in parentheses, and may hold spaces and parentheses itself.
        const auto after_name = stat->rfind(')');
        if (after_name == std::string::npos)
            continue;
        const auto fields = split_whitespace(std::string_view(*stat).substr(after_name + 1));
        // From the state on: the group is the third; the time of its own and of its children that it has waited for
        // are the twelfth to the fifteenth.
        constexpr std::size_t group = 2;
        constexpr std::size_t first_time = 11;
        constexpr std::size_t last_time = 14;
        if (fields.size() <= last_time || parse_integer<pid_t>(fields[group]) != state_->id)
            continue;
        for (std::size_t field = first_time; field <= last_time; ++field)
            ticks += parse_integer<std::uint64_t>(fields[field]).value_or(0);
    }
    static const long per_second = ::sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds(ticks * 1000 / static_cast<std::uint64_t>(per_second));
}

std::optional<ExitStatus> Process::try_wait() const {
    return state_->status();
}

Result<ExitStatus> Process::wait() const {
    while (true) {
        if (const auto status = try_wait())
            return *status;
        TRY(wait_until_ready(state_->exit_notice, POLLIN));
    }
}

Result<std::optional<ExitStatus>> Process::wait_for(std::chrono::milliseconds timeout) const {
    if (!try_wait())
        TRY(wait_until_ready(state_->exit_notice, POLLIN, timeout));
    return try_wait();
}

void Process::interrupt(std::chrono::milliseconds grace) {
    ::kill(state_->id, SIGINT);
    state_->await_exit(grace);
}

void Process::terminate() {
    state_->signal_group(SIGTERM);
}

void Process::kill() {
    state_->signal_group(SIGKILL);
}

void Process::shut_down() {
    terminate();
    state_->await_exit(shut_down_grace);
    kill();
}

std::jthread end_leftovers_after_exit(Process& child) {
    return start_worker([&child] {
        if (child.wait() && sleep_for(leftover_grace))
            child.kill();
    });
}

namespace {

Result<RunResult> run_started(Process process, std::string_view input) {
    auto result = process.communicate(input);
    if (!result)
        process.shut_down();
    return result;
}

}  // namespace

Result<RunResult> run(const Command& command, std::optional<std::string_view> input) {
    if (stop_requested())
        return cancelled();
    return run_started(TRY(Process::start(command, {input ? Stream::Pipe : Stream::Null, Stream::Pipe, Stream::Pipe})),
                       input.value_or(""));
}

Result<RunResult> run_holding(const Command& command, const FileLock& lock) {
    if (stop_requested())
        return cancelled();
    return run_started(TRY(Process::start_holding(command, {Stream::Null, Stream::Pipe, Stream::Pipe}, lock)), "");
}

Result<std::optional<EarlyEnd>> start_detached_watching(const Command& command, std::chrono::milliseconds watch) {
    std::array<int, 2> ends{};
    TRY(check(::pipe2(ends.data(), O_CLOEXEC)));
    Descriptor output(ends[0]);
    Descriptor output_theirs(ends[1]);
    TRY(check(::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK)));
    const Descriptor report(ends[0]);
    Descriptor report_theirs(ends[1]);
    TRY(check(::fcntl(output.get(), F_SETFL, O_NONBLOCK)));

    const pid_t go_between = TRY(start_watched(command, output_theirs.get(), report_theirs.get(), watch));
    output_theirs.close();
    report_theirs.close();
    const auto exit_notice = Descriptor::adopt(static_cast<int>(::syscall(SYS_pidfd_open, go_between, 0)));
    std::string kept;
    // Ours ends within the watch, and the program is not ours: stopping ends only the go-between.
    const auto read = exit_notice ? keep_reading(output, kept, *exit_notice) : Result<void>{};
    if (!read)
        ::kill(go_between, SIGKILL);
    const int go_between_status = reap(go_between);
    const auto finish = [&] {
        // What the program started may go on writing there.
        if (output.is_open())
            drain_in_background(std::move(output));
    };
    if (!read) {
        finish();
        return std::unexpected(read.error());
    }
    if (!WIFEXITED(go_between_status) || WEXITSTATUS(go_between_status) != 0) {
        finish();
        return os_error(WIFEXITED(go_between_status) ? WEXITSTATUS(go_between_status) : EINTR);
    }
    int status = 0;
    if (::read(report.get(), &status, sizeof status) != sizeof status) {
        finish();
        return std::nullopt;
    }
    // The last lines may still be on their way, unless something it started holds the output open.
    const auto rest = keep_reading(output, kept, Descriptor(), leftover_grace);
    finish();
    TRY(rest);
    keep_end(kept);
    return EarlyEnd{
        .status = WIFEXITED(status) ? ExitStatus{.code = WEXITSTATUS(status)} : ExitStatus{.signal = WTERMSIG(status)},
        .output = std::move(kept)};
}

}  // namespace kvaro::platform
