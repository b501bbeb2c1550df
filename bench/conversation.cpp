/*
 * Times the reading of one large conversation in two ways: into the program's own records, and
 * into nlohmann's plain JSON tree. The text is built once, by adding user messages and replies of
 * random prose until the dump is long enough, and both benchmarks parse that same string. Each
 * fetches it before its timing loop, so building it is not measured.
 */
#include <array>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "chat/conversation_records.h"
#include "json/json.h"

namespace kvaro {
namespace {

using Document = nlohmann::ordered_json;

constexpr size_t conversation_bytes = 20'000'000;

/// Markdown as notes have it: mostly plain words, with some that need escapes and some beyond ASCII.
std::string prose(size_t word_count) {
    static constexpr std::array words{
        "the ",    "meeting ", "notes ", "of ",   "project ",  "and ",     "review ",    "we ",
        "agreed ", "to ",      "ship ",  "next ", "week, ",    "budget ",  "**owner** ", "a ",
        "plan ",   "in ",      "café ",  "→ ",    "done.\n\n", "\n- [ ] ", "\"draft\" ", "`notes/q3.md` ",
    };
    // Keeps its default seed, so every run draws the same sequence, and keeps its state between
    // calls, so one message differs from the next.
    static std::minstd_rand random;
    std::string text;
    for (size_t i = 0; i < word_count; ++i)
        text += words[random() % words.size()];
    return text;
}

Document message(size_t index, const char* role, const std::string& content) {
    return {{"id", fmt::format("msg-{}", index)},
            {"role", role},
            {"content", content},
            {"toolCalls", nullptr},
            {"timestamp", 1'760'000'000'000 + index * 30'000}};
}

/// A reply that thought, read two notes and answered, with the free JSON that the page keeps about it.
Document reply(size_t index) {
    const auto content = prose(250);
    auto result = message(index, "assistant", content);
    result["thinking"] = prose(100);
    result["thinkingDuration"] = 2417.5;
    for (int call = 0; call < 2; ++call) {
        const auto id = fmt::format("tool-{}-{}", index, call);
        const Document input{{"file_path", fmt::format("/home/ada/notes/{}.md", id)}, {"limit", 200}};
        // message() left toolCalls null, and push_back turns null into an array. blocks and
        // rawEvents start the same way, since operator[] adds a missing key as null.
        result["toolCalls"].push_back({{"id", id},
                                       {"name", "Read"},
                                       {"input", input},
                                       {"status", "completed"},
                                       {"result", prose(400)},
                                       {"error", nullptr}});
        result["blocks"].push_back({{"type", "tool"}, {"id", id}});
        result["rawEvents"].push_back({
            {"type", "assistant"},
            {"message",
             {{"content", Document::array({{{"type", "tool_use"}, {"id", id}, {"name", "Read"}, {"input", input}}})},
              {"usage", {{"input_tokens", 5120}, {"output_tokens", 96}}}}},
        });
    }
    result["blocks"].push_back({{"type", "text"}, {"text", content}});
    return result;
}

std::string make_conversation_file() {
    Document file{{"id", "long"}, {"title", prose(6)}, {"created_at", 1}, {"updated_at", 2}, {"message_count", 0}};
    std::string text;
    while (text.size() < conversation_bytes) {
        auto& messages = file["messages"];
        for (int turn = 0; turn < 50; ++turn) {
            // The size before the push is the index, and null counts as 0, so the first turn makes
            // msg-0 and msg-1.
            messages.push_back(message(messages.size(), "user", prose(30)));
            messages.push_back(reply(messages.size()));
        }
        file["message_count"] = messages.size();
        // The whole document is written again after each batch of 100 messages, and its length is
        // checked only then, so the text may pass the limit by up to what the last batch added.
        text = file.dump(2);
    }
    return text;
}

const std::string& conversation_file() {
    static const auto text = make_conversation_file();
    return text;
}

void read_record(benchmark::State& state) {
    const auto& text = conversation_file();
    for (auto _ : state) {
        const auto conversation = json::parse<Conversation>(text);
        // The file states its own number of messages, so a reader that drops some without failing
        // is caught too.
        if (!conversation || conversation->messages.size() != conversation->message_count) {
            // This only marks the run as failed; the loop still has to be left by hand.
            state.SkipWithError("The conversation was not read whole");
            break;
        }
    }
}
BENCHMARK(read_record);

void parse_nlohmann(benchmark::State& state) {
    const auto& text = conversation_file();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(parse_nlohmann);

}  // namespace
}  // namespace kvaro
