/*
 * Turns the bytes of a descriptor into lines through one buffer, in which `line_start_` marks the
 * first byte not yet taken and `searched_` how far the search for an LF has come. The blocking
 * readers alternate between a taker, which looks only at the buffer, and receive(), which drops
 * what was taken and adds new bytes. Once the source is closed, the takers also give out a last
 * line that has no LF.
 */
#include "platform/linux/line_reader.h"

#include "base/bounded_output.h"
#include "base/cancellation.h"
#include "base/text.h"

namespace kvaro::platform {
namespace {

std::unexpected<Error> too_long(std::size_t longest) {
    return std::unexpected(Error{fmt::format("A line is longer than {} bytes", longest), std::errc::message_size});
}

}  // namespace

Result<std::optional<std::string>> LineReader::read_until(FunctionRef<std::optional<Taken>()> take) {
    // Checked on every round, since a source that never pauses never makes us wait.
    while (!stop_requested()) {
        if (auto taken = take())
            return std::move(*taken);
        TRY(receive());
    }
    return cancelled();
}

Result<std::optional<std::string>> LineReader::read_line(std::size_t longest) {
    return read_until([&]() -> std::optional<Taken> {
        auto line = take_line();
        if (line && line->size() > longest)
            return too_long(longest);
        // An empty `line` still fills the outer optional, so read_until stops and reports the end.
        // Only the bare std::nullopt below asks for more bytes.
        if (line || !source_.is_open())
            return line;
        // As for a cut line, a CR that came last may yet be the line's end.
        const std::size_t pending = buffer_.size() - line_start_ - (buffer_.ends_with('\r') ? 1 : 0);
        if (pending > longest) {
            // What has come of it goes at once, with the room that it took.
            buffer_ = {};
            line_start_ = searched_ = 0;
            is_skipping_ = true;
            return too_long(longest);
        }
        return std::nullopt;
    });
}

Result<std::optional<std::string>> LineReader::read_cut_line(std::size_t longest) {
    return read_until([&]() -> std::optional<Taken> {
        if (auto line = take_cut_line(longest); line || !source_.is_open())
            return line;
        return std::nullopt;
    });
}

Result<void> LineReader::receive() {
    buffer_.erase(0, line_start_);
    // Both offsets move back by what was erased: 4 and 6 become 0 and 2. `searched_` never lies
    // before `line_start_`, so this cannot wrap.
    searched_ -= std::exchange(line_start_, 0);
    if (TRY(source_.read_some(buffer_)) == 0)
        source_.close();
    return {};
}

std::optional<std::string> LineReader::take_line() {
    if (is_skipping_) {
        const auto end = buffer_.find('\n', line_start_);
        is_skipping_ = end == std::string::npos;
        // Without an LF the whole buffer counts as taken, and skipping goes on after the next
        // receive(). With "xyz\nab\n" it ends at offset 4, and "ab" is the line found below.
        line_start_ = searched_ = is_skipping_ ? buffer_.size() : end + 1;
    }
    const auto end = buffer_.find('\n', searched_);
    if (end == std::string::npos) {
        searched_ = buffer_.size();
        if (source_.is_open() || line_start_ == buffer_.size())
            return std::nullopt;
        return take_rest();
    }
    auto line = buffer_.substr(line_start_, end - line_start_);
    if (line.ends_with('\r'))
        line.pop_back();
    line_start_ = searched_ = end + 1;
    return line;
}

// With `longest` 4, "abcdefgh" leaves "abcd" in the buffer and 4 bytes counted. When "ij\r\n"
// follows, 3 more are dropped, and the marker counts 6, since the CR belongs to the line's end.
std::optional<std::string> LineReader::take_cut_line(std::size_t longest, bool keeps_end) {
    const auto found = buffer_.find('\n', searched_);
    const bool has_end = found != std::string::npos;
    const std::size_t content_end = has_end ? found : buffer_.size();
    // The line is bounded without its end: a CR before the LF is that, and one that came last may yet be.
    const bool may_end_in_cr =
        content_end > line_start_ && buffer_[content_end - 1] == '\r' && (has_end || source_.is_open());
    const std::size_t length = content_end - line_start_ - (may_end_in_cr ? 1 : 0);
    if (!is_cutting_ && length > longest) {
        is_cutting_ = true;
        kept_ = cut_to_bytes(std::string_view(buffer_).substr(line_start_, length), longest).size();
    }
    if (is_cutting_) {
        // What follows the kept start is only counted, so that it takes no room.
        const std::size_t drop_from = line_start_ + kept_;
        // If the LF comes alone, nothing is dropped here, and `dropped_cr_` still tells of the CR
        // from the round before.
        if (content_end > drop_from) {
            dropped_cr_ = buffer_[content_end - 1] == '\r';
            left_out_ += content_end - drop_from;
            buffer_.erase(drop_from, content_end - drop_from);
        }
    }
    // Dropping bytes has moved the LF to just after the kept start, so `found` no longer points at
    // it.
    std::size_t end = is_cutting_ ? line_start_ + kept_ : found;
    if (!has_end) {
        end = buffer_.size();
        searched_ = buffer_.size();
        // A cut line of which nothing was kept leaves no bytes here, yet its marker is still due.
        if (source_.is_open() || (line_start_ == buffer_.size() && !is_cutting_))
            return std::nullopt;
    }
    std::string line = buffer_.substr(line_start_, end - line_start_);
    std::string_view line_end = "\n";
    if (is_cutting_) {
        const bool has_cr = has_end && dropped_cr_;
        line += left_out_marker(left_out_ - (has_cr ? 1 : 0));
        line_end = has_cr ? "\r\n" : "\n";
    } else if (line.ends_with('\r')) {
        line.pop_back();
        line_end = "\r\n";
    }
    if (keeps_end && has_end)
        line += line_end;
    line_start_ = searched_ = has_end ? end + 1 : buffer_.size();
    is_cutting_ = dropped_cr_ = false;
    kept_ = 0;
    left_out_ = 0;
    return line;
}

std::string LineReader::take_rest() {
    buffer_.erase(0, line_start_);
    line_start_ = searched_ = 0;
    return std::exchange(buffer_, {});
}

}  // namespace kvaro::platform
