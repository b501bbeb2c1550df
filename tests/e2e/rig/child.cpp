/*
 * Runs a program with its outputs piped into a log that a worker thread fills while the test goes
 * on. The mutex guards the log and the first line, which the worker writes and the test reads.
 * Stopping waits both for the program to exit and for its outputs to end, and the destructor stops
 * whatever is still running.
 */
#include "e2e/rig/child.h"

#include <csignal>

#include "base/cancellation.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using platform::Stream;

// The program becomes an argument of setpriv, which has the kernel send it SIGTERM when its parent
// dies: "Xvfb -noreset" becomes "setpriv --pdeathsig TERM Xvfb -noreset".
platform::Command dying_with_us(platform::Command command) {
    const auto program = std::exchange(command.program, "setpriv");
    command.arguments.insert(command.arguments.begin(), {"--pdeathsig", "TERM", program});
    return command;
}

}  // namespace

Child::Child(platform::Command command)
    : process_(MUST(
          platform::Process::start(dying_with_us(std::move(command)), {Stream::Null, Stream::Pipe, Stream::Pipe}))),
      reader_(start_worker([this] { read_outputs(); })) {}

Child::~Child() {
    stop();
}

std::string Child::first_line() const {
    std::string line;
    // Ends early once the outputs have ended, since no line can come after that.
    std::ignore = eventually([&] {
        const std::scoped_lock lock(mutex_);
        line = first_line_;
        return !line.empty() || outputs_ended_;
    });
    if (line.empty())
        abandon_test("A server did not start. Its log:\n" + log());
    return line;
}

std::string Child::log() const {
    const std::scoped_lock lock(mutex_);
    return log_;
}

int Child::stop() {
    if (is_running())
        kill(process_.id(), SIGTERM);
    // A pipe ends only when every process holding it has closed it, so this also waits for
    // children that inherited the outputs.
    if (!eventually([&] { return !is_running() && outputs_ended_; })) {
        ADD_FAILURE() << "A program, or something that it started, did not end. Its log:\n" << log();
        // A negative id addresses the whole process group, which reaches those children too.
        kill(-process_.id(), SIGKILL);
    }
    const auto status = process_.wait().value_or(platform::ExitStatus{.signal = SIGKILL});
    // A program ended by SIGTERM, which is 15, gives 143.
    return status.code.value_or(128 + status.signal);
}

void Child::read_outputs() {
    std::ignore = process_.read_lines([&](platform::Channel channel, const std::string& line) {
        const std::scoped_lock lock(mutex_);
        if (channel == platform::Channel::Output && first_line_.empty())
            first_line_ = line;
        log_ += line + '\n';
    });
    // Set after the last line is stored, so whoever sees it finds the log complete.
    outputs_ended_ = true;
}

}  // namespace kvaro::testing
