#include "platform/linux/line_reader.h"

#include "base/cancellation.h"

namespace kvaro::platform {
namespace {

std::unexpected<Error> too_long(std::size_t longest) {
    return std::unexpected(Error{fmt::format("A line is longer than {} bytes", longest), std::errc::message_size});
}

}  // namespace

Result<std::optional<std::string>> LineReader::read_line(std::size_t longest) {
    // Checked on every round, since a source that never pauses never makes us wait.
    while (!stop_requested()) {
        auto line = take_line();
        if (line && line->size() > longest)
            return too_long(longest);
        if (line || !source_.is_open())
            return line;
        if (buffer_.size() - line_start_ > longest) {
            // What has come of it goes at once, with the room that it took.
            buffer_ = {};
            line_start_ = searched_ = 0;
            is_skipping_ = true;
            return too_long(longest);
        }
        TRY(receive());
    }
    return cancelled();
}

Result<void> LineReader::receive() {
    buffer_.erase(0, line_start_);
    searched_ -= std::exchange(line_start_, 0);
    if (TRY(source_.read_some(buffer_)) == 0)
        source_.close();
    return {};
}

std::optional<std::string> LineReader::take_line() {
    if (is_skipping_) {
        const auto end = buffer_.find('\n', line_start_);
        is_skipping_ = end == std::string::npos;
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

std::string LineReader::take_rest() {
    buffer_.erase(0, line_start_);
    line_start_ = searched_ = 0;
    return std::exchange(buffer_, {});
}

}  // namespace kvaro::platform
