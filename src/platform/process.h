#pragma once

#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/function_ref.h"
#include "base/result.h"
#include "platform/message_pipe.h"

// Every call here that blocks fails with `cancelled()` once the thread's stop token fires.

namespace kvaro::platform {

class FileLock;

/// Changes to the environment that a child inherits. A variable without a value is removed.
using Environment = std::map<std::string, std::optional<std::string>>;

struct Command {
    /// A path, or a name for find_program.
    std::string program;
    std::vector<std::string> arguments;
    /// Ours when absent.
    std::optional<std::string> working_dir;
    Environment environment;
};

struct ExitStatus {
    /// Absent when a signal ended the process.
    std::optional<int> code;
    int signal = 0;

    bool success() const { return code == 0; }
    bool operator==(const ExitStatus&) const = default;
};

struct RunResult {
    ExitStatus status;
    std::string output;
    std::string error;
};

enum class Stream { Null, Pipe, Inherit };

struct Streams {
    Stream input = Stream::Null;
    Stream output = Stream::Null;
    Stream error = Stream::Null;
};

enum class Channel { Output, Error };

/// Whether read_lines waits for what a child that has exited left running with its outputs.
enum class Leftovers { Awaited, LeftAlone };

/// How read_lines hands over lines.
struct LineShape {
    /// A longer one comes cut there, with a marker that counts the rest, which never takes room.
    std::size_t longest = std::numeric_limits<std::size_t>::max();
    /// With the LF or CRLF that ended it.
    bool keeps_ends = false;
};

/// A child in a process group of its own. Destroying it kills the group if the child still runs, and reaps the child.
///
/// Any thread may write, wait or signal at any time. Each channel may have one reading thread.
class Process {
public:
    /// A program that cannot be run, or a working folder that cannot be entered, fails here.
    static Result<Process> start(const Command& command, Streams streams = {});
    /// As start, and the child reads the pipe's messages on its descriptor 3 and writes its own on descriptor 4.
    /// As start, and the child holds `lock` too for as long as it lives, even after we have ended: a change that it
    /// makes then comes wholly before the next one that takes the lock.
    static Result<Process> start_holding(const Command& command, Streams streams, const FileLock& lock);
    static Result<std::pair<Process, MessagePipe>> start_with_message_pipe(const Command& command,
                                                                           Streams streams = {});

    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    ~Process();

    int id() const;

    /// Blocks while the child does not read, so someone else should be draining its outputs.
    Result<void> write_input(std::string_view bytes);
    void close_input();

    /// The next line without its LF or CRLF, or nothing at the end. The bytes need not be UTF-8. A line longer than
    /// `longest` fails with `std::errc::message_size` once that much of it has come, and the next read begins after it.
    Result<std::optional<std::string>> read_line(Channel channel,
                                                 std::size_t longest = std::numeric_limits<std::size_t>::max());
    /// As read_line, but a longer line comes cut, as LineShape says.
    Result<std::optional<std::string>> read_cut_line(Channel channel, std::size_t longest);
    /// Hands over the lines of both channels as they come, until both have ended. With Leftovers::LeftAlone, also
    /// once `leftover_grace` has passed since the child exited: then what comes on them is read and dropped by a small
    /// program of their own until every writer has closed them, so that what the child left running may go on
    /// writing, as it would under cron, even after we have ended.
    Result<void> read_lines(FunctionRef<void(Channel, std::string)> on_line, LineShape shape = {},
                            Leftovers leftovers = Leftovers::Awaited);

    /// Feeds `input`, closes it, gathers both channels and waits for the exit. The child need not read it all.
    Result<RunResult> communicate(std::string_view input = {});

    /// The processor time that the child's group has used so far: all their threads, and the children that they have
    /// waited for.
    Result<std::chrono::milliseconds> cpu_time() const;

    /// Nothing while the child runs.
    std::optional<ExitStatus> try_wait() const;
    Result<ExitStatus> wait() const;
    /// Nothing if the child still runs after `timeout`.
    Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout) const;

    /// Sends the child alone the signal of Ctrl+C, and gives it `grace` to exit even on a thread that was told to stop.
    void interrupt(std::chrono::milliseconds grace);
    /// Asks the whole group to end.
    void terminate();
    /// Ends the whole group at once.
    void kill();
    /// Terminates, gives the child a moment to tidy up even on a thread that was told to stop, then kills.
    void shut_down();

private:
    struct State;
    explicit Process(std::unique_ptr<State> state);
    /// `extra` become the child's descriptors from 3 on.
    static Result<Process> start_with_descriptors(const Command& command, Streams streams, std::span<const int> extra);

    std::unique_ptr<State> state_;
};

/// How long the output of a child that has exited may stay open, held by something that the child left running.
/// Enough for the last lines on their way, too little for anyone to notice the wait.
inline constexpr std::chrono::milliseconds leftover_grace{250};

/// The output of a child ends only when whatever it started lets go of it too. While the handle lives, a child that
/// has exited gives such leftovers `leftover_grace`, and then its group is ended, so that its output ends with it. For
/// children of ours alone: what a user's script starts is the user's, and Leftovers::LeftAlone leaves it be.
[[nodiscard]] std::jthread end_leftovers_after_exit(Process& child);

/// Runs a command to its end. An exit code other than 0 is no failure. When interrupted, it shuts the child down.
Result<RunResult> run(const Command& command, std::optional<std::string_view> input = std::nullopt);

/// As run, with a child that holds `lock` too, as Process::start_holding says.
Result<RunResult> run_holding(const Command& command, const FileLock& lock);

/// Starts a program that may outlive us, such as a terminal or the user's browser.
Result<void> start_detached(const Command& command);

/// How a program that was to run on by itself ended at once.
struct EarlyEnd {
    ExitStatus status;
    /// The end of what it wrote on its standard output and error.
    std::string output;
};

/// As start_detached, and watches the program for `watch`: answers how it ended if it ended by then, or nothing if it
/// still runs, and then leaves it as start_detached does. A stop ends the watch, never the program.
Result<std::optional<EarlyEnd>> start_detached_watching(const Command& command, std::chrono::milliseconds watch);

/// Searches the PATH that a child with `environment` would get. Empty and relative elements are passed over, so that
/// nothing is ever run just for lying in the working folder.
std::optional<std::string> find_program(const std::string& name, const Environment& environment = {});

/// To be called first in main. From then on a closed pipe or socket is a failed write, not the end of the program.
void prepare_process();

}  // namespace kvaro::platform
