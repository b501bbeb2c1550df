#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/types.h>

#include "base/result.h"

namespace kvaro::platform {

/// Owns a file descriptor.
class Descriptor {
public:
    /// Takes the answer of a call that makes a descriptor, failing with errno if it is -1.
    static Result<Descriptor> adopt(int number);
    /// Adds O_CLOEXEC and O_NOCTTY to `flags`.
    static Result<Descriptor> open(const std::string& path, int flags, mode_t mode = 0);

    Descriptor() = default;
    explicit Descriptor(int number) : number_(number) {}
    Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
    Descriptor& operator=(Descriptor other) noexcept {
        std::swap(number_, other.number_);
        return *this;
    }
    ~Descriptor() { close(); }

    /// -1 when closed, which poll passes over.
    int get() const { return number_; }
    bool is_open() const { return number_ != -1; }
    void close();
    /// Gives up ownership.
    int release() { return std::exchange(number_, -1); }

    /// Appends what has arrived to `buffer` and answers how much that was: 0 at the end. Like write_all, it waits
    /// interruptibly as long as the descriptor is non-blocking.
    Result<std::size_t> read_some(std::string& buffer) const;
    Result<void> write_all(std::string_view bytes) const;
    /// Writes what fits without waiting, and answers how much that was.
    Result<std::size_t> write_some(std::string_view bytes) const;

private:
    int number_ = -1;
};

/// Sleeps in poll until one of `watched` is ready (true) or `timeout` has passed (false). Fails with `cancelled()`
/// when the thread's stop token fires.
Result<bool> wait_until_ready(std::span<pollfd> watched, std::optional<std::chrono::milliseconds> timeout = {});
Result<bool> wait_until_ready(const Descriptor& descriptor, short events,
                              std::optional<std::chrono::milliseconds> timeout = {});

}  // namespace kvaro::platform
