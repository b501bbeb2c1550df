#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A program's output can be endless, and even one line of it can be. What we keep of it takes bounded room.

namespace kvaro {

/// What stands in for `count` bytes of output that were left out.
std::string left_out_marker(std::uint64_t count);
/// The most that left_out_marker takes.
inline constexpr std::size_t marker_room = 40;

/// Keeps the first and the last `half` bytes of a text that comes piece by piece, with a marker in place of the rest.
/// It never holds much more than twice `half`.
class HeadAndTail {
public:
    explicit HeadAndTail(std::size_t half) : half_(half) {}

    void append(std::string_view piece);
    /// Splits no character at either cut.
    std::string text() const;

private:
    std::size_t half_;
    std::string head_;
    /// Grows to twice `half_` before its front goes, so that each byte is moved about once.
    std::string tail_;
    std::uint64_t left_out_ = 0;
};

/// Each line of `text` cut to `longest_line` bytes, and the whole as HeadAndTail keeps it: for output that was stored
/// before it was bounded. A line that was cut already, and so has its marker, stays as it is.
std::string bound_output(std::string_view text, std::size_t longest_line, std::size_t half);

}  // namespace kvaro
