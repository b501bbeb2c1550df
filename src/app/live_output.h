#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "json/json.h"
#include "platform/process.h"

namespace kvaro {

/// What the page sees of output that is still coming, a run's or the agent's, bounded as a run's record is: the first
/// lines, then the last ones, with the count of those left out in between. Lines are sent together, at most every
/// `interval`, so however fast a script writes, the page gets a few batches of bounded size a second; the last of a
/// burst go out within `interval` too.
class LiveOutput {
public:
    /// Some lines, each `{stream, line}`, and how many were left out just before them.
    using Send = std::function<void(Json::Array lines, std::uint64_t left_out)>;

    static constexpr std::size_t most_head_lines = 500;
    static constexpr std::size_t most_tail_lines = 500;
    /// For each part. One line more may stand beyond it, since a part never leaves out its newest line.
    static constexpr std::size_t most_part_bytes = 128 << 10;
    static constexpr std::chrono::milliseconds interval{100};

    explicit LiveOutput(Send send);
    /// Sends what is left.
    ~LiveOutput();
    LiveOutput(const LiveOutput&) = delete;
    LiveOutput& operator=(const LiveOutput&) = delete;

    void add(platform::Channel channel, std::string line);
    /// Sends what is left at once, as before the run's end is told.
    void flush();

private:
    struct Line {
        platform::Channel channel;
        std::string text;
    };

    void send_locked();
    void keep_tail_bounded();
    void send_in_time(const std::stop_token& stop);

    Send send_;
    std::mutex mutex_;
    std::condition_variable_any has_lines_;
    /// Not yet sent. The first `unsent_head_` belong to the head, and are never left out.
    std::deque<Line> unsent_;
    std::size_t unsent_head_ = 0;
    std::size_t unsent_tail_bytes_ = 0;
    std::uint64_t left_out_ = 0;
    std::size_t head_lines_ = 0;
    std::size_t head_bytes_ = 0;
    bool is_head_full_ = false;
    /// Last, so that it ends before what it uses.
    std::jthread sender_;
};

}  // namespace kvaro
