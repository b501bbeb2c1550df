#pragma once

#include <limits>
#include <optional>
#include <string>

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

    /// For callers that poll several sources: once source() is ready, receive() does not block.
    const Descriptor& source() const { return source_; }
    Result<void> receive();
    /// The next line among what has been received.
    std::optional<std::string> take_line();
    std::string take_rest();

private:
    Descriptor source_;
    std::string buffer_;
    std::size_t line_start_ = 0;
    /// No line ends before here, so a very long line is searched only once.
    std::size_t searched_ = 0;
    /// What comes up to the next LF belongs to a line that was too long, and is dropped.
    bool is_skipping_ = false;
};

}  // namespace kvaro::platform
