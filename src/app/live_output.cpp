/*
 * Collects output lines under a mutex and passes them on in batches from a worker thread, which
 * waits for a line, lets more gather for `interval`, then sends. The deque holds unsent head lines
 * first and tail lines after them; when the tail outgrows its bounds its oldest lines are dropped
 * and counted. flush() sends through the same path from the caller's thread. `send_` runs with the
 * mutex held, so it must not call back into this object.
 */
#include "app/live_output.h"

#include <utility>

#include "base/cancellation.h"

namespace kvaro {

LiveOutput::LiveOutput(Send send)
    : send_(std::move(send)), sender_(start_worker([this] { send_in_time(current_stop_token()); })) {}

LiveOutput::~LiveOutput() {
    // Assigning an empty jthread stops and joins the worker, so the flush below is the last
    // sending.
    sender_ = {};
    flush();
}

void LiveOutput::add(platform::Channel channel, std::string line) {
    const std::scoped_lock lock(mutex_);
    const std::size_t size = line.size();
    // Once one line does not fit, the head stays closed, even to shorter lines; otherwise a later
    // line would be placed before an earlier one. With 131,000 bytes in the head, a 200-byte line
    // passes 131,072 and opens the tail.
    if (!is_head_full_ && head_lines_ < most_head_lines && head_bytes_ + size <= most_part_bytes) {
        ++head_lines_;
        head_bytes_ += size;
        ++unsent_head_;
    } else {
        is_head_full_ = true;
        unsent_tail_bytes_ += size;
    }
    unsent_.push_back({channel, std::move(line)});
    keep_tail_bounded();
    has_lines_.notify_one();
}

void LiveOutput::flush() {
    const std::scoped_lock lock(mutex_);
    send_locked();
}

void LiveOutput::keep_tail_bounded() {
    // With 500 tail lines waiting, a 501st pushes out the oldest. A lone tail line stays, however
    // long it is.
    while (unsent_.size() > unsent_head_ + 1 &&
           (unsent_.size() - unsent_head_ > most_tail_lines || unsent_tail_bytes_ > most_part_bytes)) {
        const auto dropped = unsent_.begin() + static_cast<std::ptrdiff_t>(unsent_head_);
        unsent_tail_bytes_ -= dropped->text.size();
        unsent_.erase(dropped);
        ++left_out_;
    }
}

void LiveOutput::send_locked() {
    const auto send_part = [&](const auto& begin, const auto& end, std::uint64_t left_out) {
        Json::Array lines;
        lines.reserve(static_cast<std::size_t>(end - begin));
        for (auto line = begin; line != end; ++line) {
            lines.emplace_back(
                Json::Object{{"stream", line->channel == platform::Channel::Output ? "stdout" : "stderr"},
                             {"line", std::move(line->text)}});
        }
        send_(std::move(lines), left_out);
    };
    // What was left out came after the head, so the head goes on its own.
    const std::uint64_t left_out = std::exchange(left_out_, 0);
    // With 3 head lines, 2 tail lines and 7 left out, this sends 3 lines with 0, then 2 lines with
    // 7. With nothing left out, one batch carries all.
    auto first = unsent_.begin();
    if (unsent_head_ > 0 && left_out > 0) {
        first += static_cast<std::ptrdiff_t>(unsent_head_);
        send_part(unsent_.begin(), first, 0);
    }
    if (first != unsent_.end() || left_out > 0)
        send_part(first, unsent_.end(), left_out);
    // Only the counts of unsent lines start again. The head's totals run on, since it is the start
    // of the whole output and not of each batch.
    unsent_.clear();
    unsent_head_ = 0;
    unsent_tail_bytes_ = 0;
}

void LiveOutput::send_in_time(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (has_lines_.wait(lock, stop, [&] { return !unsent_.empty(); })) {
        // The lines of the next moment go with these.
        lock.unlock();
        // If the sleep is cut short, the lines stay for the destructor's flush.
        if (!sleep_for(interval))
            return;
        lock.lock();
        send_locked();
    }
}

}  // namespace kvaro
