#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process.h"

namespace kvaro::testing {

/// A program that runs beside the test and never outlives it, even when the test is killed.
class Child {
public:
    explicit Child(platform::Command command);
    ~Child();

    bool is_running() const { return !process_.try_wait(); }
    int id() const { return process_.id(); }

    /// Waits for the first line of standard output, where servers tell their address.
    std::string first_line() const;
    /// Both outputs so far.
    std::string log() const;

    /// Sends SIGTERM to the program alone, and waits for it and for what it started. Gives the exit code, or 128 plus
    /// the number of a fatal signal.
    int stop();

private:
    void read_outputs();

    platform::Process process_;
    mutable std::mutex mutex_;
    std::string first_line_;
    std::string log_;
    std::atomic<bool> outputs_ended_ = false;
    std::jthread reader_;
};

}  // namespace kvaro::testing
