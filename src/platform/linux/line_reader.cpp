#include "platform/linux/line_reader.h"

#include "base/cancellation.h"

namespace kvaro::platform {

Result<std::optional<std::string>> LineReader::read_line() {
    // Checked on every round, since a source that never pauses never makes us wait.
    while (!stop_requested()) {
        if (auto line = take_line(); line || !source_.is_open())
            return line;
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
