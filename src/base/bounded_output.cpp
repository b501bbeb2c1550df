/*
 * Shortens output in two stages: bound_output cuts each overlong line, then feeds the result to
 * HeadAndTail, which gives up the middle of the whole. The head fills first and then stays as it
 * is. Later bytes go through the tail, whose front is dropped and counted. text() works on views
 * and changes no member, so appending can go on after it.
 */
#include "base/bounded_output.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "base/text.h"

namespace kvaro {
namespace {

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// How many bytes at the end of `text` begin a character that is cut short.
std::size_t incomplete_end(std::string_view text) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(4, text.size()); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (is_continuation(static_cast<char>(byte)))
            continue;
        // A text that ends in the bytes E2 82 stops here at back = 2 with length = 3, so those 2
        // bytes are an unfinished character.
        const std::size_t length = 1 + U8_COUNT_TRAIL_BYTES(byte);
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

std::string left_out_marker(std::uint64_t count) {
    return fmt::format("[… {} {} left out]", count, count == 1 ? "byte" : "bytes");
}

void HeadAndTail::append(std::string_view piece) {
    // head_ never grows past half_, so the subtraction cannot wrap.
    const std::size_t to_head = std::min(piece.size(), half_ - head_.size());
    head_.append(piece.substr(0, to_head));
    piece.remove_prefix(to_head);
    // This piece alone fills the tail, so all that the tail held goes too. With half_ = 4,
    // "abcdefghij" leaves "abcd" in the head, counts 6 - 4 = 2 bytes and keeps "ghij".
    if (piece.size() > half_) {
        left_out_ += tail_.size() + piece.size() - half_;
        tail_.assign(piece.substr(piece.size() - half_));
        return;
    }
    tail_.append(piece);
    if (tail_.size() > 2 * half_) {
        const std::size_t dropped = tail_.size() - half_;
        left_out_ += dropped;
        tail_.erase(0, dropped);
    }
}

std::string HeadAndTail::text() const {
    // Between trims the tail may hold up to twice half_; the surplus at its front is left out here
    // without being erased.
    const std::size_t extra = tail_.size() > half_ ? tail_.size() - half_ : 0;
    if (left_out_ == 0 && extra == 0)
        return head_ + tail_;
    // Whole characters only: the bytes of one that a cut went through count as left out.
    std::string_view head = head_;
    std::string_view tail = std::string_view(tail_).substr(extra);
    // Counted before the head is shortened, since afterwards incomplete_end would find nothing to
    // count.
    std::uint64_t left_out = left_out_ + extra + incomplete_end(head);
    head.remove_suffix(incomplete_end(head));
    while (!tail.empty() && is_continuation(tail.front())) {
        tail.remove_prefix(1);
        ++left_out;
    }
    return fmt::format("{}\n{}\n{}", head, left_out_marker(left_out), tail);
}

std::string bound_output(std::string_view text, std::size_t longest_line, std::size_t half) {
    HeadAndTail kept(half);
    // `<=` gives a text that ends in a line break one last empty line, which is what puts that
    // break back.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (start != 0)
            kept.append("\n");
        start = end + 1;
        // The line's end is not part of what is bounded.
        const bool has_cr = end < text.size() && line.ends_with('\r');
        if (has_cr)
            line.remove_suffix(1);
        // With longest_line = 100, a line of 140 bytes stays whole, while one of 141 is cut to 100
        // and marked with 41 bytes left out.
        if (line.size() <= longest_line + marker_room) {
            kept.append(line);
        } else {
            const std::string_view kept_part = cut_to_bytes(line, longest_line);
            kept.append(kept_part);
            kept.append(left_out_marker(line.size() - kept_part.size()));
        }
        if (has_cr)
            kept.append("\r");
    }
    return kept.text();
}

}  // namespace kvaro
