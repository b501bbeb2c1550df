#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/function_ref.h"
#include "platform/linux/descriptor.h"

namespace kvaro::platform {

/// Cuts what a non-blocking descriptor delivers into lines. A closed descriptor is a stream that has ended.
class LineReader {
public:
    static constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();

    LineReader() = default;
    explicit LineReader(Descriptor source) : source_(std::move(source)) {}

    /// Waits for the next line and gives it without its LF or CRLF; nothing at the end. A line longer than `longest`
    /// fails with `std::errc::message_size` once that much has come, and the next read begins after its end.
    Result<std::optional<std::string>> read_line(std::size_t longest = unbounded);
    /// As read_line, but a line longer than `longest` comes cut there, with a marker that counts the rest, and the rest
    /// never takes room.
    Result<std::optional<std::string>> read_cut_line(std::size_t longest);

    /// For callers that poll several sources: once source() is ready, receive() does not block.
    const Descriptor& source() const { return source_; }
    Result<void> receive();
    /// Reads no more: what has been received is still taken, and then the stream has ended.
    void close_source() { source_.close(); }
    /// The same, but the source goes on to the caller.
    Descriptor release_source() { return std::move(source_); }
    /// The next line among what has been received.
    std::optional<std::string> take_line();
    /// The same, cut as read_cut_line cuts it; with its LF or CRLF if `keeps_end`.
    std::optional<std::string> take_cut_line(std::size_t longest, bool keeps_end = false);
    std::string take_rest();

private:
    using Taken = Result<std::optional<std::string>>;

    /// The one wait of both readers: receives until `take` gives an answer.
    Taken read_until(FunctionRef<std::optional<Taken>()> take);

    Descriptor source_;
    std::string buffer_;
    std::size_t line_start_ = 0;
    /// No line ends before here, so a very long line is searched only once.
    std::size_t searched_ = 0;
    /// What comes up to the next LF belongs to a line that was too long, and is dropped.
    bool is_skipping_ = false;
    bool is_cutting_ = false;
    /// Of a line being cut: the length of its start that is kept, and how much after it was dropped so far.
    std::size_t kept_ = 0;
    std::uint64_t left_out_ = 0;
    /// Whether the last byte dropped was a CR, which belongs to the line's end if an LF follows.
    bool dropped_cr_ = false;
};

}  // namespace kvaro::platform
