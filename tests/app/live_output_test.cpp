/*
 * Feeds lines into a LiveOutput and collects, in Sent, the batches it hands to its callback. Lines
 * go in on the test's thread and may come back on another, so Sent guards its list with a mutex. A
 * test either waits for a batch while the LiveOutput lives, or ends its scope first and then looks
 * at what came. Sent is declared ahead of the LiveOutput, since the callback keeps a pointer to
 * it.
 */
#include "app/live_output.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using platform::Channel;
using ::testing::ElementsAre;
using ::testing::SizeIs;

/// What the page would be sent.
struct Sent {
    std::mutex mutex;
    // One entry per call: the texts of its lines, each as "stream:line", and the number of lines
    // that call reported as left out.
    std::vector<std::pair<std::vector<std::string>, uint64_t>> batches;

    LiveOutput::Send sink() {
        return [this](Json::Array lines, uint64_t left_out) {
            std::vector<std::string> texts;
            for (const Json& line : lines)
                texts.push_back(line["stream"].string_or("") + ":" + line["line"].string_or(""));
            // Taken only once the texts are built, so count() is not held up by the conversion.
            const std::scoped_lock lock(mutex);
            batches.emplace_back(std::move(texts), left_out);
        };
    }

    size_t count() {
        const std::scoped_lock lock(mutex);
        return batches.size();
    }
};

TEST(LiveOutput, SendsTheLinesOfAMomentTogetherAndTheLastOfABurstInTime) {
    Sent sent;
    LiveOutput live(sent.sink());
    live.add(Channel::Output, "one");
    live.add(Channel::Error, "oops");
    live.add(Channel::Output, "two");
    ASSERT_TRUE(eventually([&] { return sent.count() == 1; })) << "Nothing came while the script was quiet";
    EXPECT_THAT(sent.batches.at(0).first, ElementsAre("stdout:one", "stderr:oops", "stdout:two"));
    EXPECT_EQ(sent.batches.at(0).second, 0U);
}

TEST(LiveOutput, KeepsTheFirstAndTheLastLinesOfAnEndlessRunAndCountsTheRest) {
    Sent sent;
    constexpr uint64_t written = 1'000'000;
    {
        // The inner scope destroys the LiveOutput before the batches are read, so its last lines
        // must be out by then.
        LiveOutput live(sent.sink());
        for (uint64_t line = 1; line <= written; ++line)
            live.add(Channel::Output, std::to_string(line));
    }
    std::vector<std::string> lines;
    uint64_t left_out = 0;
    uint64_t sent_lines = 0;
    size_t largest = 0;
    for (const auto& [batch, skipped] : sent.batches) {
        // The mark for a gap goes before the lines of its batch. A gap within the head would shift
        // the entries, and the check at index most_head_lines - 1 would fail.
        if (skipped > 0)
            lines.push_back(fmt::format("[{} left out]", skipped));
        left_out += skipped;
        lines.insert(lines.end(), batch.begin(), batch.end());
        sent_lines += batch.size();
        largest = std::max(largest, batch.size());
    }
    ASSERT_THAT(lines, SizeIs(::testing::Ge(LiveOutput::most_head_lines + LiveOutput::most_tail_lines)));
    EXPECT_EQ(lines.at(0), "stdout:1");
    EXPECT_EQ(lines.at(LiveOutput::most_head_lines - 1), fmt::format("stdout:{}", LiveOutput::most_head_lines));
    EXPECT_EQ(lines.back(), fmt::format("stdout:{}", written));
    EXPECT_EQ(sent_lines + left_out, written) << "Every line is sent or counted";
    EXPECT_GT(left_out, 0U);
    EXPECT_LE(largest, LiveOutput::most_head_lines + LiveOutput::most_tail_lines);
}

TEST(LiveOutput, BoundsAPartByItsBytesAndStillSendsItsNewestLine) {
    Sent sent;
    const std::string long_line(LiveOutput::most_part_bytes, 'x');
    {
        LiveOutput live(sent.sink());
        for (int line = 0; line < 20; ++line)
            live.add(Channel::Output, long_line);
        live.add(Channel::Error, "last");
    }
    size_t bytes = 0;
    for (const auto& [batch, skipped] : sent.batches) {
        for (const auto& line : batch)
            bytes += line.size();
    }
    // Twenty long lines go in, but room is left for two, each with the 7 bytes of "stdout:". The
    // 20 spare bytes cover "stderr:last", which takes 11.
    EXPECT_LE(bytes, 2 * (LiveOutput::most_part_bytes + 7) + 20);
    EXPECT_EQ(sent.batches.back().first.back(), "stderr:last");
}

}  // namespace
}  // namespace kvaro::testing
